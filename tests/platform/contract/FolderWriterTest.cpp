#include "FolderWriter.h"

#include "PlatformTestSupport.h"
#include "Utf8.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <system_error>

using platform::FileMoments;
using platform::FolderWriter;

namespace {

namespace fs = std::filesystem;

std::int64_t ModifiedSeconds(const fs::path& path) {
    const auto system = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

FileMoments ModifiedAt(std::int64_t seconds) {
    FileMoments m;
    m.modification = {true, seconds, 0};
    return m;
}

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
    fs::resize_file(temp.work() / "large.bin", std::uintmax_t{64} << 20);
    {
        FolderWriter writer(platform::PathToUtf8(temp.work()));
        WriteFile(writer, "a/b/old.txt", "new");
        WriteFile(writer, "empty", "was an empty folder");
        WriteFile(writer, "file-then-folder/inner.txt", "inner");
        WriteFile(writer, "large.bin", "small now");
        WriteFile(writer, "한글/설치파일.txt", "cp949 names arrive as UTF-8",
                  ModifiedAt(1000000000));
        // Blocks at their offsets; a file shorter than declared is extended.
        writer.BeginFile("d/sparse.bin", 0644);
        writer.Write("xy", 2, 0);
        writer.Write("z", 1, 2);
        writer.FinishFile(6, {});
        writer.MakeFolder("f/g", 0755, ModifiedAt(1200000000));
        WriteFile(writer, "f/g/inside.txt", "written after the folder");
        writer.Close();
    }
    const fs::path w = temp.work();
    EXPECT_EQ(ReadBytes(w / "a" / "b" / "old.txt"), "new");
    EXPECT_EQ(ReadBytes(w / "empty"), "was an empty folder");
    EXPECT_EQ(ReadBytes(w / "file-then-folder" / "inner.txt"), "inner");
    EXPECT_EQ(ReadBytes(w / "large.bin"), "small now");
    const fs::path korean = w / PathOf(u"한글") / PathOf(u"설치파일.txt");
    EXPECT_EQ(ReadBytes(korean), "cp949 names arrive as UTF-8");
    EXPECT_EQ(ModifiedSeconds(korean), 1000000000);
    EXPECT_EQ(ReadBytes(w / "d" / "sparse.bin"), std::string("xyz\0\0\0", 6));
    // A folder's time is set once nothing is written into it any more.
    EXPECT_EQ(ModifiedSeconds(w / "f" / "g"), 1200000000);
}

TEST(FolderWriter, AFileBegunAndNotFinishedIsRemoved) {
    TestFolder temp;
    {
        FolderWriter writer(platform::PathToUtf8(temp.work()));
        writer.BeginFile("part/partial.bin", 0644);
        writer.Write("half", 4, 0);
        writer.BeginFile("part/other.bin", 0644);
        writer.Write("also half", 9, 0);
        writer.BeginFile("part/large.bin", 0644);
        writer.Write("far in", 6, std::int64_t{64} << 20);
    }
    EXPECT_FALSE(fs::exists(temp.work() / "part" / "partial.bin"));
    EXPECT_FALSE(fs::exists(temp.work() / "part" / "other.bin"));
    EXPECT_FALSE(fs::exists(temp.work() / "part" / "large.bin"));
}

TEST(FolderWriter, FailuresNameTheStepAndLeaveTheContentAlone) {
    TestFolder temp;
    fs::create_directories(temp.work() / "full");
    WriteBytes(temp.work() / "full" / "keep.txt", "kept");
    EXPECT_THROW(FolderWriter(platform::PathToUtf8(temp.work() / "missing")), std::system_error);

    FolderWriter writer(platform::PathToUtf8(temp.work()));
    std::optional<std::system_error> failure;
    try {
        writer.BeginFile("full", 0644);
    } catch (const std::system_error& e) {
        failure = e;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(std::string(failure->what()).rfind("Cannot replace full", 0), 0u) << failure->what();
    EXPECT_EQ(ReadBytes(temp.work() / "full" / "keep.txt"), "kept");
}

} // namespace
