/*
 * Tests usage-event reporting against a local recording server, and the machine profile read from
 * a fake /proc and /sys tree. Before each test, the UsageEvents fixture points the process-wide
 * tracking host at its loopback server. Afterwards it drains pending sends and clears the host, so
 * later tests start with reporting off. The event tests check the POSTed form: its three fields,
 * the JSON event_data with its environment block, redirect handling, error logging and address
 * validation. MachineProfile writes files under a temporary root and builds a profiler on that
 * root, so the parsing rules are checked apart from the real machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>

#include <QTemporaryDir>

#include "LogCapture.h"
#include "LoopbackEventServer.h"
#include "app/LUTAppAdditions.h"
#include "app/ZKApp.h"
#include "app/ZKSystemProfiler.h"
#include "lut/model/LUT3D.h"

using kvn::ZKApp;
using tintwell::Dictionary;

namespace {

// regex_match must match the whole text, so uppercase hex, a prefix or any other length fails.
bool isFortyHexDigits(const std::string& text) {
    return std::regex_match(text, std::regex("[0-9a-f]{40}"));
}

// at() throws when the form has no event_data field, which fails the calling test instead of
// parsing nothing.
Dictionary eventDataOf(const RecordedRequest& request) {
    return Dictionary::parse(request.formFields().at("event_data").toStdString());
}

class UsageEvents : public ::testing::Test {
  protected:
    // The tracking host is static state, so every ZKApp call in the test body reaches this
    // fixture's server.
    void SetUp() override { ZKApp::setEventTrackingHost(server.baseAddress()); }
    void TearDown() override {
        // Lets sends still in flight finish while this fixture's server is alive, before the host
        // is reset.
        ZKApp::waitForPendingEvents(20000);
        // An empty host turns reporting off, as NothingIsSentWhileTheAddressIsEmpty checks.
        ZKApp::setEventTrackingHost(QString());
    }

    LoopbackEventServer server;
};

TEST_F(UsageEvents, OpenReportCarriesThreeFieldsLUTInfoAndEnvironment) {
    // Without a source for the identifier the test is skipped, since the form could not carry one.
    if (!ZKApp::hardwareIdentifier())
        GTEST_SKIP() << "this machine has neither a readable serial nor a machine ID";
    // A 17-point identity cube on 0 to 1 gives a lut_info with known contents.
    const auto lut = tintwell::LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    ZKApp::trackEvent("open", Dictionary({{"lut_info", kvn::serializableInfo(*lut)}}));
    ASSERT_TRUE(server.waitForRequests(1));

    const RecordedRequest& request = server.requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/events");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    const auto fields = request.formFields();
    // Exactly event_name, hardware_identifier and event_data; any extra field fails here.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("event_name"), "open");
    EXPECT_TRUE(isFortyHexDigits(fields.at("hardware_identifier").toStdString()));
    // The sent value must equal the one computed locally, not merely look like a digest.
    EXPECT_EQ(fields.at("hardware_identifier").toStdString(), *ZKApp::hardwareIdentifier());

    const Dictionary data = eventDataOf(request);
    // Two keys: the supplied lut_info plus the environment the app adds to every report.
    ASSERT_EQ(data.size(), 2u);
    const Dictionary& info = data.at("lut_info");
    EXPECT_EQ(info.size(), 13u);
    for (const char* key :
         {"lutType", "lutSize", "inputLowerBound", "inputUpperBound", "minimumOutputRed",
          "minimumOutputGreen", "minimumOutputBlue", "maximumOutputRed", "maximumOutputGreen",
          "maximumOutputBlue", "isIdentity", "sourceFormatterID", "sourceFormatterOptions"})
        EXPECT_TRUE(info.contains(key)) << key;
    // A cube built in memory has no source formatter, so both source fields are present but null.
    EXPECT_TRUE(info.at("sourceFormatterID").is_null());
    EXPECT_TRUE(info.at("sourceFormatterOptions").is_null());

    const Dictionary& environment = data.at("environment");
    EXPECT_EQ(environment.at("app_bundle_identifier"), "co.zarkmoor.kvn-converter");
    EXPECT_TRUE(environment.at("debug_build").is_boolean());
    EXPECT_TRUE(environment.at("profile").is_object());
    // "+0000" style offsets must survive form decoding ('+' is not a space).
    EXPECT_EQ(environment.at("timezone_offset"), ZKApp::timeZoneOffsetString());
    EXPECT_FALSE(environment.contains("seconds_since_launch"));
}

// A report carries the hardware identifier: a redirect may lead it elsewhere
// on this machine, never to plain HTTP off it. 0.0.0.0 is not a loopback
// address, yet a connection to it never leaves the machine, so even a
// redirect followed against the rule sends nothing anywhere.
TEST_F(UsageEvents, RedirectsAreFollowedOnlyWithinTheLoopback) {
    if (!ZKApp::hardwareIdentifier()) GTEST_SKIP() << "no hardware identifier on this machine";
    const struct {
        const char* host;
        bool followed;
    } cases[] = {{"127.0.0.1", true}, {"0.0.0.0", false}};
    for (const auto& c : cases) {
        // A fresh target for each case keeps one case's requests out of the other's count.
        LoopbackEventServer target;
        server.redirectTo = QString("http://%1:%2/events").arg(c.host).arg(target.serverPort()).toUtf8();
        // The capture starts before the event so it sees the refusal logged while sending.
        LogCapture log;
        ZKApp::trackEvent("launch", std::nullopt);
        if (c.followed) {
            ASSERT_TRUE(target.waitForRequests(1)) << c.host;
            EXPECT_EQ(target.requests[0].formFields().at("event_name"), "launch");
        } else {
            EXPECT_TRUE(log.waitForLineContaining("Tracker error: refused the redirect to http://0.0.0.0"));
        }
        // Drains this case's send before the next case replaces redirectTo and the target.
        ZKApp::waitForPendingEvents(20000);
    }
}

TEST_F(UsageEvents, EventsWithoutDataOrWithUnencodableDataCarryOnlyTheEnvironment) {
    if (!ZKApp::hardwareIdentifier()) GTEST_SKIP() << "no hardware identifier on this machine";
    ZKApp::trackEvent("launch", std::nullopt);
    ASSERT_TRUE(server.waitForRequests(1));
    // Infinity has no JSON form, so the data is dropped and the event still goes out with the
    // environment alone.
    ZKApp::trackEvent("broken", Dictionary({{"value", std::numeric_limits<double>::infinity()}}));
    // The count is cumulative: this waits until two requests have arrived in total.
    ASSERT_TRUE(server.waitForRequests(2));
    for (const auto& request : server.requests) {
        const Dictionary data = eventDataOf(request);
        EXPECT_EQ(data.size(), 1u) << data.dump();
        EXPECT_TRUE(data.contains("environment"));
    }
}

TEST_F(UsageEvents, ReportsInQuickSuccessionShareProfileAndIdentifier) {
    if (!ZKApp::hardwareIdentifier()) GTEST_SKIP() << "no hardware identifier on this machine";
    ZKApp::trackEvent("set_preview", std::nullopt);
    ZKApp::trackEvent("reset_preview", std::nullopt);
    ASSERT_TRUE(server.waitForRequests(2));
    const auto first = server.requests[0].formFields(), second = server.requests[1].formFields();
    EXPECT_NE(first.at("event_name"), second.at("event_name"));
    EXPECT_EQ(first.at("hardware_identifier"), second.at("hardware_identifier"));
    // Equal environments show the profile and offset are the same for two reports sent back to
    // back.
    EXPECT_EQ(eventDataOf(server.requests[0]).at("environment"),
              eventDataOf(server.requests[1]).at("environment"));
}

TEST_F(UsageEvents, ServerFailureIsLoggedAsTrackerError) {
    if (!ZKApp::hardwareIdentifier()) GTEST_SKIP() << "no hardware identifier on this machine";
    LogCapture log;
    // This server answers every request with status 500, which must be logged as a tracker error.
    LoopbackEventServer failing(500);
    // Overrides the fixture's host only for this test; TearDown clears it.
    ZKApp::setEventTrackingHost(failing.baseAddress());
    ZKApp::trackEvent("launch", std::nullopt);
    ASSERT_TRUE(failing.waitForRequests(1));
    EXPECT_TRUE(log.waitForLineContaining("Tracker error: "));
}

TEST_F(UsageEvents, NothingIsSentWhileTheAddressIsEmpty) {
    ZKApp::setEventTrackingHost(QString());
    EXPECT_FALSE(ZKApp::eventReportingEnabled());
    ZKApp::trackEvent("launch", std::nullopt);
    // A short 500 ms wait for a request that must never arrive.
    EXPECT_FALSE(server.waitForRequests(1, 500));
}

TEST_F(UsageEvents, PlainHTTPToAnotherMachineIsRefusedAndLoggedOnce) {
    LogCapture log;
    // Plain HTTP to a host off this machine is rejected when the address is set.
    ZKApp::setEventTrackingHost("http://events.example.com");
    EXPECT_FALSE(ZKApp::eventReportingEnabled());
    ZKApp::trackEvent("launch", std::nullopt);
    ZKApp::trackEvent("launch", std::nullopt);
    // Two events produce one log line: the refusal is reported once, not per event.
    EXPECT_EQ(log.countContaining("http://events.example.com"), 1u);

    const struct {
        const char* address;
        bool accepted;
    } cases[] = {{"https://events.example.com", true},
                 {"http://localhost:8080", true},
                 {"http://[::1]:9", true},
                 {"ftp://events.example.com", false},
                 {"events.example.com", false}};
    // HTTPS anywhere and HTTP to localhost or ::1 are accepted; another scheme or text with no
    // scheme is not.
    for (const auto& c : cases) {
        ZKApp::setEventTrackingHost(c.address);
        EXPECT_EQ(ZKApp::eventReportingEnabled(), c.accepted) << c.address;
    }
}

TEST(HardwareIdentifier, IsTheLowerCaseHexSHA1OfTheSource) {
    // A fixed input with its expected 40-digit lower-case digest pins the hashing.
    EXPECT_EQ(ZKApp::hardwareIdentifierForSerialNumber("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    if (const auto identifier = ZKApp::hardwareIdentifier()) {
        EXPECT_TRUE(isFortyHexDigits(*identifier));
        // A second call must give the same value, so the identifier is stable within a run.
        EXPECT_EQ(ZKApp::hardwareIdentifier(), identifier);
    }
}

TEST(TimeZoneOffset, IsSignHoursMinutes) {
    // A sign then four digits with no colon, e.g. "+0000" or "-0530".
    EXPECT_TRUE(std::regex_match(ZKApp::timeZoneOffsetString(), std::regex("[+-][0-9]{4}")));
}

// --- machine profile from a supplied /proc and /sys ---------------------------

class MachineProfile : public ::testing::Test {
  protected:
    void write(const std::string& relative, const std::string& text) {
        // Relative paths land under the temporary root, e.g. <root>/proc/cpuinfo.
        const auto path = std::filesystem::path(root_.path().toStdString()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    Dictionary profile() const {
        // A profiler built on the temporary root reads /proc and /sys files from there instead of
        // the real ones.
        return kvn::ZKSystemProfiler(root_.path().toStdString()).systemProfileDictionary();
    }

  private:
    // QTemporaryDir deletes the whole tree when the fixture is destroyed.
    QTemporaryDir root_;
};

TEST_F(MachineProfile, ReadsCpuInfoModelAndKernelVersion) {
    write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
                          "cpu MHz\t\t: 2394.560\nflags\t\t: fpu vme lm sse\n");
    write("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    write("sys/class/dmi/id/product_name", "ThinkPad X1\n");
    const Dictionary p = profile();
    // Only the leading numeric release "6.1.0" is kept from "6.1.0-18-amd64".
    EXPECT_EQ(p.at("osVersion"), "6.1.0");
    // cputype comes from "cpu family" (6) and cpusubtype from "model" (158).
    EXPECT_EQ(p.at("cputype"), 6);
    EXPECT_EQ(p.at("cpusubtype"), 158);
    // The "lm" flag among the cpu flags marks a 64-bit processor.
    EXPECT_EQ(p.at("cpu64bit"), true);
    EXPECT_EQ(p.at("model"), "ThinkPad X1");
    // The MHz reading is truncated: 2394.560 becomes 2394.
    EXPECT_EQ(p.at("cpuFreqMHz"), 2394u);
    // ncpu and ramMB are only required to be positive.
    EXPECT_GT(p.at("ncpu").get<long long>(), 0);
    EXPECT_GT(p.at("ramMB").get<double>(), 0.0);
}

TEST_F(MachineProfile, RatedFrequencyWinsOverTheCurrentSpeed) {
    write("proc/cpuinfo", "cpu MHz\t\t: 800.000\n");
    // cpuinfo_max_freq is in kHz: 3600000 becomes 3600 MHz and wins over the 800 in cpuinfo.
    write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
    EXPECT_EQ(profile().at("cpuFreqMHz"), 3600u);
}

TEST_F(MachineProfile, LeavesOutWhatItCannotRead) {
    write("proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu\n");
    const Dictionary p = profile();
    // Fields with nothing to read from are left out, not stored as zero or empty.
    for (const char* key : {"cpuFreqMHz", "cputype", "cpusubtype", "model"})
        EXPECT_FALSE(p.contains(key)) << key;
    // With no "lm" flag, cpu64bit is false rather than missing.
    EXPECT_EQ(p.at("cpu64bit"), false);
    // osVersion is expected even though no osrelease file was written under the root.
    EXPECT_TRUE(p.contains("osVersion"));
}

} // namespace
