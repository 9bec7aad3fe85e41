/*
 * Checks that holding a file keeps others from removing it or taking it over. A hold begins by
 * creating a new file or by adopting an existing one, and ends with the object, which leaves the
 * file behind. Removal is a separate call that succeeds only on a file nobody holds. All the tests
 * use one path in a temporary folder, with both sides in the same process.
 */
#include "HeldFile.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace {

class HeldFileTest : public testing::Test {
protected:
    TestFolder temp;
    fs::path part = temp.work() / ".kelo_ERP.Zip.0123abcd.part";
};

// A download's part file stays while its download runs; once the download
// is gone (killed), anyone may remove it.
TEST_F(HeldFileTest, IsRemovableOnlyOnceNobodyHoldsIt) {
    // An optional lets the test end the hold half way through while the path and the file live on.
    std::optional<platform::HeldFile> held(std::in_place, part);
    WriteBytes(part, "partial");
    EXPECT_FALSE(platform::RemoveUnlessHeld(part));
    EXPECT_TRUE(fs::exists(part));

    held.reset();
    EXPECT_TRUE(fs::exists(part)) << "letting go leaves the file";
    EXPECT_TRUE(platform::RemoveUnlessHeld(part));
    EXPECT_FALSE(fs::exists(part));
    // False covers both a held file and a missing one, so it does not tell whether the file
    // exists.
    EXPECT_FALSE(platform::RemoveUnlessHeld(part)) << "nothing there";
}

TEST_F(HeldFileTest, ANameThatIsTakenIsRefused) {
    WriteBytes(part, "someone else's");
    try {
        platform::HeldFile held(part);
        ADD_FAILURE() << "took over an existing file";
    } catch (const fs::filesystem_error& e) {
        // Compared with a portable condition, so the test does not depend on the platform's own
        // error number.
        EXPECT_EQ(e.code(), std::errc::file_exists) << e.what();
    }
    EXPECT_EQ(ReadBytes(part), "someone else's");
}

TEST_F(HeldFileTest, RenamedIntoPlaceReplacingTheOldFile) {
    const fs::path target = temp.work() / "kelo_ERP.Zip";
    WriteBytes(target, "old");
    platform::HeldFile held(part);
    WriteBytes(part, "new");
    // A false result means the rename succeeded, as the contents below confirm. The file is
    // renamed while still held.
    EXPECT_FALSE(held.RenameTo(target));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_FALSE(fs::exists(part));
}

// A part file that a download kept for a later one is taken over whole,
// and then held, unless another download holds it already.
TEST_F(HeldFileTest, AKeptFileIsTakenOverOnlyWhenNobodyHoldsIt) {
    std::optional<platform::HeldFile> first(std::in_place, part);
    WriteBytes(part, "partial");
    try {
        platform::HeldFile second(part, platform::HeldFile::Existing{});
        ADD_FAILURE() << "took over a file another holds";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::device_or_resource_busy) << e.what();
    }
    first.reset();
    {
        // The inner block ends the adopted hold, so that the removal after it can succeed.
        platform::HeldFile adopted(part, platform::HeldFile::Existing{});
        EXPECT_EQ(ReadBytes(part), "partial");
        EXPECT_FALSE(platform::RemoveUnlessHeld(part));
    }
    EXPECT_TRUE(platform::RemoveUnlessHeld(part));
    // The file was just removed, and adopting requires one: it is not created in its place.
    EXPECT_THROW(platform::HeldFile(part, platform::HeldFile::Existing{}), fs::filesystem_error);
}

TEST_F(HeldFileTest, FoldersAreNeverRemoved) {
    fs::create_directories(part);
    EXPECT_FALSE(platform::RemoveUnlessHeld(part));
    EXPECT_TRUE(fs::is_directory(part));
}

} // namespace
