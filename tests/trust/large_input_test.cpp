// Large dataset files are read on several threads, split at taxon records. Whatever
// the split points meet (CR LF and CR line ends, a '>' inside a token, a CR that joins
// a name to the sequence before it, tokens before the first name, a Ctrl-Z), the
// result must be the dataset that one thread reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "input/dataset.h"
#include "support/files.h"

namespace trevask::testing {
namespace {

// About `bytes` of records in which something awkward stands every few hundred bytes.
std::string awkwardDataset(std::size_t bytes, bool ctrlZNearTheEnd) {
    static constexpr char Letters[] = "ACGT-?nNACGTACGT";
    std::uint64_t state = 12345;
    const auto next = [&state] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    std::string text = "title words before the first name\r\n";
    text.reserve(bytes + 4096);
    bool cut = false;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += ">t" + std::to_string(i) + (i % 7 == 0 ? "xxx" : "") + (i % 11 == 0 ? ">in" : "");
        text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : " \t";
        for (int line = 0; line < 12; ++line) {
            const std::size_t at = text.size();
            text.resize(at + 70);
            for (std::size_t k = 0; k < 70; ++k) text[at + k] = Letters[next() % 16];
            text += line == 5 && i % 5 == 0 ? "\r" : line % 4 == 3 ? " >" : "\r\n";  // " >" opens a name token
        }
        if (i % 13 == 0) text += "AC\r";  // joins the next name token to this sequence
        if (ctrlZNearTheEnd && !cut && text.size() > bytes * 9 / 10) {
            text += '\x1A';
            cut = true;
        }
    }
    return text;
}

void expectSameDataset(const Dataset& a, const Dataset& b) {
    EXPECT_EQ(a.taxonCount, b.taxonCount);
    EXPECT_EQ(a.length, b.length);
    ASSERT_EQ(a.names.size(), b.names.size());
    for (std::size_t i = 0; i < a.names.size(); ++i) {
        ASSERT_EQ(a.names[i], b.names[i]) << "taxon " << i;
        ASSERT_EQ(a.sequences[i], b.sequences[i]) << "taxon " << i << " (" << a.names[i] << ")";
    }
}

TEST(LargeInput, ThreadsReadTheSameDatasetAsOne) {
    for (const bool ctrlZ : {false, true}) {
        SCOPED_TRACE(ctrlZ ? "with a Ctrl-Z near the end" : "without a Ctrl-Z");
        TempDir dir;
        const std::string bytes = awkwardDataset(17u << 20, ctrlZ);
        const std::string path = dir.write("large.fas", bytes);
        const Dataset inMemory = parseDataset(bytes, path);
        ASSERT_GT(inMemory.taxonCount, 1000);
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const auto read = readDataset(path, threads);
            ASSERT_TRUE(read.ok());
            expectSameDataset(*read, inMemory);
        }
    }
}

}  // namespace
}  // namespace trevask::testing
