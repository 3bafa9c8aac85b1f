// The stamp that tells the files of one run from those of another. Files written side
// by side are put in place one rename after the other, so a run killed among those
// renames leaves some files of each run; PHYLIP files, partition files and tables can
// hold no mark of their own. So the run writes one more file, STEM.files, that lists
// every other file of the run with its size and a hash of its bytes, and puts it in
// place last: a file that does not match its line, or a list that does not match
// the files, shows a mixture, which the next run replaces whole. The same run gives
// the same list, so a run stays reproducible; no written format changes.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file_digest.h"
#include "platform/file_set_commit.h"

namespace trevask {

// Writes and readies the list of `commit` (when it has one) from the digests of the
// files it puts in place; on failure `failed` is the file.
Status stampRun(const FileSetCommit& commit, unsigned threads, const OutputTarget*& failed);

// The list of the files named `names` (their file names, without a folder) with
// these digests, one line each after a header: "HASH  SIZE  NAME".
std::string runFileList(const std::vector<std::string>& names, const std::vector<FileDigest>& digests);

}  // namespace trevask
