// The output target's way of replacing a file: nothing of the new file shows before
// commit(), and a name the folder cannot hold is refused before anything is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/output_target.h"
#include "support/files.h"

namespace trevask {
namespace {

using testing::readFile;
using testing::TempDir;

std::size_t entries(const TempDir& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

std::unique_ptr<OutputTarget> opened(const std::string& path) {
    auto located = OutputTarget::locate(path, OutputTarget::Way::Replace);
    EXPECT_TRUE(located.ok());
    EXPECT_TRUE(located.value()->open().ok());
    return std::move(located.value());
}

// A run that writes several files readies them all before it renames any: a readied
// file that is never committed leaves the old one and nothing else.
TEST(OutputTarget, AReadiedFileReplacesNothingUntilCommitted) {
    TempDir dir;
    const std::string out = dir.write("out.phy", "before\n");
    {
        auto target = opened(out);
        target->sink().write("after\n");
        ASSERT_TRUE(target->prepareCommit(true).ok());
        EXPECT_EQ(readFile(out), "before\n");
        EXPECT_EQ(entries(dir), 2u) << "the readied file has a hidden name beside the output";
    }
    EXPECT_EQ(readFile(out), "before\n");
    EXPECT_EQ(entries(dir), 1u);
    auto target = opened(out);
    target->sink().write("after\n");
    ASSERT_TRUE(target->prepareCommit(true).ok());
    ASSERT_TRUE(target->commitAsWritten().ok());
    EXPECT_EQ(readFile(out), "after\n");
    EXPECT_EQ(entries(dir), 1u);
}

// A file without a name takes any name until it is renamed at the end: a name that the
// folder cannot hold must be refused before anything is written, not at that rename.
TEST(OutputTarget, ANameTheFolderCannotHoldIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string longest = dir.file(std::string(255, 'n'));
    EXPECT_TRUE(opened(longest)->prepareCommit(true).ok());
    auto located = OutputTarget::locate(longest + "x", OutputTarget::Way::Replace);
    const Status refused = located.ok() ? located.value()->open() : Status(located.error());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ENAMETOOLONG);
}

}  // namespace
}  // namespace trevask
