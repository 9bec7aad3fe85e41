/*
 * Checks how a Windows path is cut down to the root of its drive or share. One parameterized test
 * runs a table of UTF-16 paths on every platform, because it needs no real folder. A second test
 * is built only on Windows and starts from a real temporary folder.
 */
#include "DriveRoot.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct WindowsCase {
    const char* name;
    std::u16string path;
    std::u16string root;
};

class WindowsDriveRootTest : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsDriveRootTest, KeepsTheDriveAndAddsABackslash) {
    EXPECT_EQ(platform::WindowsDriveRoot(GetParam().path), GetParam().root);
}

// What comes before the root's end is kept as written and one backslash closes it: "E:setup\"
// gives "E:\", and "//server/share/apps/" gives "//server/share\" with its forward slashes intact.
// A path with neither drive nor server gives a lone backslash.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsDriveRootTest,
    testing::Values(
        WindowsCase{"DriveFolder", u"D:\\apps\\setup\\", u"D:\\"},
        WindowsCase{"DriveRoot", u"c:\\", u"c:\\"},
        WindowsCase{"DriveWithoutBackslash", u"E:", u"E:\\"},
        WindowsCase{"DriveRelative", u"E:setup\\", u"E:\\"},
        WindowsCase{"ShareFolder", u"\\\\server\\share\\apps\\", u"\\\\server\\share\\"},
        WindowsCase{"ShareWithoutBackslash", u"\\\\server\\share", u"\\\\server\\share\\"},
        WindowsCase{"ForwardSlashShare", u"//server/share/apps/", u"//server/share\\"},
        WindowsCase{"ServerOnly", u"\\\\server", u"\\\\server\\"},
        WindowsCase{"Relative", u"relative\\setup\\", u"\\"}, WindowsCase{"Empty", u"", u"\\"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
TEST(DriveRootOf, AFolderIsOnItsDrive) {
    TestFolder temp;
    const std::wstring folder = temp.work().native();
    ASSERT_GT(folder.size(), 2u);
    // The expected root below is the first two characters plus a backslash, which holds only for a
    // drive letter path.
    ASSERT_EQ(folder[1], L':') << "the temporary folder lies on a drive letter";
    EXPECT_EQ(platform::MountRootOf(temp.work() / L"kelo_ERP8" / L"Modules").native(),
              folder.substr(0, 2) + L"\\")
        << "a folder that does not exist yet is on the same drive";
    EXPECT_EQ(platform::MountRootOf(L"\\\\server\\share\\apps\\setup\\").native(),
              L"\\\\server\\share\\");
}
#endif

} // namespace
