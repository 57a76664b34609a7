// The record of failed writes a program reads at its end: a path that failed is listed once, with the
// words of its latest failure, in the order the paths first failed; a later write of it that worked
// takes it off, and failing again puts it back at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs/FailedWrites.h"

namespace plat {
namespace {

TEST(FailedWrites, EachPathIsListedOnceUntilAWriteOfItWorks) {
    ASSERT_TRUE(FailedWrites().empty());
    NoteWriteDone("a.wld");  // nothing to take back
    NoteWriteFailed("a.wld", "the save of a.wld");
    NoteWriteFailed("b.txt", "the export to b.txt");
    NoteWriteFailed("a.wld", "the save of a.wld, again");
    EXPECT_EQ(FailedWrites(), (std::vector<std::string>{"the save of a.wld, again", "the export to b.txt"}));
    NoteWriteDone("a.wld");
    EXPECT_EQ(FailedWrites(), (std::vector<std::string>{"the export to b.txt"}));
    NoteWriteFailed("a.wld", "the save of a.wld");
    EXPECT_EQ(FailedWrites(), (std::vector<std::string>{"the export to b.txt", "the save of a.wld"}));
    NoteWriteDone("b.txt");
    NoteWriteDone("a.wld");
    EXPECT_TRUE(FailedWrites().empty());
}

}  // namespace
}  // namespace plat
