/*
 * Covers saving shell links, finding the user's desktop and splitting the folder off a file name.
 * The link tests write real files, one of them on the desktop itself, so their fixture removes
 * that link after each test. FolderPart is pure text work and runs from a table whose rows differ
 * by platform.
 */
#include "ShellLink.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

platform::ShellLink ErpLink(const fs::path& install) {
    platform::ShellLink link;
    link.Arguments = u"\"RUN\" \"kelo_ERP.EXE\" ";
    link.Description = u"kelo_ERP";
    link.Target = install / "kelo_Update.EXE";
    // Copies Target, so it has to come after the line that sets it.
    link.IconLocation = link.Target;
    link.WorkingDir = install;
    return link;
}

// The desktop's links that a test made, removed again: on Windows the
// desktop is the user's own.
class DesktopLinks : public testing::Test {
protected:
    // Members are initialised in the order they are declared, and link is built from desktop, so
    // desktop must stay above it.
    TestFolder temp;
    const fs::path desktop = platform::SpecialFolderPath(0);
    const fs::path link = desktop / PathOf(u"kelo_ERP 시험" + platform::ShellLinkExtension());

    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of TearDown.
        fs::remove(link, ignored);
    }
};

TEST_F(DesktopLinks, TheDesktopIsTheUsersDesktopFolder) {
    ASSERT_FALSE(desktop.empty());
    EXPECT_TRUE(fs::is_directory(desktop));
    EXPECT_EQ(desktop, platform::UserDesktopFolder());
}

TEST_F(DesktopLinks, ASavedLinkReplacesTheOldOne) {
    const fs::path install = temp.work() / "kelo_ERP8";
    WriteBytes(link, "stale");

    // The test does not create the install folder, so saving must not depend on the target
    // existing.
    auto erp = ErpLink(install);
    ASSERT_TRUE(platform::SaveShellLink(erp, link));
    const std::string first = ReadBytes(link);
    // Only the description changes between the two saves, so differing bytes show that the second
    // one really replaced the file.
    erp.Description = u"본사 ERP";
    ASSERT_TRUE(platform::SaveShellLink(erp, link));

    EXPECT_NE(first, "stale");
    EXPECT_NE(ReadBytes(link), first);
}

TEST_F(DesktopLinks, ALinkInAMissingFolderIsNotSaved) {
    const fs::path nowhere = temp.work() / "absent" / PathOf(u"x" + platform::ShellLinkExtension());
    EXPECT_FALSE(platform::SaveShellLink(ErpLink(temp.work()), nowhere));
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

struct FolderCase {
    const char* name;
    std::u16string file;
    std::u16string folder;
};

class FolderPartTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderPartTest, KeepsTheTrailingSeparator) {
    EXPECT_EQ(platform::FolderPart(GetParam().file), GetParam().folder);
}

// The folder keeps its last separator, so folder and name joined give the input again; without a
// separator the folder is empty. D:a.EXE has none but still keeps its drive, D:. Elsewhere than on
// Windows a backslash is an ordinary character of the name.
const FolderCase FolderCases[] = {
    {"RelativeFolder", u"d/kelo_ERP8/kelo_Update.EXE", u"d/kelo_ERP8/"},
    {"AbsoluteKoreanFolder", u"/설치/kelo_Update.EXE", u"/설치/"},
    {"BareName", u"kelo_Update.EXE", u""},
    {"Empty", u"", u""},
#ifdef _WIN32
    {"DriveFolder", u"D:\\kelo_CTI\\a.EXE", u"D:\\kelo_CTI\\"},
    {"DriveRelative", u"D:a.EXE", u"D:"},
    {"Share", u"\\\\srv\\share\\a.exe", u"\\\\srv\\share\\"},
#else
    {"BackslashesAreNoSeparators", u"D:\\kelo_CTI\\a.EXE", u""},
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, FolderPartTest, testing::ValuesIn(FolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
