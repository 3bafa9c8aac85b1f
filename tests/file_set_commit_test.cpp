// Putting the files of one run in place together: all of them or none, undone from the
// kept old files, and the hidden files of runs that were killed removed by the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_set_commit.h"
#include "platform/hidden_files.h"
#include "platform/output_target.h"
#include "support/files.h"

namespace trevask {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

std::set<std::string> namesIn(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    return names;
}

// A readied target that holds `text` for `path`.
std::unique_ptr<OutputTarget> readied(const std::string& path, const std::string& text) {
    auto located = OutputTarget::locate(path, OutputTarget::Way::Replace);
    EXPECT_TRUE(located.ok());
    EXPECT_TRUE(located.value()->open().ok());
    located.value()->sink().write(text);
    EXPECT_TRUE(located.value()->prepareCommit(true).ok());
    return std::move(located.value());
}

// Three files, one of them missing before; the third name turns into a folder while
// the run works, so that its rename fails after the first two were done.
TEST(FileSetCommit, AFailedRenameUndoesTheOnesBeforeIt) {
    TempDir dir;
    const std::string a = dir.write("run.mb.nex", "old a\n"), b = dir.file("run.phy"), c = dir.write("run.nex", "old c\n");
    const std::set<std::string> before = namesIn(dir);
    {
        auto ta = readied(a, "new a\n"), tb = readied(b, "new b\n"), tc = readied(c, "new c\n");
        ASSERT_EQ(::unlink(c.c_str()), 0);
        ASSERT_EQ(::mkdir(c.c_str(), 0755), 0);
        FileSetCommit commit;
        for (OutputTarget* t : {ta.get(), tb.get(), tc.get()}) commit.add(*t);
        const Status committed = commit.commit();
        ASSERT_FALSE(committed.ok());
        EXPECT_EQ(commit.failed(), tc.get());
        EXPECT_EQ(readFile(a), "old a\n");
        EXPECT_FALSE(fileExists(b)) << "a file that was not there before is taken away again";
    }
    EXPECT_EQ(namesIn(dir), before) << "no hidden file is left";
}

TEST(FileSetCommit, AllFilesTakeTheirNamesAndTheKeptOnesGo) {
    TempDir dir;
    const std::string a = dir.write("run.mb.nex", "old a\n"), b = dir.file("run.phy");
    const std::string linked = dir.file("other-name");
    ASSERT_EQ(::link(a.c_str(), linked.c_str()), 0);
    {
        auto ta = readied(a, "new a\n"), tb = readied(b, "new b\n");
        FileSetCommit commit;
        commit.add(*ta);
        commit.add(*tb);
        ASSERT_TRUE(commit.commit().ok());
    }
    EXPECT_EQ(readFile(a), "new a\n");
    EXPECT_EQ(readFile(b), "new b\n");
    EXPECT_EQ(readFile(linked), "old a\n") << "another name of the old file still leads to it";
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"run.mb.nex", "run.phy", "other-name"}));
}

// A file of the run's set that this run does not write is removed with the others,
// and put back when the commit fails.
TEST(FileSetCommit, AFileToRemoveGoesWithTheOthersAndComesBackOnFailure) {
    TempDir dir;
    const std::string bin = dir.write("run.bin.phy", "old bin\n"), out = dir.write("run.nex", "old\n");
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "a failed commit" : "a commit");
        auto tbin = readied(bin, "");
        tbin->removeOnCommit();
        auto tout = readied(out, "new\n");
        if (fail) {
            ASSERT_EQ(::unlink(out.c_str()), 0);
            ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        }
        FileSetCommit commit;
        commit.add(*tbin);
        commit.add(*tout);
        EXPECT_EQ(commit.commit().ok(), !fail);
        if (fail) {
            EXPECT_EQ(readFile(bin), "old bin\n");
            ASSERT_EQ(::rmdir(out.c_str()), 0);
            testing::writeFile(out, "old\n");
        } else {
            EXPECT_FALSE(fileExists(bin));
            EXPECT_EQ(readFile(out), "new\n");
        }
    }
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"run.nex"}));
}

// The name of a hidden file records its run's process; a later run removes the files
// of processes that are gone, and only those.
TEST(HiddenFiles, ARunRemovesOnlyTheLeftFilesOfRunsThatAreGone) {
    TempDir dir;
    const std::string own = hiddenFilePattern(dir.path().string(), "out.nex");
    const std::string mark = own.substr(own.find(".trevask-"));
    const std::string space = mark.substr(9, mark.find('-', 9) - 9);
    const std::string gone = ".out.nex.trevask-" + space + "-999999999-12.abc123";  // no such process id
    const std::string stale = ".out.nex.trevask-" + space + "-1-3.abc123";  // init, but with another start time
    const std::string ownName = fs::path(own).filename().string();
    const std::string running = ownName.substr(0, ownName.size() - 6) + "xyz789";
    const std::vector<std::string> kept = {
        running,                                           // this process
        ".out.nex.trevask-1-999999999-12.abc123",          // another namespace: cannot be told
        ".out.nex.trevask-" + space + "-999999999-12.abc12",  // not a name of ours
        ".notes.txt", "out.nex"};
    for (const std::string& name : kept) dir.write(fs::path(name).filename().string(), "x");
    dir.write(gone, "x");
    dir.write(stale, "x");
    fs::create_directory(dir.path() / (".dir.trevask-" + space + "-999999999-12.abc123"));
    removeLeftHiddenFiles(dir.path().string());
    std::set<std::string> expected;
    for (const std::string& name : kept) expected.insert(fs::path(name).filename().string());
    expected.insert(".dir.trevask-" + space + "-999999999-12.abc123");  // a folder is never removed
    EXPECT_EQ(namesIn(dir), expected);
}

TEST(HiddenFiles, ANameKeepsWithinTheFoldersLimit) {
    TempDir dir;
    const std::string pattern = hiddenFilePattern(dir.path().string(), std::string(255, 'n'));
    EXPECT_LE(fs::path(pattern).filename().string().size(), 255u);
    EXPECT_TRUE(pattern.ends_with(".XXXXXX"));
}

}  // namespace
}  // namespace trevask
