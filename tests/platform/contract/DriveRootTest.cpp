#include "DriveRoot.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct WindowsCase {
    std::u16string path;
    std::u16string root;
};

class WindowsDriveRootTest : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsDriveRootTest, KeepsTheDriveAndAddsABackslash) {
    EXPECT_EQ(platform::WindowsDriveRoot(GetParam().path), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsDriveRootTest,
    testing::Values(WindowsCase{u"D:\\apps\\setup\\", u"D:\\"}, WindowsCase{u"c:\\", u"c:\\"},
                    WindowsCase{u"E:", u"E:\\"}, WindowsCase{u"E:setup\\", u"E:\\"},
                    WindowsCase{u"\\\\server\\share\\apps\\", u"\\\\server\\share\\"},
                    WindowsCase{u"\\\\server\\share", u"\\\\server\\share\\"},
                    WindowsCase{u"//server/share/apps/", u"//server/share\\"},
                    WindowsCase{u"\\\\server", u"\\\\server\\"},
                    WindowsCase{u"relative\\setup\\", u"\\"}, WindowsCase{u"", u"\\"}));

#ifdef _WIN32
TEST(DriveRootOf, AFolderIsOnItsDrive) {
    TestFolder temp;
    const std::wstring folder = temp.work().native();
    ASSERT_GT(folder.size(), 2u);
    ASSERT_EQ(folder[1], L':') << "the temporary folder lies on a drive letter";
    EXPECT_EQ(platform::MountRootOf(temp.work() / L"kelo_ERP8" / L"Modules").native(),
              folder.substr(0, 2) + L"\\")
        << "a folder that does not exist yet is on the same drive";
    EXPECT_EQ(platform::MountRootOf(L"\\\\server\\share\\apps\\setup\\").native(),
              L"\\\\server\\share\\");
}
#endif

} // namespace
