// Runs the tintwell command line in-process and captures what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Tintwell.h"

namespace tintwell::testing {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// `applyRunner` does the work of `apply`, for test programs linked with the
// picture code.
inline CliResult runCli(std::vector<std::string> args, const std::string& input = {},
                        cli::ApplyRunner applyRunner = {}) {
    args.insert(args.begin(), "tintwell");
    std::vector<const char*> argv;
    for (const auto& arg : args)
        argv.push_back(arg.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status =
        cli::runTintwell(static_cast<int>(argv.size()), argv.data(), in, out, err, std::move(applyRunner));
    return {status, out.str(), err.str()};
}

// Runs the built `tintwell` program (or `program`) through the shell; `out`
// holds what it printed on standard output and standard error together.
inline CliResult runProgram(const std::vector<std::string>& args,
                            const std::string& program = TINTWELL_CLI_PATH) {
    std::string command = "'" + program + "'";
    for (const auto& arg : args) {
        command += " '";
        for (char c : arg)
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "", "popen failed"};
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, ""};
}

} // namespace tintwell::testing
