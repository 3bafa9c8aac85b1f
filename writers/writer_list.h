// The files of one run as a list of writers, made from the run's choices. This is the
// one place that knows which programs are written for, under which names, and the rule
// that a run never replaces a file that holds a dataset of the user's.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gaps/coding_writer.h"
#include "nexus/nexus_file.h"
#include "platform/error.h"
#include "platform/output_target.h"
#include "writers/also_write.h"
#include "gaps/coding.h"

namespace trevask {

// The words that name the files a run may be asked to write beside its output, as a
// list for the user.
inline constexpr const char* AlsoWords = "mrbayes, raxml-ng, iqtree, table, map, all";

// Adds the files that `words` name (each of AlsoWords) to `also`; the first word that is
// none of them, when there is one.
std::optional<std::string> chooseAlso(const std::vector<std::string>& words, AlsoWrite& also);

struct WriterChoices {
    std::string output;  // the PAUP file
    OutputTarget::Way way = OutputTarget::Way::Replace;
    PaupOptions paup;
    std::function<std::tm()> clock;  // the header time: every file asks it, so it must give one time
    std::vector<std::string> datasets;  // as listed
    std::string partitionFile;           // empty for none
    AlsoWrite also;
    unsigned threads = 0;
    bool keepMap = false;  // build the picture of the gaps (GapMapBuilder) even when it is not written
    GapClasses classes;    // what the picture counts as gaps and missing data
};

using WriterList = std::vector<std::unique_ptr<CodingWriter>>;

// The PAUP file first, then the picture of the gaps when it is written or kept, then the
// files for other programs that `also` asks for. Refused
// here, before any file is created: an output that cannot be looked up, files for
// other programs beside a device or pipe, an IQ-TREE name that its partition file
// cannot hold, two names of the run that lead to one file, and every file that the run
// may not replace (fileProblem).
Result<WriterList, OpenFailure> makeWriters(const WriterChoices& choices);

// Why the run may not replace `path` (the output when `output`): it is one of the listed
// datasets or the partition file, or it holds a dataset of the user's. The run's own
// earlier files are replaced: a NEXUS file that bears this program's mark, and a PHYLIP
// file that an earlier run wrote beside the file it wrote with it.
std::optional<WriteProblem> fileProblem(const std::string& path, bool output, const WriterChoices& choices);

}  // namespace trevask
