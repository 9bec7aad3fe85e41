/*
 * Writes one entry into an existing INI file through platform::WriteProfileEntry and checks the
 * bytes and the folder around it. A hidden file is rewritten, stays hidden and has no second file
 * beside it; a read-only file makes the write fail and keeps its old bytes.
 */
#include "PlatformTestSupport.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const platform::CodePage Ansi = platform::CodePage::SystemAnsi("CP949");

// The file is replaced whole, and keeps what Windows keeps on a replace.
TEST(WindowsProfileReplace, AReplacedFileKeepsItsAttributes) {
    TestFolder temp;
    const auto file = temp.work() / L"설치 폴더" / L"kelo_Update.ini";
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file, "[CONFIG]\r\nA=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));

    ASSERT_EQ(platform::WriteProfileEntry(file, u"CONFIG", u"INOUT", u"내부", Ansi),
              platform::ProfileWriteResult::Written);

    // The new key goes after the last line of its section; the four escaped bytes are 내부 in CP949,
    // two for each syllable.
    EXPECT_EQ(ReadBytes(file), "[CONFIG]\r\nA=1\r\nINOUT=\xB3\xBB\xBA\xCE\r\n");
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
        << "no temporary left";
}

TEST(WindowsProfileReplace, AReadOnlyFileIsLeftAlone) {
    TestFolder temp;
    const auto file = temp.work() / L"kelo_Update.ini";
    WriteBytes(file, "[CONFIG]\r\nA=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(platform::WriteProfileEntry(file, u"CONFIG", u"A", u"2", Ansi),
              platform::ProfileWriteResult::WriteFailed);

    EXPECT_EQ(ReadBytes(file), "[CONFIG]\r\nA=1\r\n");
    // The one entry is the INI file itself, so a failed write leaves no temporary behind either.
    EXPECT_EQ(temp.WorkEntries(), 1u);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); // so the folder can go
}

} // namespace
