// Deterministic generator of realistic aligned DNA datasets in the FASTA-like input
// format: taxa related by a random tree share insertions and deletions of varied
// lengths (nested and overlapping ones too), with missing data, ambiguity symbols and
// ragged ends. The same configuration gives the same bytes on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trevask::gen {

// How the gaps of a dataset come about.
enum class Layout {
    Evolved,     // indels on the branches of a random tree (the realistic default)
    DenseGaps,   // every taxon on its own: a short gap after every few bases
    OneLongGap,  // the first taxon a single gap over all inner columns, the others none
};

struct GeneratorConfig {
    std::int32_t taxa = 50;
    std::int64_t columns = 2000;
    std::uint64_t seed = 1;
    std::int32_t datasets = 1;      // all with the same taxa in the same order
    std::int32_t lineWidth = 60;    // sequence characters per line; 0 writes one line
    std::int32_t indelsPerKilo = 12;  // indel events per 1000 columns
    std::int32_t missingLevel = 1;  // 0: no '?', 'n', 'N' at all; higher: more of them
    bool crlf = false;              // CR LF line ends instead of LF
    bool longIndels = true;         // now and then a long indel (12 to 400 columns)
    Layout layout = Layout::Evolved;
};

// Receives the text of a dataset in large blocks, in order.
using BlockSink = std::function<void(std::string_view)>;

class Generator {
public:
    explicit Generator(GeneratorConfig config);

    const GeneratorConfig& config() const { return config_; }
    const std::vector<std::string>& names() const { return names_; }

    // The aligned sequences of dataset k (0-based), in taxon order.
    std::vector<std::string> sequences(std::int32_t k) const;
    // The file text of dataset k, handed out in blocks of about `blockSize` bytes.
    void write(std::int32_t k, const BlockSink& sink, std::size_t blockSize = 4u << 20) const;
    std::string text(std::int32_t k) const;

private:
    GeneratorConfig config_;
    std::vector<std::string> names_;
};

// Writes every dataset as DIR/STEM_<k+1>.fas and returns the paths in dataset order.
// Throws std::runtime_error with the system's reason when a file cannot be written.
std::vector<std::string> writeDatasetFiles(const Generator& generator, const std::string& dir,
                                           const std::string& stem = "dataset");

}  // namespace trevask::gen
