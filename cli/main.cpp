#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string_view>

#include "cli/Tintwell.h"

namespace {

// `tintwell apply` runs in the tintwell-apply program, which carries the image
// library; every other verb stays in this small one. The program is looked for
// only beside this one (or in its libexec folder after installing), never on
// the search path.
void runImageProgram(char** argv) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return;
    const fs::path folder = self.parent_path();
    for (const fs::path& candidate :
         {folder / "tintwell-apply", folder / "../libexec/tintwell/tintwell-apply"})
        if (access(candidate.c_str(), X_OK) == 0) execv(candidate.c_str(), argv);
    // Not found, or it could not start: the verb itself reports that the image
    // tools are missing, after checking the arguments.
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "apply") runImageProgram(argv);
    std::ios::sync_with_stdio(false);
    return tintwell::cli::runTintwell(argc, argv, std::cin, std::cout, std::cerr);
}
