// Running trevask-cli as a user does, from a folder, with its output streams caught.
// The including test defines TREVASK_CLI, the program's path.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"

namespace trevask::testing {

struct CliResult {
    int exitCode;
    std::string out, err;
};

inline std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs trevask-cli with `args` (and `env` assignments before it) in `dir`.
inline CliResult cli(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& env = "SOURCE_DATE_EPOCH=1267434307") {
    std::string command = "cd " + quoted(dir.path().string()) + " && env " + env + " " + quoted(TREVASK_CLI);
    for (const auto& a : args) command += " " + quoted(a);
    command += " >" + quoted(dir.file(".stdout")) + " 2>" + quoted(dir.file(".stderr")) + " </dev/null";
    const int status = std::system(command.c_str());
    CliResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir.file(".stdout")), readFile(dir.file(".stderr"))};
    std::remove(dir.file(".stdout").c_str());
    std::remove(dir.file(".stderr").c_str());
    return r;
}

}  // namespace trevask::testing
