// What the files for MrBayes, RAxML-NG and IQ-TREE can hold: the names they are given
// for the taxa, the DNA symbols all of them read, and the IQ-TREE file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevask {

// The name as written for those programs: every byte outside A-Z a-z 0-9 _ . becomes
// '_', since each of them stops a name at some other character.
std::string portableName(std::string_view name);

// The written names and the width of the row labels (longest name + 3).
struct PortableNames {
    std::vector<std::string> names;
    std::size_t labelWidth = 0;
    std::vector<std::string> renames;  // one line per renamed taxon, "OLD -> NEW"
};

// A row label: the written name of `taxon` padded with blanks to the label width.
std::string rowLabel(const PortableNames& names, std::size_t taxon);

// What keeps a run's files for other programs from being written; the run words it.
struct WriteProblem {
    enum class Kind {
        EmptyName,      // taxon `taxon` of `path` has no name
        NamesAlike,     // taxa `other` and `taxon` of `path` are written alike (letter case aside); `taxon` as `written`
        NameTooLong,    // taxon `taxon` of `path` is written as `written`, too long for MrBayes
        RefusedDna,     // taxon `taxon` of `path` holds `byte` in `column`
        NoCharacters,   // `path` holds no taxa or no columns
        IqtreeName,     // the IQ-TREE file name `path` holds `byte`
        IsDataset,      // the file `path` is one of the listed datasets
        IsPartitionFile,  // the file `path` is the run's partition file
        StreamedFile,   // the file `path` is a device or pipe
        SameFile,       // the file `path` leads to the same file as `written`, another file of the run
    } kind;
    std::string path;
    std::size_t taxon = 0;   // 0-based
    std::size_t other = 0;   // 0-based
    std::size_t column = 0;  // 0-based
    char byte = 0;
    std::string written;
};

// The longest written name MrBayes 3.2 reads.
inline constexpr std::size_t MrBayesNameLimit = 99;

// Renames the taxa of `datasetPath` into `out`, or says why they cannot be written: an
// empty name, two taxa written alike (letter case aside) and, when `forMrBayes`, a name over the limit.
std::optional<WriteProblem> makePortableNames(const std::vector<std::string>& names, const std::string& datasetPath,
                                           bool forMrBayes, PortableNames& out);

// Whether all three programs read `c` as a DNA character: A C G T U R Y K M S W B D H V N
// in either case, '?' and '-'.
bool isPortableDna(char c);

// The first character of the sequences that some program refuses; nullopt when all are read.
std::optional<WriteProblem> dnaProblem(const std::string& datasetPath, const std::vector<std::string>& sequences,
                                        unsigned threads);

// Whether IQ-TREE's partition file cannot name files called `base` + ".dna.phy": it
// holds ':', ';' or ','.
std::optional<WriteProblem> iqtreeBaseProblem(const std::string& base);

}  // namespace trevask
