#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "cli/Tintwell.h"

namespace {

namespace fs = std::filesystem;

// `tintwell apply` does its work in the tintwell-apply program, which carries
// the image library; this one only parses the command line, so that help and
// mistakes are answered without loading that library. The program is looked
// for only beside this one (or in its libexec folder after installing), never
// on the search path.
std::optional<fs::path> imageProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const fs::path folder = self.parent_path();
    for (const fs::path& candidate :
         {folder / "tintwell-apply", folder / "../libexec/tintwell/tintwell-apply"})
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return std::nullopt;
}

// Once the arguments have been checked, the same command line is handed to
// the image program, which parses it again and does the work.
tintwell::cli::ApplyRunner imageProgramRunner(char** argv) {
    const std::optional<fs::path> program = imageProgram();
    // Without it the verb itself reports that the image tools are missing.
    if (!program) return {};
    return [program = *program, argv](const tintwell::cli::ApplyRequest&, tintwell::cli::CommandContext&) {
        std::cout.flush();
        std::cerr.flush();
        execv(program.c_str(), argv);
        throw tintwell::cli::CommandFailure(
            program.string() + ": could not be started: " + std::generic_category().message(errno));
    };
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const bool applying = argc > 1 && std::string_view(argv[1]) == "apply";
    return tintwell::cli::runTintwell(argc, argv, std::cin, std::cout, std::cerr,
                                      applying ? imageProgramRunner(argv) : tintwell::cli::ApplyRunner{});
}
