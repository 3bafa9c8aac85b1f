// Files as the run uses them: shifting a file's bytes in place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/file_io.h"
#include "support/files.h"

namespace trevask {
namespace {

// Moving a range of a file in place, forward and back, by less and by more than the
// range, across the block size that the move goes through.
TEST(MoveWithin, ShiftsBytesInPlaceWhateverTheOverlap) {
    struct Case {
        std::size_t from, to, length;
    };
    constexpr std::size_t Mega = std::size_t{1} << 20;
    const Case cases[] = {{10, 3, 40},  {3, 10, 40},         {0, 100, 20},        {100, 0, 20},
                          {7, 7, 30},   {5, 9, 3 * Mega + 1}, {9, 5, 3 * Mega + 1}, {1, Mega + 3, 2 * Mega}};
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", " + std::to_string(c.length));
        std::string bytes(std::max(c.from, c.to) + c.length + 11, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        const std::string path = dir.write("file", bytes);
        const FileDescriptor file(::open(path.c_str(), O_RDWR));
        ASSERT_TRUE(moveWithin(file.get(), c.from, c.to, c.length).ok());
        std::string expected = bytes;
        expected.replace(c.to, c.length, bytes.substr(c.from, c.length));
        EXPECT_TRUE(testing::readFile(path) == expected);
    }
}

TEST(MoveWithin, AFileShorterThanTheRangeIsAFailure) {
    testing::TempDir dir;
    const std::string path = dir.write("file", "abcdef");
    const FileDescriptor file(::open(path.c_str(), O_RDWR));
    const Status moved = moveWithin(file.get(), 2, 0, 10);
    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, ENODATA);
}

}  // namespace
}  // namespace trevask
