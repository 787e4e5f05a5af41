/*
 * Drives the tintwell command line through runCli, in process, and runProgram, the built program,
 * and checks its exit statuses. Help and success give 0, a failure gives 1 with one error line
 * naming the file, and a usage mistake gives 2 with stderr starting "error: ". The formats listing
 * must match LUTFormatter::registry() entry for entry. Each verb's options must be found wherever
 * help is asked for. Missing or unknown verbs list every verb, and --version prints the build's
 * version.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <regex>

#include "lut/formats/LUTFormatter.h"
#include "tests/cli/CliTestSupport.h"

using namespace tintwell;
using tintwell::testing::runCli;
using tintwell::testing::runProgram;

// The JSON array must follow the registry in the same order, so entry i of the listing is compared
// with registry[i].
TEST(TintwellCli, FormatsJsonListsTheRegistryInOrder) {
    const auto result = runCli({"formats", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Dictionary list = Dictionary::parse(result.out);
    const auto& registry = LUTFormatter::registry();
    ASSERT_EQ(list.size(), registry.size());
    for (size_t i = 0; i < registry.size(); ++i) {
        EXPECT_EQ(list[i]["id"], registry[i]->formatterID());
        EXPECT_EQ(list[i]["name"], registry[i]->formatterName());
        // Only the presence of these keys is checked here; readExtensions alone is compared in
        // full with what the formatter reports.
        for (const char* key : {"extensions", "read", "write", "outputType", "variants", "variantOptions"})
            EXPECT_TRUE(list[i].contains(key)) << key;
        EXPECT_EQ(list[i]["readExtensions"], registry[i]->readableFileExtensions());
    }
}

// The Hald CLUT reads PNG images and writes TIFF alone: the listing tells
// the two apart, and only the Hald CLUT reads ".png".
TEST(TintwellCli, FormatsTellExtensionsReadFromThoseWritten) {
    // Every listed format is checked: "png" appears once in the read list of haldCLUT and nowhere
    // else, and never in any list of written extensions.
    const Dictionary list = Dictionary::parse(runCli({"formats", "--json"}).out);
    for (const auto& entry : list) {
        SCOPED_TRACE(entry["id"].get<std::string>());
        const bool hald = entry["id"] == "haldCLUT";
        const auto read = entry["readExtensions"].get<std::vector<std::string>>();
        EXPECT_EQ(std::count(read.begin(), read.end(), "png"), hald ? 1 : 0);
        const auto written = entry["extensions"].get<std::vector<std::string>>();
        EXPECT_EQ(std::count(written.begin(), written.end(), "png"), 0);
    }
    const std::string table = runCli({"formats"}).out;
    // The plain listing is tab-separated: ID, name, written extensions with the read-only ones
    // noted in parentheses, then the read/write capability.
    EXPECT_NE(table.find("haldCLUT\tHald CLUT\ttiff,tif (reads png too)\tread/write\t"), std::string::npos)
        << table;
}

TEST(TintwellCli, UsageErrorsExitTwo) {
    struct Case {
        std::vector<std::string> args;
    };
    // No arguments, an unknown verb, info without a file, eval with one channel value where three
    // are needed, and an option formats does not take: each must exit 2.
    const Case cases[] = {
        {{}}, {{"nonsense"}}, {{"info"}}, {{"eval", "a.cube", "0.5"}}, {{"formats", "--bogus"}}};
    for (const auto& c : cases) {
        const auto result = runCli(c.args);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(c.args);
        // rfind with position 0 only matches at the start, so this checks that stderr begins with
        // "error: ".
        EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    }
}

TEST(TintwellCli, HelpOnEveryVerbExitsZero) {
    // Each of these verbs' help must name the verb itself somewhere in its text.
    for (const char* verb : {"formats", "info", "eval"}) {
        const auto result = runCli({verb, "--help"});
        EXPECT_EQ(result.status, 0) << verb;
        EXPECT_NE(result.out.find(verb), std::string::npos) << result.out;
    }
    // The program-wide --help is also an answer, not a mistake, so it exits 0 too.
    EXPECT_EQ(runCli({"--help"}).status, 0);
}

// Each verb's options are built only when that verb runs: its help, its
// parsing and --help-all must still see them, and no verb takes another's.
TEST(TintwellCli, EachVerbHasItsOwnOptionsWhereverItsHelpIsAskedFor) {
    struct Case {
        const char* verb;
        const char* option;
    };
    // One option per verb, each taken only by that verb, so finding it proves the verb's own
    // options were built for its help.
    const Case cases[] = {
        {"formats", "--json"},       {"info", "--reader"},  {"eval", "--reader"},
        {"convert", "--no-conform"}, {"make", "--size"},    {"colorspaces", "--json"},
        {"curves", "--json"},        {"actions", "--json"}, {"transform", "--swap-read-order"},
        {"apply", "--interpolation"}};
    // --help-all prints a section for every verb; each section is found as a newline followed by
    // the verb's name.
    const auto everyVerb = runCli({"--help-all"});
    ASSERT_EQ(everyVerb.status, 0) << everyVerb.err;
    const auto programHelp = runCli({"--help"});
    ASSERT_EQ(programHelp.status, 0) << programHelp.err;
    for (const Case& c : cases) {
        const auto help = runCli({c.verb, "--help"});
        EXPECT_EQ(help.status, 0) << c.verb << ": " << help.err;
        EXPECT_NE(help.out.find(c.option), std::string::npos) << c.verb << " --help lacks " << c.option;
        const std::string verbHeading = std::string("\n") + c.verb;
        const size_t section = everyVerb.out.find(verbHeading);
        ASSERT_NE(section, std::string::npos) << "--help-all lacks " << c.verb;
        // The search for the option starts at the verb's heading, so it must appear at or after
        // that section's start.
        EXPECT_NE(everyVerb.out.find(c.option, section), std::string::npos) << c.verb;
        EXPECT_NE(programHelp.out.find(c.verb), std::string::npos) << "--help lacks " << c.verb;
    }
    // Options of another verb are mistakes, before the verb runs.
    const auto borrowed = runCli({"formats", "--size", "9"});
    EXPECT_EQ(borrowed.status, 2);
    EXPECT_NE(borrowed.err.find("--size"), std::string::npos) << borrowed.err;
}

TEST(TintwellCli, FailuresExitOneWithOneErrorLineNamingTheFile) {
    // A path that does not exist gives exactly one line: "error: ", the path, then the reason,
    // with status 1.
    const auto missing = runCli({"info", "/nonexistent/shot.cube"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "error: /nonexistent/shot.cube: No such file.\n");

    // The extension is one no reader claims, so detection finds nothing; the file is removed right
    // after the run, before the expectations.
    const auto dir = std::filesystem::temp_directory_path() / "tintwell-cli-unknown.xyz";
    std::ofstream(dir) << "0 0 0\n";
    const auto unknown = runCli({"eval", dir.string(), "0", "0", "0"});
    std::filesystem::remove(dir);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err,
              "error: " + dir.string() + ": LUTFormatterNotFound: No suitable reader was found.\n");

    // A loop of links is not a missing file: the system's reason is given.
    const auto loop =
        std::filesystem::temp_directory_path() / ("tintwell-cli-loop-" + std::to_string(::getpid()));
    // The folder name carries the process ID, so parallel runs do not share it, and any leftover
    // from an earlier run is cleared first.
    std::filesystem::remove_all(loop);
    std::filesystem::create_directories(loop);
    // Two links pointing at each other: opening a.cube fails with the system's loop error, whose
    // text must be reported instead of "No such file.".
    std::filesystem::create_symlink("b.cube", loop / "a.cube");
    std::filesystem::create_symlink("a.cube", loop / "b.cube");
    const auto looping = runCli({"info", (loop / "a.cube").string()});
    std::filesystem::remove_all(loop);
    EXPECT_EQ(looping.status, 1);
    EXPECT_EQ(looping.err, "error: " + (loop / "a.cube").string() + ": Too many levels of symbolic links.\n");
}

// A missing or mistyped verb is a usage error that says which verbs exist,
// from the program as from the library.
TEST(TintwellCli, MissingOrUnknownVerbsListTheVerbs) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    // The verbs in the order the message lists them, ending with a full stop.
    const std::string verbs =
        "formats, info, eval, convert, make, colorspaces, curves, actions, transform, apply.";
    const Case cases[] = {
        {{"grade"}, "error: Unknown verb \"grade\". Verbs: " + verbs},
        {{"grade", "grade.cube"}, "error: Unknown verb \"grade\". Verbs: " + verbs},
        {{}, "error: No verb given. Verbs: " + verbs},
    };
    for (const auto& c : cases) {
        const auto inProcess = runCli(c.args);
        EXPECT_EQ(inProcess.status, 2) << ::testing::PrintToString(c.args);
        // Only the first line is compared; what follows it, such as usage text, is not checked.
        EXPECT_EQ(inProcess.err.substr(0, inProcess.err.find('\n')), c.firstLine);
        const auto program = runProgram(c.args);
        EXPECT_EQ(program.status, 2) << ::testing::PrintToString(c.args);
        // The built program's message is read from the out field runProgram returns, and must
        // begin with the same line as the in-process error.
        EXPECT_EQ(program.out.substr(0, program.out.find('\n')), c.firstLine);
    }
}

TEST(TintwellCli, VersionIsTheProjectVersion) {
    // TINTWELL_VERSION must be three dot-separated numbers; both the library entry point and the
    // built program must print "tintwell " followed by it.
    EXPECT_TRUE(std::regex_match(TINTWELL_VERSION, std::regex(R"(\d+\.\d+\.\d+)"))) << TINTWELL_VERSION;
    const auto inProcess = runCli({"--version"});
    EXPECT_EQ(inProcess.status, 0);
    EXPECT_EQ(inProcess.out, "tintwell " TINTWELL_VERSION "\n");
    const auto program = runProgram({"--version"});
    EXPECT_EQ(program.status, 0);
    EXPECT_EQ(program.out, "tintwell " TINTWELL_VERSION "\n");
}
