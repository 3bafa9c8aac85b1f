// Helpers for the bad-input tests: a picture of a folder taken before and after a
// run, child processes (optionally as an unprivileged user), and the few facts of
// a NEXUS file that the tests compare.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trevask::testing {

// What a run must not change about one folder entry (symlinks are not followed).
struct EntryState {
    std::string type;  // "file", "dir", "link", "other"
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;
    std::size_t hash = 0;  // of the bytes of a regular file, of the target of a link
    bool operator==(const EntryState&) const = default;
};

// Every entry below `root`, by path relative to it.
using FolderSnapshot = std::map<std::string, EntryState>;
FolderSnapshot snapshotFolder(const std::string& root);

// The entries that were added, removed or changed between two snapshots, one per
// line, so that a failed expectation shows them.
std::string describeChanges(const FolderSnapshot& before, const FolderSnapshot& after);

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string standardError;
};

// Runs `program` with `arguments` (no shell), SOURCE_DATE_EPOCH fixed unless
// `environment` ("NAME=value" entries) says otherwise, stdout discarded and no
// descriptor open above 2.
// With `asUser`, the child takes that uid and gid first.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::optional<uid_t> asUser = std::nullopt,
                         const std::vector<std::string>& environment = {});

// Starts `program` with `arguments` in the background, its output discarded, and
// returns its process id; waitForProgram() gives its raw wait status.
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments);
int waitForProgram(pid_t child);

// Runs `body` in a forked child that has taken `user`'s uid and gid; returns what the
// child wrote to its pipe. Throws when the child could not drop its privileges.
std::string runAsUser(uid_t user, const std::function<std::string()>& body);

// The uid that write permissions stop, or nullopt when none can be had: the current
// user when it is not root, else "nobody" (root passes every permission check).
std::optional<uid_t> userStoppedByPermissions();

// NTAX and NCHAR of a NEXUS file written by the program, -1 where missing.
struct NexusCounts {
    std::int64_t taxa = -1;
    std::int64_t characters = -1;
};
NexusCounts nexusCounts(const std::string& text);

// The text between "MATRIX\n" and the "\n;\nEND;" that closes it.
std::string matrixOf(const std::string& nexusText);

}  // namespace trevask::testing
