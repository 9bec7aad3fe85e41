/*
 * Checks how writing into an existing folder treats symbolic links already there. A link in the
 * middle of an entry's path is followed, so the file lands in the linked folder; a link at the
 * entry's own place is replaced. Entries pass through the writer into the stage, and the results
 * are looked at after the commit.
 */
#include "FolderWriter.h"
#include "InstallJournal.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(FolderWriterLinks, ALinkOnTheWayIsFollowedALinkAtTheEntrysPlaceIsReplaced) {
    TestFolder temp;
    const fs::path dest = temp.work() / "dest";
    const fs::path elsewhere = temp.work() / "otherdisk" / "Modules";
    fs::create_directories(dest);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, dest / "Modules");
    WriteBytes(temp.work() / "secret.ini", "outside");
    // Both links lead to secret.ini, so a write that followed either of them would show in the
    // last check.
    fs::create_symlink(temp.work() / "secret.ini", dest / "kelo_Update.ini");
    fs::create_symlink(temp.work() / "secret.ini", dest / "Current");
    {
        // Declared before the stage that is built on it, so it is destroyed after it.
        platform::InstallJournal journal;
        platform::FolderStage stage(dest.string(), journal);
        platform::FolderWriter writer(stage);
        writer.BeginFile("Modules/Grid.OCX", 0644);
        writer.Write("grid", 4, 0);
        writer.FinishFile(4, {});
        writer.BeginFile("kelo_Update.ini", 0644);
        writer.Write("inside", 6, 0);
        writer.FinishFile(6, {});
        writer.MakeLink("Current", "Modules", {});
        writer.Close();
        stage.Commit();
        journal.Finish();
    }
    EXPECT_EQ(ReadBytes(elsewhere / "Grid.OCX"), "grid");
    EXPECT_TRUE(fs::is_symlink(dest / "Modules"));
    EXPECT_FALSE(fs::is_symlink(dest / "kelo_Update.ini"));
    EXPECT_EQ(ReadBytes(dest / "kelo_Update.ini"), "inside");
    EXPECT_EQ(fs::read_symlink(dest / "Current"), "Modules");
    EXPECT_EQ(ReadBytes(temp.work() / "secret.ini"), "outside");
}

} // namespace
