// The coding run done in memory with the run's own coder and PAUP writer, for the fuzz
// targets: the input holds one or more datasets separated by Ctrl-Z (where the reader
// stops anyway) and its last byte picks the settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/refusal.h"
#include "core/settings.h"
#include "gaps/coded_run.h"
#include "platform/text_sink.h"

namespace trevask::fuzz {

// The settings that the last byte of an input picks: symbols, gap coding, outgroup.
RunSettings settingsFor(unsigned char selector);

// The datasets of an input, at most six.
std::vector<std::string_view> splitDatasets(std::string_view input);

struct FirstPass {
    StringSink blocks;  // the blocks of the datasets coded before any refusal
    CodedRun run;
    std::optional<Refusal> refusal;  // why the run stops before the assembly, if it does
};

// Parses the datasets (named by `paths`) and codes them in order with the run's coder
// until one is refused. Every dataset, and every scan, also of a refused dataset,
// passes the checks of checks.h.
FirstPass codeAll(const std::vector<std::string_view>& datasets, const std::vector<std::string>& paths,
                  const RunSettings& settings);

// The NEXUS file of the datasets coded, with the time left at zero.
std::string assemble(const FirstPass& pass, const RunSettings& settings);

// What the file must say about the datasets, computed from their counts alone.
void checkFile(const std::string& file, const FirstPass& pass, const RunSettings& settings);

}  // namespace trevask::fuzz
