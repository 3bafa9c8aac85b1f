// Reading the command line of the generator and the benchmark.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>

namespace trevask::gen {

// Parses the command line into the options of `app`. Returns the exit status when the
// program should stop here (0 after --help, 2 after a usage error, both printed), or
// nothing when it should go on.
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
}

}  // namespace trevask::gen
