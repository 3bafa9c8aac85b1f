/*
 * Builds the list that ties the files of one run together. stampRun collects a digest and a bare
 * file name from each target that places a finished file, and runFileList turns the two lists,
 * matched by index, into text. The digests describe finished files, so stampRun has to come after
 * the other files are written.
 */
#include "writers/run_stamp.h"

#include <cstdio>
#include <filesystem>

namespace trevask {
namespace {

std::string hex(std::uint64_t value) {
    // Sixteen digits and the closing null; leading zeros keep every hash the same width.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A file name as one line of the list: no line break or other control byte, and no
// '>' that a later run would take for a taxon name of a dataset.
std::string listedName(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '>') c = '?';
    return name;
}

}  // namespace

std::string runFileList(const std::vector<std::string>& names, const std::vector<FileDigest>& digests) {
    std::string lines;
    for (std::size_t i = 0; i < names.size(); ++i)
        lines += hex(digests[i].hash) + "  " + std::to_string(digests[i].size) + "  " + listedName(names[i]) + "\n";
    // The "run" line is the hash of the lines below it, so it changes when any listed name, size
    // or hash does.
    return "Files written together by one run of Trevask, each with a 64-bit hash of its bytes and its size.\n"
           "A file that differs from its line is of another run: run Trevask again to write them all anew.\n"
           "run " + hex(hashBytes(lines)) + "\n" + lines;
}

Status stampRun(const FileSetCommit& commit, unsigned threads, const OutputTarget*& failed) {
    OutputTarget* const list = commit.list();
    if (list == nullptr) return {};
    std::vector<std::string> names;
    std::vector<FileDigest> digests;
    for (OutputTarget* target : commit.targets()) {
        if (!target->placesFinishedFile()) continue;
        const Result<FileDigest> digest = target->finishedDigest(threads);
        if (!digest) {
            // Names the target at fault for the caller; on success `failed` is left untouched.
            failed = target;
            return digest.error();
        }
        names.push_back(std::filesystem::path(target->path()).filename().string());
        digests.push_back(digest.value());
    }
    list->sink().write(runFileList(names, digests));
    if (Status ready = list->prepareCommit(true); !ready) {
        failed = list;
        return ready;
    }
    return {};
}

}  // namespace trevask
