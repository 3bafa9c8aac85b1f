// The coding run done in memory, step by step as the run does it, for the fuzz
// targets: the input holds one or more datasets separated by Ctrl-Z (where the reader
// stops anyway) and its last byte picks the settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "nexus/nexus_file.h"
#include "platform/text_sink.h"

namespace trevask::fuzz {

// The settings that the last byte of an input picks: symbols, gap coding, outgroup.
RunSettings settingsFor(unsigned char selector);

// The datasets of an input, at most six.
std::vector<std::string_view> splitDatasets(std::string_view input);

// Why the run stops before the assembly, if it does.
enum class Stop { None, Outgroup, TaxaVary, UnequalLengths };

struct FirstPass {
    StringSink blocks;  // the blocks of the datasets coded before any stop
    NexusSummary summary;
    std::vector<std::int64_t> lengths, gapCounts;
    Stop stop = Stop::None;
};

// Reads, checks, scans and writes the datasets (named by `paths`) in order until one
// makes the run stop. Every dataset and scan passes the checks of checks.h.
FirstPass codeAll(const std::vector<std::string_view>& datasets, const std::vector<std::string>& paths,
                  const RunSettings& settings);

// The NEXUS file of the datasets coded, with the time left at zero.
std::string assemble(FirstPass& pass, const RunSettings& settings);

// What the file must say about the datasets, computed from their counts alone.
void checkFile(const std::string& file, const FirstPass& pass, const RunSettings& settings);

}  // namespace trevask::fuzz
