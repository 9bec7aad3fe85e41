/*
 * Checks that a DLL can be loaded by its bare name once the process's Path names its folder; a
 * load that must fail comes first, to show that Path makes the difference.
 */
#include "PlatformTestSupport.h"
#include "ProcessEnvironment.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The archive library is loaded by its bare name once "Path" names its folder.
TEST(WindowsLibrarySearch, ALibraryIsFoundByBareNameThroughPath) {
    TestFolder temp;
    const auto folder = temp.work() / L"kelo_ERP8 설치";
    CopyInto(HelperLibrary("good_component"), folder / L"BelmoraBareName.dll");
    // Sets Path to the value it already has; the object is here for its destructor, which undoes
    // both SetProcessPath calls.
    ScopedVariable path(u"Path", Variable(u"Path"));

    platform::SetProcessPath(u"C:\\belmora-nowhere");
    EXPECT_EQ(LoadLibraryW(L"BelmoraBareName.dll"), nullptr);

    platform::SetProcessPath(TextOf(folder));
    const HMODULE library = LoadLibraryW(L"BelmoraBareName.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(library, "DllRegisterServer"), nullptr);
    FreeLibrary(library);
}

} // namespace
