/*
 * Tests the application controller against a fake desktop platform and a fake LUT reader, so that
 * launching, opening, dropping, editing names, previewing, following links and exporting can be
 * checked without any windows. FakePlatform records each request the controller makes and keeps
 * the completion of the last open or save panel until a test answers it with answerPanel. The
 * Controller fixture fills a table of fake files, hands the controller services that read from
 * that table and record events, and launched() clears what launching recorded. Export tests then
 * write real files into a temporary folder and read them back through the library's reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

#include "QtPrinters.h"
#include "app/AppDelegate.h"
#include "app/LUTAppAdditions.h"
#include "lut/model/LUT3D.h"

using kvn::AppDelegate;
using kvn::KVNTextField;
using tintwell::Dictionary;
using tintwell::LUTPtr;

namespace {

// Records what the controller asks of the desktop; panels wait for the test
// to answer them.
class FakePlatform : public kvn::KVNPlatform {
  public:
    // Panels do not finish on their own: the completion waits in pendingPanel until the test calls
    // answerPanel, which lets each test check the request before choosing a file or cancelling.
    void runOpenPanel(const kvn::KVNOpenPanelRequest& request, kvn::KVNPanelCompletion completion) override {
        openPanels.push_back(request);
        pendingPanel = std::move(completion);
    }
    void runSavePanel(const kvn::KVNSavePanelRequest& request, kvn::KVNPanelCompletion completion) override {
        savePanels.push_back(request);
        pendingPanel = std::move(completion);
    }
    void answerPanel(bool ok, const std::filesystem::path& chosen = {}) {
        // The completion is taken out and the slot emptied before it runs, so a completion that
        // opens a new panel stores a fresh one instead of being overwritten, and answering twice
        // fails the assertion.
        auto completion = std::exchange(pendingPanel, nullptr);
        ASSERT_TRUE(completion) << "no panel is open";
        completion(ok, chosen);
    }
    void beep() override { ++beeps; }
    void log(const QString& line) override { logLines << line; }
    void showFailure(const QString& message, const QString& reason) override {
        failures.push_back({message, reason});
    }
    void openURL(const QUrl& url) override {
        openedURLs.push_back(url);
        calls << "openURL";
    }
    std::optional<QImage> loadImage(const std::filesystem::path& url, QString& failureReason) override {
        // Only a .png path gives an image, so tests can pick a failing preview by extension; the
        // image is tagged with its source path so the test can tell which file reached the
        // preview.
        if (url.extension() != ".png") {
            failureReason = "Unsupported image format";
            return std::nullopt;
        }
        QImage image(4, 4, QImage::Format_RGB32);
        image.setText("source", QString::fromStdString(url.string()));
        return image;
    }
    // Each built-in image is tagged with the name it was asked for, which is how tests see that
    // the default picture came back.
    QImage namedImage(const QString& name) override {
        QImage image(2, 2, QImage::Format_RGB32);
        image.setText("name", name);
        return image;
    }
    QStringList decodableImageTypes() override { return {"png", "jpg"}; }
    void registerForDroppedFiles() override { droppedFilesRegistered = true; }
    void activateApplication() override { ++activations; }
    void terminate() override { terminated = true; }
    bool endEditingInWindow() override {
        calls << "endEditing";
        return true;
    }
    void showPreferencesWindow() override { preferencesShown = true; }
    QString fieldText(KVNTextField field) override { return fields[field]; }
    void setFieldText(KVNTextField field, const QString& text) override { fields[field] = text; }
    void setPreviewLUT(const LUTPtr& lut) override { previewLUT = lut; }
    void setPreviewImage(const QImage& image) override { previewImage = image; }
    void controllerStateChanged() override {}

    std::vector<kvn::KVNOpenPanelRequest> openPanels;
    std::vector<kvn::KVNSavePanelRequest> savePanels;
    kvn::KVNPanelCompletion pendingPanel;
    int beeps = 0;
    struct Failure {
        QString message;
        QString reason;
    };
    std::vector<Failure> failures;
    int activations = 0;
    QStringList logLines;
    QStringList calls;
    std::vector<QUrl> openedURLs;
    bool droppedFilesRegistered = false;
    bool terminated = false;
    bool preferencesShown = false;
    std::map<KVNTextField, QString> fields;
    LUTPtr previewLUT;
    QImage previewImage;
};

// Builds an identity cube marked as read by the given formatter, with a title and comment as if
// they came from the file, so tests can see that opening clears them and that the formatter
// decides the export format.
LUTPtr lutFromFormatter(const std::string& formatterID, size_t size = 2) {
    LUTPtr lut = tintwell::LUT3D::LUTIdentityOfSize(size, 0.0, 1.0);
    lut->setPassthroughFileOptions({{formatterID, {{"fileTypeVariant", "Resolve"}}}});
    lut->setTitle("Title from the file");
    lut->setDescriptionText("Comment from the file");
    return lut;
}

struct RecordedEvent {
    std::string name;
    std::optional<Dictionary> data;
};

// Members are built in declaration order, so controller comes last: its initializer calls
// services(), whose lambdas capture this and use platform, files and openedPaths, and these must
// already exist.
class Controller : public ::testing::Test {
  protected:
    Controller() {
        files["/luts/a.cube"] = lutFromFormatter("cube", 3);
        files["/luts/b.cube"] = lutFromFormatter("cube", 4);
        files["/luts/c.cube"] = lutFromFormatter("cube", 5);
        files["/luts/device.dat"] = lutFromFormatter("kvnDAT");
    }

    // Runs both launch steps, then forgets the launch event and platform calls, so each test sees
    // only what its own actions caused.
    AppDelegate& launched() {
        controller.applicationWillFinishLaunching();
        controller.applicationDidFinishLaunching();
        events.clear();
        platform.calls.clear();
        return controller;
    }

    AppDelegate::Services services() {
        AppDelegate::Services s;
        // Every requested path is recorded before the lookup, so tests can check which files of a
        // drop were actually tried; one path throws, one is missing and sets a reason, and the
        // rest come from the files table.
        s.openLUT = [this](const std::filesystem::path& url, std::string& failureReason) -> LUTPtr {
            openedPaths.push_back(url);
            if (url == "/luts/throws.cube") throw std::runtime_error("reader fault");
            auto it = files.find(url.string());
            if (it == files.end()) failureReason = "No such file or directory";
            return it == files.end() ? nullptr : it->second;
        };
        s.recordEvent = [this](const std::string& name, const std::optional<Dictionary>& data) {
            events.push_back({name, data});
            // Events are also added to platform.calls, interleaved with openURL, so one list shows
            // the order of opening a link and recording it.
            platform.calls << QString::fromStdString("event:" + name);
        };
        // A fixed identifier, so the tests can match it in the maker link's query word for word.
        s.hardwareIdentifier = [] {
            return std::optional<std::string>("0123456789abcdef0123456789abcdef01234567");
        };
        // Order of the fields as the tests use them: main website, converter website, support
        // address, maker website.
        s.links = {"https://kelvane.example", "https://kelvane.example/converter", "support@kelvane.example",
                   "https://maker.example"};
        // Read on each call, so a test can change usageReporting before building a controller.
        s.usageReportingEnabled = [this] { return usageReporting; };
        return s;
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& e : events)
            names.push_back(e.name);
        return names;
    }

    FakePlatform platform;
    std::map<std::string, LUTPtr> files;
    std::vector<std::filesystem::path> openedPaths;
    std::vector<RecordedEvent> events;
    bool usageReporting = true;
    AppDelegate controller{platform, services()};
};

// The identity cube maps each node to its own input: node (16, 0, 8) on a 17-point lattice sits at
// (16/16, 0/16, 8/16), which gives the colour (1, 0, 0.5).
TEST_F(Controller, LaunchStartsWithTheIdentityCubeAndDefaultPicture) {
    controller.applicationWillFinishLaunching();
    // The first launch step records nothing; the launch event comes only from the second step.
    EXPECT_TRUE(events.empty());
    const LUTPtr& lut = controller.openedLUT();
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->size(), 17u);
    EXPECT_EQ(lut->inputLowerBound(), 0.0);
    EXPECT_EQ(lut->inputUpperBound(), 1.0);
    EXPECT_EQ(lut->colorAtR(16, 0, 8), tintwell::LUTColor(1.0, 0.0, 0.5));
    EXPECT_EQ(lut->title(), std::optional<std::string>(""));
    EXPECT_FALSE(controller.openedLUTPath());
    EXPECT_EQ(controller.availableKVNVersions(), QStringList({"Version 2", "Version 1 (Legacy)"}));
    EXPECT_EQ(controller.selectedKVNVersion(), "Version 2");
    EXPECT_EQ(controller.exportTitle(), "Export KVN LUT...");
    EXPECT_EQ(controller.nameLength(), "0/16");
    EXPECT_EQ(controller.commentLength(), "0/16");
    EXPECT_FALSE(controller.showNameLength());
    EXPECT_FALSE(controller.showCommentLength());
    EXPECT_EQ(controller.previewImage().text("name"), "FakeQuillon");
    EXPECT_EQ(platform.previewImage.text("name"), "FakeQuillon");
    EXPECT_EQ(platform.previewLUT, lut);

    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(platform.droppedFilesRegistered);
    EXPECT_FALSE(controller.isInDebug());
    EXPECT_EQ(eventNames(), std::vector<std::string>{"launch"});
}

TEST_F(Controller, DroppingThreeCubeFilesOpensOnlyTheFirst) {
    launched();
    // Entering a drag must answer with the value 4 for the drop to go on.
    EXPECT_EQ(controller.draggingEntered(), 4);
    // Only the first file of a drop is opened: b.cube and c.cube are never passed to the reader.
    EXPECT_TRUE(controller.performDragOperation({true, {"/luts/a.cube", "/luts/b.cube", "/luts/c.cube"}}));
    EXPECT_EQ(openedPaths, std::vector<std::filesystem::path>{"/luts/a.cube"});
    EXPECT_EQ(controller.openedLUT(), files["/luts/a.cube"]);
    EXPECT_EQ(controller.openedLUTPath(), std::optional<std::string>("/luts/a.cube"));
    EXPECT_EQ(platform.previewLUT, files["/luts/a.cube"]);
    EXPECT_EQ(platform.activations, 1);
    ASSERT_EQ(eventNames(), std::vector<std::string>{"open"});
    // The open event carries the LUT's size and the formatter that read it: a.cube was built with
    // 3 points by the cube formatter.
    const Dictionary& info = events[0].data->at("lut_info");
    EXPECT_EQ(info.at("lutSize"), 3);
    EXPECT_EQ(info.at("sourceFormatterID"), "cube");
}

TEST_F(Controller, DropsWithoutFileNamesAreRefused) {
    launched();
    // The first drop offers no file names and leaves the app in the background; the second offers
    // names but an empty list, and brings the app forward even though it has nothing to open.
    EXPECT_FALSE(controller.performDragOperation({false, {}}));
    EXPECT_FALSE(controller.performDragOperation({true, {}}));
    EXPECT_EQ(platform.activations, 1) << "only the drop that offered file names brings the app forward";
    EXPECT_TRUE(openedPaths.empty());
}

TEST_F(Controller, OpeningClearsTheTitleAndCommentReadFromTheFile) {
    launched();
    platform.fields[KVNTextField::Name] = "typed before";
    // The controller clears the title and comment read from the file and empties the name field,
    // so a name typed for an earlier LUT does not carry over to the new one.
    ASSERT_TRUE(controller.setLUTWithURL("/luts/a.cube"));
    EXPECT_EQ(controller.openedLUT()->title(), std::optional<std::string>(""));
    EXPECT_EQ(controller.openedLUT()->descriptionText(), std::optional<std::string>(""));
    EXPECT_EQ(platform.fields[KVNTextField::Name], "");
    EXPECT_EQ(controller.nameLength(), "0/16");
    EXPECT_FALSE(controller.showNameLength());
}

TEST_F(Controller, AFailedOpenBeepsAndKeepsLUTPathAndTitle) {
    launched();
    ASSERT_TRUE(controller.setLUTWithURL("/luts/a.cube"));
    platform.fields[KVNTextField::Name] = "My look";
    controller.controlTextDidChange(KVNTextField::Name);
    events.clear();

    // Three ways of failing: a file that reads but is not a Cube, a missing file, and a reader
    // that throws. Each one beeps once and leaves the previous LUT, its path and its typed title
    // in place.
    for (const char* path : {"/luts/device.dat", "/luts/missing.cube", "/luts/throws.cube"}) {
        const int beepsBefore = platform.beeps;
        EXPECT_FALSE(controller.setLUTWithURL(path)) << path;
        EXPECT_EQ(platform.beeps, beepsBefore + 1) << path;
        EXPECT_EQ(controller.openedLUT(), files["/luts/a.cube"]) << path;
        EXPECT_EQ(controller.openedLUTPath(), std::optional<std::string>("/luts/a.cube")) << path;
        EXPECT_EQ(controller.openedLUT()->title(), std::optional<std::string>("My look")) << path;
    }
    // Opening from the desktop goes the same way and fails just as quietly: no event and no log
    // line for any failure.
    EXPECT_FALSE(controller.applicationOpenFile("/luts/device.dat"));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(platform.logLines.isEmpty());
}

// The DAT file keeps 16 bytes of UTF-8 in each field: the limit and the
// counter are in those bytes, so that the field shows what the file keeps.
TEST_F(Controller, NameAndCommentAreCutToSixteenBytesOfWholeCharacters) {
    // Each case types text, lets the controller cut it, and checks the field, the byte counter,
    // whether the counter is shown and the title or comment stored in the LUT. Worked example:
    // "Größe ästheti" is 1+1+2+2+1+1+2+6 = 16 bytes, so the next letter no longer fits.
    launched();
    const struct {
        KVNTextField field;
        QString typed;
        QString kept;
        const char* counter;
    } cases[] = {
        {KVNTextField::Name, "abcdefghijklmnopq", "abcdefghijklmnop", "16/16"},
        {KVNTextField::Comment, QString(40, 'x'), QString(16, 'x'), "16/16"},
        {KVNTextField::Name, "short", "short", "5/16"},
        {KVNTextField::Name, "", "", "0/16"},
        // Never half a surrogate pair: the emoji does not fit and goes whole.
        {KVNTextField::Comment, QString(15, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80"), QString(15, 'a'),
         "15/16"},
        // Sixteen characters, twenty bytes: the counter shows what the file keeps.
        {KVNTextField::Name, QString::fromUtf8("Größe ästhetik ü"), QString::fromUtf8("Größe ästheti"),
         "16/16"},
        {KVNTextField::Comment, QString::fromUtf8("日本語のコメントです"), QString::fromUtf8("日本語のコ"),
         "15/16"},
        // An accent typed as a combining mark stays with its letter or goes with it.
        {KVNTextField::Name, QString(14, 'a') + QString::fromUtf8("e\xCC\x81"), QString(14, 'a'), "14/16"},
        {KVNTextField::Name, QString(13, 'a') + QString::fromUtf8("e\xCC\x81"),
         QString(13, 'a') + QString::fromUtf8("e\xCC\x81"), "16/16"},
    };
    // Cases share the opened LUT and the fields; each case sets its field fully, so no case
    // depends on what the one before left.
    for (const auto& c : cases) {
        platform.fields[c.field] = c.typed;
        controller.controlTextDidChange(c.field);
        EXPECT_EQ(platform.fields[c.field], c.kept) << c.typed.toStdString();
        const bool isName = c.field == KVNTextField::Name;
        EXPECT_EQ(isName ? controller.nameLength() : controller.commentLength(), c.counter);
        // The counter is shown only while the field holds something; an empty field hides it.
        EXPECT_EQ(isName ? controller.showNameLength() : controller.showCommentLength(), !c.typed.isEmpty());
        const auto& stored =
            isName ? controller.openedLUT()->title() : controller.openedLUT()->descriptionText();
        EXPECT_EQ(stored, std::optional<std::string>(c.kept.toStdString()));
    }
}

// Every failed open also shows a message naming the file and the reason: on
// the desktop there is no terminal, and a beep alone says nothing.
TEST_F(Controller, AFailedOpenShowsTheFileAndTheReason) {
    // Each failure must give exactly one message, naming the path and carrying the reason: the
    // reader's own reason, the text of the thrown exception, or the controller's refusal of a file
    // that is not a Cube.
    launched();
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/luts/missing.cube", "No such file or directory"},
        {"/luts/throws.cube", "reader fault"},
        {"/luts/device.dat", "the converter opens Cube LUTs only"},
    };
    for (const auto& c : cases) {
        platform.failures.clear();
        EXPECT_FALSE(controller.setLUTWithURL(c.path));
        ASSERT_EQ(platform.failures.size(), 1u) << c.path;
        EXPECT_TRUE(platform.failures[0].message.contains(c.path))
            << platform.failures[0].message.toStdString();
        EXPECT_TRUE(platform.failures[0].reason.contains(c.reason))
            << platform.failures[0].reason.toStdString();
    }
    EXPECT_EQ(platform.beeps, 3) << "the beep stays";
}

TEST_F(Controller, OpenPanelEndsEditingFirstAndOpensTheChosenFile) {
    launched();
    // Editing is ended before the open panel runs, so a half-typed name is committed to the
    // current LUT before it is replaced.
    controller.setLUT();
    ASSERT_EQ(platform.openPanels.size(), 1u);
    EXPECT_EQ(platform.calls.first(), "endEditing");
    EXPECT_EQ(platform.openPanels[0].message, "Choose a Resolve Cube LUT.");
    EXPECT_EQ(platform.openPanels[0].allowedFileTypes, QStringList{"cube"});
    platform.answerPanel(true, "/luts/b.cube");
    EXPECT_EQ(controller.openedLUT(), files["/luts/b.cube"]);

    // Cancelling the panel keeps b.cube, and only the accepted choice records an open event.
    controller.setLUT();
    platform.answerPanel(false);
    EXPECT_EQ(controller.openedLUT(), files["/luts/b.cube"]);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"open"});
}

TEST_F(Controller, PreviewImageChoicesAndFallback) {
    launched();
    // The preview panel offers the types that the platform says it can decode.
    controller.setPreview();
    EXPECT_EQ(platform.openPanels.back().message, "Choose a preview image.");
    EXPECT_EQ(platform.openPanels.back().allowedFileTypes, QStringList({"png", "jpg"}));
    platform.answerPanel(true, "/pictures/face.png");
    EXPECT_EQ(controller.previewImage().text("source"), "/pictures/face.png");
    EXPECT_EQ(platform.beeps, 0);

    controller.setPreview();
    // A file that cannot be decoded beeps, shows the reason the platform gave, and puts the
    // default picture back in the preview.
    platform.answerPanel(true, "/pictures/notes.txt");
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_EQ(platform.previewImage.text("name"), "FakeQuillon");
    ASSERT_EQ(platform.failures.size(), 1u);
    EXPECT_TRUE(platform.failures[0].message.contains("/pictures/notes.txt"));
    EXPECT_EQ(platform.failures[0].reason, "Unsupported image format");

    controller.setPreview();
    platform.answerPanel(false);
    controller.resetPreview();
    EXPECT_EQ(platform.previewImage.text("name"), "FakeQuillon");
    // A preview event is recorded for each chosen file, even a failed one, while a cancelled panel
    // records nothing; resetting records its own event.
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"set_preview", "set_preview", "reset_preview"}));
}

TEST_F(Controller, ADeviceSourcedLUTOffersCubeExport) {
    launched();
    // A LUT read by the device formatter offers Cube export instead; giving no LUT puts back the
    // 17-point identity and records no open event.
    controller.setOpenedLUT(files["/luts/device.dat"]);
    EXPECT_EQ(controller.exportTitle(), "Export Cube LUT...");
    controller.setOpenedLUT(files["/luts/a.cube"]);
    EXPECT_EQ(controller.exportTitle(), "Export KVN LUT...");
    controller.setOpenedLUT(nullptr);
    EXPECT_EQ(controller.exportTitle(), "Export KVN LUT...");
    EXPECT_EQ(controller.openedLUT()->size(), 17u);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"open", "open"}))
        << "the identity is not an opened file";
}

TEST_F(Controller, LinksOpenAndRecordInTheirOrder) {
    launched();
    // For the first three links the URL is opened before the event is recorded; for the maker link
    // the event is recorded first, as the expected list shows.
    controller.openKelvaneWebsite();
    controller.openKelvaneConverterWebsite();
    controller.emailSupport();
    controller.openMeshwrightWebite();
    ASSERT_EQ(platform.openedURLs.size(), 4u);
    EXPECT_EQ(platform.openedURLs[0], QUrl("https://kelvane.example"));
    EXPECT_EQ(platform.openedURLs[1], QUrl("https://kelvane.example/converter"));
    // A bare support address is opened as a mailto URL.
    EXPECT_EQ(platform.openedURLs[2], QUrl("mailto:support@kelvane.example"));
    EXPECT_EQ(platform.openedURLs[3].path(), "/about/meshwright");
    // The maker link gets its own path and a via query ending with the hardware identifier.
    EXPECT_EQ(platform.openedURLs[3].query(), "via=kvn-converter-0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(
        platform.calls.filter(QRegularExpression("openURL|event")),
        QStringList({"openURL", "event:view_kelvane_website", "openURL", "event:view_converter_website",
                     "openURL", "event:send_support_email", "event:view_meshwright_website", "openURL"}));
}

// The identifier names the machine: it goes into the maker's link only while
// usage reporting is on, and only over HTTPS.
TEST_F(Controller, TheMakerLinkCarriesTheIdentifierOnlyWithConsentOverHTTPS) {
    const struct {
        bool reporting;
        const char* site;
        const char* query;
    } cases[] = {
        {true, "https://maker.example", "via=kvn-converter-0123456789abcdef0123456789abcdef01234567"},
        {false, "https://maker.example", "via=kvn-converter"},
        {true, "http://maker.example", "via=kvn-converter"},
        {true, "ftp://maker.example", "via=kvn-converter"},
        {false, "http://maker.example", "via=kvn-converter"},
    };
    // A new controller is built for each case with the maker website replaced; the identifier is
    // appended only when reporting is on and the scheme is HTTPS, otherwise the query stops at the
    // fixed tag.
    for (const auto& c : cases) {
        usageReporting = c.reporting;
        AppDelegate::Services configured = services();
        configured.links.makerWebsite = c.site;
        AppDelegate delegate(platform, configured);
        delegate.openMeshwrightWebite();
        ASSERT_FALSE(platform.openedURLs.empty());
        EXPECT_EQ(platform.openedURLs.back().query(), c.query) << c.site << " reporting " << c.reporting;
        EXPECT_EQ(platform.openedURLs.back().path(), "/about/meshwright");
    }
}

// Services left at their defaults have no link addresses: each link request beeps instead of
// opening, and records no event.
TEST(ControllerLinks, UnconfiguredAddressesOpenNothing) {
    FakePlatform platform;
    std::vector<std::string> events;
    AppDelegate::Services services;
    services.openLUT = [](const std::filesystem::path&, std::string&) { return LUTPtr(); };
    services.recordEvent = [&](const std::string& name, const std::optional<Dictionary>&) {
        events.push_back(name);
    };
    AppDelegate controller(platform, services);
    controller.openKelvaneWebsite();
    controller.emailSupport();
    controller.openMeshwrightWebite();
    EXPECT_TRUE(platform.openedURLs.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(platform.beeps, 3);
}

TEST_F(Controller, PreferencesVersionChoiceAndClosing) {
    launched();
    controller.openPreferences();
    EXPECT_TRUE(platform.preferencesShown);
    controller.setSelectedKVNVersion("Version 1 (Legacy)");
    EXPECT_EQ(controller.selectedKVNVersion(), "Version 1 (Legacy)");
    // A name that is not one of the available versions is ignored, so the earlier choice stays.
    controller.setSelectedKVNVersion("Version 3");
    EXPECT_EQ(controller.selectedKVNVersion(), "Version 1 (Legacy)");
    // Closing the main window ends the application.
    controller.windowWillClose();
    EXPECT_TRUE(platform.terminated);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"open_preferences"});
}

TEST_F(Controller, DroppingADeviceFileBeepsAndKeepsTheLUT) {
    launched();
    ASSERT_TRUE(controller.performDragOperation({true, {"/luts/a.cube"}}));
    // The drop is refused because its first file is a device file; b.cube, second in the list, is
    // not tried in its place.
    EXPECT_FALSE(controller.performDragOperation({true, {"/luts/device.dat", "/luts/b.cube"}}));
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_EQ(controller.openedLUT(), files["/luts/a.cube"]);
    EXPECT_EQ(controller.openedLUTPath(), std::optional<std::string>("/luts/a.cube"));
    EXPECT_EQ(platform.previewLUT, files["/luts/a.cube"]);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"open"});
}

// Export writes real files: each test gets a fresh folder.
class Export : public Controller {
  protected:
    std::filesystem::path target(const std::string& name) const {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }
    // The first export event, or null when no export was recorded.
    const RecordedEvent* exportEvent() const {
        for (const auto& e : events)
            if (e.name == "export") return &e;
        return nullptr;
    }

    QTemporaryDir folder;
};

TEST_F(Export, RightAfterLaunchWritesTheSeventeenPointIdentity) {
    launched();
    controller.exportLUT();
    ASSERT_EQ(platform.savePanels.size(), 1u);
    const kvn::KVNSavePanelRequest& panel = platform.savePanels[0];
    EXPECT_EQ(panel.prompt, "Export");
    EXPECT_EQ(panel.message, "Export KVN DAT LUT");
    // With the default version 2, the panel asks for a DAT file and suggests the name dit01.
    EXPECT_EQ(panel.suggestedName, "dit01");
    EXPECT_EQ(panel.allowedFileTypes, QStringList{"dat"});
    EXPECT_EQ(platform.calls.value(0), "endEditing") << "a half-typed name is committed first";

    platform.answerPanel(true, target("dit01.dat"));
    // The written file is read back with the library's reader, not the fake one, so the check
    // covers the real format.
    const LUTPtr written = tintwell::LUT::LUTFromURL(target("dit01.dat"));
    ASSERT_TRUE(written);
    EXPECT_EQ(kvn::sourceFormatterID(*written), std::optional<std::string>("kvnDAT"));
    EXPECT_TRUE(written->equalsLUT(*tintwell::LUT3D::LUTIdentityOfSize(17, 0.0, 1.0)));
    EXPECT_EQ(written->title(), std::optional<std::string>(""));
    EXPECT_EQ(written->descriptionText(), std::optional<std::string>(""));

    const RecordedEvent* event = exportEvent();
    ASSERT_TRUE(event && event->data);
    EXPECT_EQ(event->data->at("format"), "kvnDAT");
    // Version 2 exports the v2 variant with a 17-point lattice, and the event notes that the
    // source was an identity.
    EXPECT_EQ(event->data->at("formatOptions"), Dictionary({{"fileTypeVariant", "v2"}, {"lutSize", 17}}));
    EXPECT_EQ(event->data->at("source_lut").at("isIdentity"), true);
    EXPECT_EQ(platform.beeps, 0);
}

TEST_F(Export, TheVersionChoicePicksVariantAndSize) {
    launched();
    auto look = tintwell::LUT3D::LUTIdentityOfSize(9, 0.0, 1.0);
    // The top corner of a 9-point cube is changed; a corner node maps to the corner node at any
    // lattice size, so resampling keeps it exactly.
    look->setColor({0.25, 0.5, 0.75}, 8, 8, 8);
    look->setPassthroughFileOptions({{"cube", {{"fileTypeVariant", "Resolve"}}}});
    controller.setOpenedLUT(look);
    platform.fields[KVNTextField::Name] = "Dusk";
    controller.controlTextDidChange(KVNTextField::Name);

    const struct {
        QString version;
        const char* variant;
        size_t size;
    } cases[] = {{AppDelegate::kVersion1Legacy, "v1 (Legacy)", 64}, {AppDelegate::kVersion2, "v2", 17}};
    for (const auto& c : cases) {
        controller.setSelectedKVNVersion(c.version);
        controller.exportLUT();
        const auto path = target(std::string(c.variant) + ".dat");
        platform.answerPanel(true, path);
        const LUTPtr written = tintwell::LUT::LUTFromURL(path);
        ASSERT_TRUE(written) << c.variant;
        EXPECT_EQ(written->size(), c.size);
        EXPECT_EQ(kvn::sourceFormatterOptionsExposed(*written)->at("fileTypeVariant"), c.variant);
        EXPECT_EQ(written->title(), std::optional<std::string>("Dusk"));
        // The altered corner survives the resampling.
        EXPECT_EQ(written->colorAtR(c.size - 1, c.size - 1, c.size - 1), tintwell::LUTColor(0.25, 0.5, 0.75));
        EXPECT_EQ(exportEvent()->data->at("formatOptions").at("lutSize"), c.size);
        events.clear();
    }
    // Export resamples a copy: the opened LUT is the same object and still has 9 points.
    EXPECT_EQ(controller.openedLUT(), look) << "exporting leaves the opened LUT as it was";
    EXPECT_EQ(look->size(), 9u);
}

TEST_F(Export, ADeviceSourcedLUTBecomesAResolveLegacyCube) {
    launched();
    auto device = tintwell::LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    // A LUT read from a device file exports as a Cube, with no suggested name, and at the same
    // size of 17 it comes back equal to its source.
    device->setPassthroughFileOptions({{"kvnDAT", {{"fileTypeVariant", "v2"}, {"lutSize", 17}}}});
    controller.setOpenedLUT(device);
    controller.exportLUT();
    ASSERT_EQ(platform.savePanels.size(), 1u);
    EXPECT_EQ(platform.savePanels[0].message, "Export Cube LUT");
    EXPECT_EQ(platform.savePanels[0].allowedFileTypes, QStringList{"cube"});
    EXPECT_TRUE(platform.savePanels[0].suggestedName.isEmpty());

    platform.answerPanel(true, target("from-device.cube"));
    const LUTPtr written = tintwell::LUT::LUTFromURL(target("from-device.cube"));
    ASSERT_TRUE(written);
    EXPECT_EQ(kvn::sourceFormatterID(*written), std::optional<std::string>("cube"));
    EXPECT_EQ(kvn::sourceFormatterOptionsExposed(*written)->at("fileTypeVariant"), "Resolve Legacy");
    EXPECT_TRUE(written->equalsLUT(*device));
    EXPECT_EQ(exportEvent()->data->at("format"), "cube");
}

TEST_F(Export, AFailedWriteBeepsAndLogs) {
    launched();
    controller.exportLUT();
    // The subfolder does not exist, so writing fails: one beep, a log line, a message naming the
    // path and the system reason, no file, no export event and no summary.
    const auto inMissingFolder = target("missing/dit01.dat");
    platform.answerPanel(true, inMissingFolder);
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_TRUE(platform.logLines.contains("write unsuccessful"))
        << platform.logLines.join('\n').toStdString();
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));
    EXPECT_FALSE(exportEvent());
    EXPECT_EQ(controller.openedLUT()->size(), 17u);
    ASSERT_EQ(platform.failures.size(), 1u) << "the user is told, not only the log";
    EXPECT_TRUE(platform.failures[0].message.contains(QString::fromStdString(inMissingFolder.string())));
    EXPECT_TRUE(platform.failures[0].reason.contains("No such file or directory"))
        << platform.failures[0].reason.toStdString();
    EXPECT_TRUE(controller.exportSummary().isEmpty());
}

// The summary's error figure, checked against one measured here: the source
// looked up at each of its own nodes against the file read back.
TEST_F(Export, TheSummarySaysWhatConformanceDidAndHowFarTheFileStrays) {
    launched();
    // On 33 points, node 17 sits at 17/32; the 17-point lattice has nodes only at even
    // thirty-seconds, so the bump of 0.1 is lost and the file strays by 0.1 × 1023 ≈ 102 codes.
    auto bump = tintwell::LUT3D::LUTIdentityOfSize(33, 0.0, 1.0);
    // An odd node has no counterpart on the 17-point lattice: the file loses it.
    bump->setColor({17.0 / 32.0 + 0.1, 0.5, 0.5}, 17, 16, 16);
    // This identity runs its outputs up to 2 while the file keeps 0 to 1, so the top node loses a
    // whole unit, 1023 codes.
    auto wide = tintwell::LUT3D::LUTIdentityOfSize(33, 0.0, 2.0); // outputs up to 2
    const struct {
        LUTPtr lut;
        std::vector<QString> changes;
        double codes; // the error expected, give or take a code of quantization
    } cases[] = {
        {bump, {"resampled 33 → 17"}, 0.1 * 1023},
        {wide, {"resampled 33 → 17", "domain [0, 2] → [0, 1]", "values clamped to 0–1"}, 1023},
        {tintwell::LUT3D::LUTIdentityOfSize(17, 0.0, 1.0), {"written as it was"}, 0.0},
    };
    for (const auto& c : cases) {
        // Each case is marked as a Cube source, so it exports as DAT; opening it clears the
        // summary of the case before.
        c.lut->setPassthroughFileOptions({{"cube", {{"fileTypeVariant", "Resolve"}}}});
        controller.setOpenedLUT(c.lut);
        EXPECT_TRUE(controller.exportSummary().isEmpty()) << "a new LUT has no summary yet";
        controller.exportLUT();
        const auto path = target("summary.dat");
        platform.answerPanel(true, path);
        const QString summary = controller.exportSummary();
        for (const QString& change : c.changes)
            EXPECT_TRUE(summary.contains(change)) << summary.toStdString();
        const auto figure =
            QRegularExpression("error against the source: ([0-9.]+) 10-bit codes").match(summary);
        ASSERT_TRUE(figure.hasMatch()) << summary.toStdString();

        const LUTPtr written = tintwell::LUT::LUTFromURL(path);
        ASSERT_TRUE(written);
        double largest = 0;
        // Measures the figure independently: each source node is compared with the written file
        // looked up at that node's input, and the largest channel difference is kept.
        c.lut->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
            const tintwell::LUTColor node = *c.lut->colorAtR(r, g, b);
            const tintwell::LUTColor out = written->colorAtColor(c.lut->identityColorAtR(r, g, b));
            largest = std::max({largest, std::abs(node.red() - out.red()),
                                std::abs(node.green() - out.green()), std::abs(node.blue() - out.blue())});
        });
        // The summary's figure must agree with this measure to within rounding of its printed
        // digits; the measure in turn must be within one code of the expected case.
        EXPECT_NEAR(figure.captured(1).toDouble(), largest * 1023, 0.006) << summary.toStdString();
        EXPECT_NEAR(largest * 1023, c.codes, 1.0);
    }
}

TEST_F(Export, ACancelledPanelDoesNothing) {
    launched();
    controller.exportLUT();
    // Cancelling writes nothing, records nothing and does not beep.
    platform.answerPanel(false);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(platform.beeps, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path().toStdString()));
}

} // namespace
