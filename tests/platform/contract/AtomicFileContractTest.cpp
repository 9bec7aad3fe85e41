/*
 * Replaces a file twice under a bare relative name, and checks that the last content stays and
 * nothing else is left in the folder.
 */
#include "AtomicFile.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Log.txt is named relative to the current folder, and every entry replaces
// the whole file.
TEST(AtomicFileContract, AFileNamedRelativeToTheCurrentFolderIsReplacedInPlace) {
    TestFolder temp;
    const fs::path before = fs::current_path();
    fs::current_path(temp.work());
    std::error_code first;
    std::error_code second;
    const bool created = platform::ReplaceFileAtomically("Log.txt", "first\r\n", &first);
    const bool replaced = platform::ReplaceFileAtomically("Log.txt", "second\r\n", &second);
    // Restored before the checks and before the temporary folder is removed, so the process does
    // not stay in a deleted folder.
    fs::current_path(before);

    EXPECT_TRUE(created) << first.message();
    EXPECT_TRUE(replaced) << second.message();
    EXPECT_EQ(ReadBytes(temp.work() / "Log.txt"), "second\r\n");
    EXPECT_EQ(temp.WorkEntries(), 1u) << "no temporary file left beside it";
}

} // namespace
