// tintwell transform: run catalogue actions on a LUT, in the order given, and
// write the result conformed to its format as `convert` does. The work runs
// on a worker thread driven through a LUTProcessor; this thread draws the
// progress and turns Ctrl-C into a cancel, after which nothing is written.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <thread>

#include <fmt/format.h>

#include "cli/ActionFlags.h"
#include "cli/OutputFile.h"
#include "cli/ProgressBar.h"
#include "cli/Tintwell.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/io/LUTFileWriting.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTLog.h"
#include "lut/model/LUTProcessor.h"
#include "lut/model/LUTRecipe.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

// How often the waiting thread looks at the interrupt flag and redraws.
constexpr std::chrono::milliseconds kPollInterval{50};

struct ActionFlagUse {
    const LUTActionCatalogueEntry* entry;
    std::vector<std::string> values;
};

struct TransformRequest {
    std::string input;
    ReaderChoice reader;
    OutputRequest output;
    std::vector<ActionFlagUse> actions;
    std::string recipe;
};

// --- Ctrl-C ----------------------------------------------------------------------

std::atomic<bool> interruptReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void noteInterrupt(int) {
    interruptReceived.store(true);
}

// While it lives, Ctrl-C only raises the flag; the previous handling comes
// back afterwards.
class InterruptCatcher {
  public:
    InterruptCatcher() {
        interruptReceived.store(false);
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        // Reads and writes under way carry on rather than fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    bool interrupted() const { return interruptReceived.load(); }

  private:
    struct sigaction previous_ {};
};

// While it lives, the library's log lines go through `queue` to the waiting
// thread, which prints them on `err` clear of the progress bar.
class LogThroughQueue {
  public:
    LogThroughQueue(const std::shared_ptr<LUTHandlerQueue>& queue, std::ostream& err, bool progress)
        : previous_(installedLUTLogSink()) {
        setLUTLogSink([queue, &err, progress](const std::string& line) {
            queue->post([&err, progress, line] {
                if (progress) clearProgressBar(err);
                err << line << "\n";
            });
        });
    }
    ~LogThroughQueue() { setLUTLogSink(previous_); }
    LogThroughQueue(const LogThroughQueue&) = delete;
    LogThroughQueue& operator=(const LogThroughQueue&) = delete;

  private:
    std::function<void(const std::string&)> previous_;
};

// --- the job ---------------------------------------------------------------------

std::vector<LUTActionPtr> actionsOfRequest(const TransformRequest& request) {
    std::vector<LUTActionPtr> actions;
    for (const auto& use : request.actions) {
        const OrderedDictionary metadata = actionMetadataFromFlagValues(*use.entry, use.values);
        try {
            actions.push_back(
                LUTActionFromMetadata(metadata, [](const std::string& path) { return openLUTOrFail(path); }));
        } catch (const LUTException& exception) {
            if (exception.name() != "ActionParameterError") throw;
            throw UsageFailure(actionFlagName(*use.entry) + ": " + exception.reason());
        }
    }
    return actions;
}

// What the worker hands back: the conformed LUT, the steps that conformed
// it, and the file's bytes.
struct TransformResult {
    LUTPtr written;
    std::vector<LUTActionPtr> conformance;
    Bytes bytes;
};

// Runs on the worker. Each action is one section of the progress and the
// conformance with the writer's bytes the last; cancellation is honoured
// between sections. Answers nothing when cancelled.
std::optional<TransformResult> runJob(LUTProcessor& processor, const std::vector<LUTActionPtr>& actions,
                                      LUTExportDecision& decision, const TransformRequest& request) {
    processor.process();
    const auto sections = static_cast<int32_t>(actions.size() + 1);
    LUTPtr lut = processor.lut();
    for (size_t i = 0; i < actions.size(); ++i) {
        if (processor.checkCancellation()) return std::nullopt;
        processor.setProgressDescription(actions[i]->actionName());
        processor.setProgress(0.0f, static_cast<int32_t>(i + 1), sections);
        // A copy runs it, so that the action does not keep its input and
        // result cached: a long chain on a big cube would hold every
        // intermediate LUT.
        lut = actions[i]->copy()->LUTByUsingActionBlockOnLUT(lut);
        processor.setLUT(lut);
    }
    if (processor.checkCancellation()) return std::nullopt;
    processor.setProgressDescription("Conforming to " + decision.description());
    processor.setProgress(0.0f, sections, sections);
    TransformResult result;
    result.conformance = prepareOutput(decision, *lut, request.output, request.input);
    result.written = LUTByApplyingConformanceActions(lut->copy(), result.conformance);
    result.bytes = outputBytes(decision, *result.written);
    if (processor.checkCancellation()) return std::nullopt;
    processor.completedWithLUT(result.written);
    return result;
}

// Starts the job on a worker and waits for its handlers on this thread,
// drawing the progress on a terminal and cancelling on Ctrl-C. Answers
// nothing when the job was cancelled; rethrows the job's failure.
std::optional<TransformResult> runWithProcessor(const LUTPtr& lut, const std::vector<LUTActionPtr>& actions,
                                                LUTExportDecision& decision, const TransformRequest& request,
                                                const InterruptCatcher& interrupts, std::ostream& err,
                                                bool progress) {
    const auto queue = LUTHandlerQueue::currentThreadQueue();
    bool finished = false, cancelled = false;
    std::exception_ptr failure;
    const auto processor = LUTProcessor::processorForLUT(
        lut, [&finished](const LUTPtr&) { finished = true; },
        [&finished, &cancelled] { finished = cancelled = true; }, LUTHandlerQueue::schedulerFor(queue));

    const LogThroughQueue log(queue, err, progress);
    std::optional<TransformResult> result;
    std::thread worker([&] {
        try {
            result = runJob(*processor, actions, decision, request);
        } catch (...) {
            // Reported on the waiting thread, like the handlers.
            queue->post([&finished, &failure, error = std::current_exception()] {
                failure = error;
                finished = true;
            });
        }
    });
    while (!finished) {
        queue->runPendingWaitingUpTo(kPollInterval);
        if (interrupts.interrupted() && !processor->cancelled()) processor->cancel();
        if (progress && !finished)
            drawProgressBar(err, processor->progress(),
                            fmt::format("{:3.0f}% {}", processor->progress() * 100.0f,
                                        processor->progressDescription().value_or("")));
    }
    worker.join();
    queue->runPending();
    if (progress) clearProgressBar(err);
    if (failure) std::rethrow_exception(failure);
    if (cancelled || processor->cancelled()) return std::nullopt;
    return result;
}

void refuseSameFiles(const TransformRequest& request) {
    refuseSameFile(request.input, request.output.output);
    if (request.recipe.empty()) return;
    for (const auto& other : {request.input, request.output.output}) {
        std::error_code error;
        const fs::path a = fs::weakly_canonical(request.recipe, error);
        const fs::path b = fs::weakly_canonical(other, error);
        if (!error && a == b)
            throw UsageFailure("--recipe names the same file as " + other + "; choose another recipe file.");
    }
}

Bytes recipeBytes(const std::vector<LUTActionPtr>& actions, const std::vector<LUTActionPtr>& conformance) {
    std::vector<LUTActionPtr> steps = actions;
    steps.insert(steps.end(), conformance.begin(), conformance.end());
    LUTError error;
    const std::optional<Bytes> bytes =
        LUTRecipe::recipeWithActions(std::move(steps)).serializedRecipeWithError(&error);
    if (!bytes) throw CommandFailure("RecipeSerializationError: " + error.localizedDescription());
    return *bytes;
}

// What a recipe file held before it was replaced, to put back when the LUT
// it belongs to could not be written.
class RecipeFileState {
  public:
    static RecipeFileState of(const std::filesystem::path& path) {
        RecipeFileState state;
        std::ifstream in(path, std::ios::binary);
        if (in) state.bytes_ = Bytes(std::istreambuf_iterator<char>(in), {});
        return state;
    }
    // Never raises: the failure being reported matters more.
    void restore(const std::filesystem::path& path) const {
        std::error_code ignored;
        try {
            if (bytes_)
                writeBytesAtomicallyToURL(path, *bytes_);
            else
                std::filesystem::remove(path, ignored);
        } catch (const LUTException&) {
        }
    }

  private:
    std::optional<Bytes> bytes_;
};

void runTransform(const TransformRequest& request, CommandContext& context) {
    refuseSameFiles(request);
    LUTExportDecision decision = decisionForOutput(request.output);
    const std::vector<LUTActionPtr> actions = actionsOfRequest(request);
    const InterruptCatcher interrupts;
    const LUTPtr lut = openLUTOrFail(request.input, request.reader);
    const bool terminal = &context.err == &std::cerr && isatty(STDERR_FILENO);
    const std::optional<TransformResult> result =
        interrupts.interrupted()
            ? std::nullopt
            : runWithProcessor(lut, actions, decision, request, interrupts, context.err, terminal);
    // The last moment a Ctrl-C stops the command: from here the files are
    // written, each atomically.
    if (!result || interrupts.interrupted())
        throw CancelledFailure(request.output.output + " was not written.");
    const std::optional<Bytes> recipe =
        request.recipe.empty() ? std::nullopt : std::optional(recipeBytes(actions, result->conformance));
    if (!recipe) {
        writeOutput(request.output, decision, result->bytes, *result->written, context.out);
        return;
    }
    // The recipe goes first, so that a kill at any moment never leaves a new
    // OUT without the recipe that made it; a failed OUT puts the recipe file
    // back as it was.
    const RecipeFileState previous = RecipeFileState::of(request.recipe);
    writeBytesAtomicallyToURL(request.recipe, *recipe);
    try {
        writeOutput(request.output, decision, result->bytes, *result->written, context.out);
    } catch (...) {
        previous.restore(request.recipe);
        throw;
    }
    context.out << "Wrote " << request.recipe << ": recipe of " << actions.size() + result->conformance.size()
                << " step" << (actions.size() + result->conformance.size() == 1 ? "" : "s") << ".\n";
}

// Each catalogue action becomes an option that records its uses, with their
// values, in the order they appear on the command line.
void addActionOptions(CLI::App& verb, TransformRequest& request) {
    for (const auto& entry : LUTActionCatalogue()) {
        const std::string flag = actionFlagName(entry);
        const LUTActionCatalogueEntry* pointer = &entry;
        std::string placeholders;
        for (const auto& placeholder : actionFlagPlaceholders(entry))
            placeholders += (placeholders.empty() ? "" : " ") + placeholder;
        CLI::Option* option = nullptr;
        const size_t count = actionFlagValueCount(entry);
        if (count == 0) {
            option = verb.add_flag_callback(
                flag,
                [&request, pointer] {
                    request.actions.push_back({pointer, {}});
                },
                actionDisplayNameWithPlaceholders(entry));
        } else {
            // The count is checked when the action is made, with a message
            // that names the values.
            option = verb.add_option_function<std::vector<std::string>>(
                             flag,
                             [&request, pointer](const std::vector<std::string>& values) {
                                 request.actions.push_back({pointer, values});
                             },
                             actionDisplayNameWithPlaceholders(entry))
                         ->expected(1, static_cast<int>(count))
                         ->allow_extra_args(false)
                         ->type_name(placeholders);
        }
        // Every use is recorded as it is parsed, so the order survives.
        option->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->group("Actions");
    }
}

void addTransformOptions(CLI::App& verb, CommandContext& context) {
    auto request = std::make_shared<TransformRequest>();
    verb.add_option("IN", request->input, "LUT file to read")->required();
    verb.add_option("OUT", request->output.output, "File to write; its extension picks the format")
        ->required();
    verb.add_option("--recipe", request->recipe,
                    "Also write FILE.json: the recipe of what was done, the actions and then the "
                    "conformance steps");
    addReaderOptions(verb, request->reader);
    addOutputOptions(verb, request->output);
    addActionOptions(verb, *request);
    verb.footer("Actions run in the order given and may repeat; Ctrl-C cancels and leaves OUT untouched "
                "(exit status 130).");
    verb.callback([request, &context] {
        if (request->actions.empty())
            throw UsageFailure("transform needs at least one action; see `tintwell actions`.");
        runTransform(*request, context);
    });
}

} // namespace

VerbDefinition transformVerb() {
    return {"transform",
            "Run catalogue actions on a LUT in the order given, and write the result conformed to its format "
            "(see `tintwell actions` for the flags)",
            addTransformOptions};
}

} // namespace tintwell::cli
