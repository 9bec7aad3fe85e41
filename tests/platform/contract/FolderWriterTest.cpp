/*
 * Drives a folder writer over real temporary folders, from an entry's first byte to its place in
 * the tree. The writer fills staged files, the stage moves them into place at its commit, and the
 * journal they share either finishes the run or rolls it back. The tests follow that path to its
 * end, stop it before a file is finished, and make the commit fail. Each then reads the folder
 * back, names included, so that leftovers of the staging show up.
 */
#include "FolderWriter.h"

#include "InstallJournal.h"
#include "PlatformTestSupport.h"
#include "Utf8.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <system_error>

using platform::FileMoments;
using platform::FolderStage;
using platform::FolderWriter;
using platform::InstallJournal;

namespace {

namespace fs = std::filesystem;

// File clock times have their own epoch, so the time is converted to the system clock first. What
// is left is whole seconds since 1970, the scale that ModifiedAt takes.
std::int64_t ModifiedSeconds(const fs::path& path) {
    const auto system = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// Sets the modification time alone, at a whole second; the other moments keep their defaults.
FileMoments ModifiedAt(std::int64_t seconds) {
    FileMoments m;
    m.modification = {true, seconds, 0};
    return m;
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(platform::PathToUtf8(entry.path().filename()));
    // Directory iteration has no promised order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes one entry as a single block at offset 0 and declares exactly the size written. Tests that
// need gaps, several blocks or an unfinished file call the writer's three steps themselves.
void WriteFile(FolderWriter& writer, const std::string& relative, const std::string& bytes,
               const FileMoments& moments = {}) {
    writer.BeginFile(relative, 0644);
    writer.Write(bytes.data(), bytes.size(), 0);
    writer.FinishFile(static_cast<std::int64_t>(bytes.size()), moments);
}

TEST(FolderWriter, MakesTheFoldersOnTheWayAndReplacesWhatWasAtAnEntrysPlace) {
    TestFolder temp;
    fs::create_directories(temp.work() / "a" / "b");
    WriteBytes(temp.work() / "a" / "b" / "old.txt", "an older and longer content");
    fs::create_directories(temp.work() / "empty");
    WriteBytes(temp.work() / "file-then-folder", "x");
    // Large enough that its blocks are given back beside the writer.
    WriteBytes(temp.work() / "large.bin", "");
    // 64 MiB, made by resizing so that the test need not write the bytes.
    fs::resize_file(temp.work() / "large.bin", std::uintmax_t{64} << 20);
    {
        // The order of declaration matters: the stage refers to the journal and the writer to the
        // stage, so they are destroyed in reverse, writer first.
        InstallJournal journal;
        FolderStage stage(platform::PathToUtf8(temp.work()), journal);
        FolderWriter writer(stage);
        WriteFile(writer, "a/b/old.txt", "new");
        WriteFile(writer, "empty", "was an empty folder");
        // The entry needs a folder where a plain file stands, the reverse of the entry before it,
        // which puts a file where an empty folder stands.
        WriteFile(writer, "file-then-folder/inner.txt", "inner");
        WriteFile(writer, "large.bin", "small now");
        WriteFile(writer, "한글/설치파일.txt", "cp949 names arrive as UTF-8",
                  ModifiedAt(1000000000));
        // Blocks at their offsets; a file shorter than declared is extended.
        writer.BeginFile("d/sparse.bin", 0644);
        writer.Write("xy", 2, 0);
        writer.Write("z", 1, 2);
        // Three bytes were written, at offsets 0 to 2, and 6 are declared, so the file must end in
        // three zero bytes.
        writer.FinishFile(6, {});
        writer.MakeFolder("f/g", 0755, ModifiedAt(1200000000));
        // Writing into f/g would move the folder's modification time to now, so the time given to
        // MakeFolder must survive this later entry.
        WriteFile(writer, "f/g/inside.txt", "written after the folder");
        // The writer is closed before the commit moves the staged files, and the journal finishes
        // last, since replaced files wait aside until then.
        writer.Close();
        stage.Commit();
        journal.Finish();
    }
    const fs::path w = temp.work();
    EXPECT_EQ(ReadBytes(w / "a" / "b" / "old.txt"), "new");
    EXPECT_EQ(ReadBytes(w / "empty"), "was an empty folder");
    EXPECT_EQ(ReadBytes(w / "file-then-folder" / "inner.txt"), "inner");
    EXPECT_EQ(ReadBytes(w / "large.bin"), "small now");
    const fs::path korean = w / PathOf(u"한글") / PathOf(u"설치파일.txt");
    EXPECT_EQ(ReadBytes(korean), "cp949 names arrive as UTF-8");
    EXPECT_EQ(ModifiedSeconds(korean), 1000000000);
    // The length is passed because the expected text holds zero bytes, at which a plain literal
    // would end.
    EXPECT_EQ(ReadBytes(w / "d" / "sparse.bin"), std::string("xyz\0\0\0", 6));
    // A folder's time is set once nothing is written into it any more.
    EXPECT_EQ(ModifiedSeconds(w / "f" / "g"), 1200000000);
    // Nothing of the staging is left.
    EXPECT_EQ(Listing(w),
              (std::vector<std::string>{"a", "d", "empty", "f", "file-then-folder", "large.bin",
                                        platform::PathToUtf8(PathOf(u"한글"))}));
    EXPECT_EQ(Listing(w / "a" / "b"), std::vector<std::string>{"old.txt"});
}

TEST(FolderWriter, AFileBegunAndNotFinishedIsRemoved) {
    TestFolder temp;
    fs::create_directories(temp.work() / "part");
    {
        // Neither Close nor Commit is called in this block: leaving it is what has to remove the
        // files.
        InstallJournal journal;
        FolderStage stage(platform::PathToUtf8(temp.work()), journal);
        FolderWriter writer(stage);
        writer.BeginFile("part/partial.bin", 0644);
        writer.Write("half", 4, 0);
        writer.BeginFile("part/other.bin", 0644);
        writer.Write("also half", 9, 0);
        writer.BeginFile("part/large.bin", 0644);
        // The block starts 64 MiB into a file with nothing before it, so a large unfinished file
        // is covered beside the two small ones.
        writer.Write("far in", 6, std::int64_t{64} << 20);
    }
    EXPECT_TRUE(fs::is_empty(temp.work() / "part"));
}

TEST(FolderWriter, FailuresNameTheStepAndLeaveTheContentAlone) {
    TestFolder temp;
    fs::create_directories(temp.work() / "full");
    WriteBytes(temp.work() / "full" / "keep.txt", "kept");
    WriteBytes(temp.work() / "beside.txt", "before");
    InstallJournal journal;
    WriteBytes(temp.work() / "not-a-folder", "file");
    // A plain file stands where a parent folder is needed, so the stage fails in its constructor,
    // before any entry is written.
    EXPECT_THROW(FolderStage(platform::PathToUtf8(temp.work() / "not-a-folder" / "below"), journal),
                 std::system_error);

    // Kept outside the block so that the error can be examined after the writer and the stage are
    // gone.
    std::optional<std::system_error> failure;
    {
        FolderStage stage(platform::PathToUtf8(temp.work()), journal);
        FolderWriter writer(stage);
        // Staged ahead of the entry that cannot be placed, so that the rollback must give back the
        // old content even if this file was already replaced.
        WriteFile(writer, "beside.txt", "after");
        WriteFile(writer, "full", "a file where a folder with content is");
        try {
            stage.Commit();
        } catch (const std::system_error& e) {
            failure = e;
        }
    }
    ASSERT_TRUE(failure);
    // A search from the end limited to position 0 matches only at the start, so the message must
    // begin with these words and may go on with the system's own text.
    EXPECT_EQ(std::string(failure->what()).rfind("Cannot replace full", 0), 0u) << failure->what();
    // Called after the stage has ended and before the content is checked; the journal is what puts
    // the earlier files back.
    journal.RollBack();
    EXPECT_EQ(ReadBytes(temp.work() / "full" / "keep.txt"), "kept");
    EXPECT_EQ(ReadBytes(temp.work() / "beside.txt"), "before");
    // The full list also catches staged or set-aside files that a check of the contents would
    // miss.
    EXPECT_EQ(Listing(temp.work()),
              (std::vector<std::string>{"beside.txt", "full", "not-a-folder"}));
}

} // namespace
