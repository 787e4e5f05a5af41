/*
 * Opens LUT files with an optional named reader and reader options, turns a failed read into a
 * one-line CommandFailure, and runs the whole command line. runTintwell adds one CLI11 subcommand
 * per VerbDefinition, but gives options only to the verb named in argv, or to every verb for
 * --help-all. It then parses. Verb callbacks run inside that parse, so their exceptions reach the
 * same handlers and become exit statuses: 0 for help and version, 2 for usage mistakes, 1 for
 * failures, and kCancelledExitStatus for a cancellation.
 */
#include "cli/Tintwell.h"

#include <iostream>
#include <string_view>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/LUTReaderOptions.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell::cli {

namespace {

// Every formatter that reads, registered or not, as "ID (name)".
std::string readersText() {
    // Registered formatters come first and unregistered ones after, so a usage message lists them
    // in that order. Only those that can read are named.
    std::vector<const LUTFormatter*> formatters = LUTFormatter::registry();
    const auto& unregistered = LUTFormatter::unregisteredFormatters();
    formatters.insert(formatters.end(), unregistered.begin(), unregistered.end());
    std::string list;
    for (const LUTFormatter* formatter : formatters)
        if (formatter->canRead())
            list += (list.empty() ? "" : ", ") + formatter->formatterID() + " (" +
                    formatter->formatterName() + ")";
    return list;
}

const LUTFormatter& readerForID(const std::string& readerID) {
    const LUTFormatter* reader = LUTFormatter::LUTFormatterClassWithID(readerID);
    // A formatter that exists but cannot read is refused in the same way as an unknown ID, so
    // --reader never selects a writer-only format.
    if (!reader || !reader->canRead())
        throw UsageFailure("No reader has the ID \"" + readerID + "\". Readers: " + readersText() + ".");
    return *reader;
}

} // namespace

// The help text names the unregistered IDs because, as the option says, --reader is the only way
// to reach them.
void addReaderOption(CLI::App& verb, std::string& readerID) {
    std::string unregistered;
    for (const LUTFormatter* formatter : LUTFormatter::unregisteredFormatters())
        unregistered += (unregistered.empty() ? "" : ", ") + formatter->formatterID();
    verb.add_option("--reader", readerID,
                    "Formatter ID to read the LUT file with, instead of the one its extension and content "
                    "choose; also reaches readers that are never chosen that way (" +
                        unregistered + ")");
}

void addReaderOptions(CLI::App& verb, ReaderChoice& reader) {
    // The ID lands in reader.readerID, which openLUTOrFail checks before any file is read.
    addReaderOption(verb, reader.readerID);
    // One value per occurrence, so that positional arguments after it stay
    // positional.
    verb.add_option("--reader-option", reader.options,
                    "KEY=VALUE: an option of the reader (the ASC CDL reader takes id, size and style)")
        ->allow_extra_args(false);
}

namespace {

LUTReaderOptions readerOptionsOf(const std::vector<std::string>& assignments) {
    LUTReaderOptions options;
    for (const std::string& assignment : assignments) {
        const auto equals = assignment.find('=');
        // An assignment with no '=' or with an empty key ("=x") is refused, but an empty value
        // ("size=") is accepted. The split is at the first '=', so "a=b=c" gives key "a" and value
        // "b=c". A repeated key keeps its last value.
        if (equals == std::string::npos || equals == 0)
            throw UsageFailure("--reader-option takes KEY=VALUE, not \"" + assignment + "\".");
        options[assignment.substr(0, equals)] = assignment.substr(equals + 1);
    }
    return options;
}

// Says why the file did not open: missing, or what its reader said.
[[noreturn]] void failOpening(const std::filesystem::path& path, const LUTError& error) {
    std::error_code status;
    // The error_code overload reports a failure instead of throwing. When the path does not exist,
    // the reader's own error is not used at all.
    if (!std::filesystem::exists(path, status)) {
        // A loop of symbolic links, a folder that can't be searched: the
        // system's reason says more than "missing".
        if (status && status != std::errc::no_such_file_or_directory)
            throw CommandFailure(path.string() + ": " + status.message() + ".");
        throw CommandFailure(path.string() + ": No such file.");
    }
    std::string message = path.string() + ": " + error.errorName() + ": " + error.localizedDescription();
    if (auto formatter = error.lutFormatterName()) message += " (" + *formatter + ")";
    // The most common cause by far, and nothing in the reason says so.
    const std::string reason = error.localizedDescription();
    // The note depends on an exact match with the reader's wording. If that text changes, the note
    // stops appearing and nothing else reports it.
    if (reason == "DOMAIN_MIN invalid." || reason == "DOMAIN_MAX invalid.")
        message += "\nnote: a domain line whose three values differ is a per-channel domain, which is not "
                   "supported: a LUT here has one input range for all three channels.";
    throw CommandFailure(message);
}

} // namespace

LUTPtr openLUTOrFail(const std::filesystem::path& path, const ReaderChoice& reader) {
    // With no options this takes the plain overload, which goes through LUT::LUTFromURL when no
    // reader ID is given.
    if (reader.options.empty()) return openLUTOrFail(path, reader.readerID);
    const LUTReaderOptions options = readerOptionsOf(reader.options);
    // The options are parsed and the reader ID is checked before the file is touched. A malformed
    // option or an unknown reader is therefore a UsageFailure even when the file is missing. With
    // no --reader, a null formatter is passed.
    const LUTFormatter* formatter = reader.readerID.empty() ? nullptr : &readerForID(reader.readerID);
    LUTError error;
    if (LUTPtr lut = LUTFromURLWithReaderOptions(path, options, formatter, &error)) return lut;
    // failOpening is [[noreturn]], so no return is needed after it.
    failOpening(path, error);
}

LUTPtr openLUTOrFail(const std::filesystem::path& path, const std::string& readerID) {
    LUTError error;
    LUTPtr lut = readerID.empty() ? LUT::LUTFromURL(path, &error)
                                  : LUTFromURLWithFormatter(path, readerForID(readerID), &error);
    if (lut) return lut;
    failOpening(path, error);
}

std::string colorText(const LUTColor& color) {
    return color.description();
}

namespace {

std::string verbList(CLI::App& app) {
    std::string list;
    for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; }))
        list += (list.empty() ? "" : ", ") + verb->get_name();
    return list;
}

// The verb is the first argument that is not an option (the program's own
// options take no values).
std::string_view verbArgument(int argc, const char* const* argv) {
    // Scanning starts at argv[1], past the program name. An empty argument has no leading '-', so
    // it is taken as the verb and gives an empty name that matches no verb.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return {};
}

// CLI11 answers both a missing and a mistyped verb with "A subcommand is
// required".
std::string verbMistake(CLI::App& app, int argc, const char* const* argv) {
    const std::string verbs = " Verbs: " + verbList(app) + ".";
    const std::string_view verb = verbArgument(argc, argv);
    // A non-empty name can only reach here if CLI11 did not match it to a subcommand, so it is
    // reported as mistyped.
    if (!verb.empty()) return "Unknown verb \"" + std::string(verb) + "\"." + verbs;
    return "No verb given." + verbs;
}

// Only the verb being run needs its options. --help-all shows every verb's,
// so it needs them all; the program's --help and --version and a missing
// verb need none.
bool needsEveryVerb(int argc, const char* const* argv) {
    // Any occurrence counts, even one after the verb or in the position of a verb's argument.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help-all") return true;
    return false;
}

} // namespace

int runTintwell(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
                ApplyRunner applyRunner) {
    CLI::App app{"tintwell: read, inspect, convert, transform and apply colour lookup tables."};
    // A missing verb surfaces as a CLI::RequiredError, which the ParseError handler below turns
    // into verbMistake's message.
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show help for every verb");
    app.set_version_flag("--version", std::string("tintwell ") + TINTWELL_VERSION,
                         "Print the version and exit");
    CommandContext context{in, out, err};
    // The verbs are added in this order, which is the order of --help and of verbList.
    const VerbDefinition verbs[] = {
        formatsVerb(),     infoVerb(),   evalVerb(),    convertVerb(),   makeVerb(),
        colorspacesVerb(), curvesVerb(), actionsVerb(), transformVerb(), applyVerb(std::move(applyRunner))};
    const bool everyVerb = needsEveryVerb(argc, argv);
    // Both checks read the raw argv before parsing, because the options must exist before
    // app.parse sees the arguments.
    const std::string_view verbName = verbArgument(argc, argv);
    for (const VerbDefinition& verb : verbs) {
        CLI::App* subcommand = app.add_subcommand(verb.name, verb.description);
        // Every other verb still gets its name and description, so it appears in --help and is
        // recognised as a verb.
        if (everyVerb || verbName == verb.name) verb.addOptions(*subcommand, context);
    }

    try {
        // Callbacks run during parse, so UsageFailure, CommandFailure and the others thrown by a
        // verb are caught here as well.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp& help) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& parseError) {
        // Parse errors are reported by CLI11 before any callback runs;
        // failures inside a verb surface as the exceptions below.
        const auto* failure = dynamic_cast<const CLI::RuntimeError*>(&parseError);
        // A CLI::RuntimeError carries its own exit code, and nothing is printed for it here.
        if (failure) return parseError.get_exit_code();
        // get_subcommands() with no filter gives the verbs actually parsed. A RequiredError with
        // none parsed means the verb was missing or mistyped. Any other required error, such as a
        // verb's missing positional, keeps CLI11's message.
        const bool noVerb =
            dynamic_cast<const CLI::RequiredError*>(&parseError) && app.get_subcommands().empty();
        err << "error: " << (noVerb ? verbMistake(app, argc, argv) : std::string(parseError.what()))
            << "\nRun with --help for usage.\n";
        return 2;
    } catch (const UsageFailure& usage) {
        err << "error: " << usage.what() << "\n";
        return 2;
    } catch (const CancelledFailure& cancelled) {
        err << "cancelled: " << cancelled.what() << "\n";
        return kCancelledExitStatus;
    } catch (const CommandFailure& failure) {
        err << "error: " << failure.what() << "\n";
        return 1;
    } catch (const LUTException& exception) {
        err << "error: " << exception.name() << ": " << exception.reason() << "\n";
        return 1;
    } catch (const std::exception& exception) {
        err << "error: " << exception.what() << "\n";
        return 1;
    }
    // Output is flushed only on success. Each early return skips this.
    out.flush();
    return 0;
}

} // namespace tintwell::cli
