// Fuzz target: the dataset reader on arbitrary bytes, against its plain reference,
// fed in pieces and split among threads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/checks.h"
#include "input/dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const trevask::Dataset dataset = trevask::parseDataset(bytes, "fuzz.fas");
    trevask::fuzz::checkDataset(dataset, bytes);
    trevask::fuzz::checkParallelParse(dataset, bytes);
    return 0;
}
