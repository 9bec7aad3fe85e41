/*
 * Stores two values through the Windows API whose types RegistryValueType has no name for, then
 * reads them through the platform layer. RegistryKey::Read gives Other with the raw bytes, while
 * ReadRegistryString throws RegistryError instead of returning text.
 */
#include "PlatformTestSupport.h"
#include "RegistryStore.h"

#include <gtest/gtest.h>
#include <windows.h>

using platform::RegistryRoot;
using platform::RegistryValueType;

namespace {

// Types this layer has no name for, set through the API directly.
TEST(WindowsRegistryTypes, AnyOtherTypeIsReadAsOtherAndIsNoString) {
    // This has to come before ClearTestRegistry, which would otherwise delete a developer's own
    // settings.
    if (!RegistryTestsAllowed())
        GTEST_SKIP() << "the registry is not a throw-away one here";
    ClearTestRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Belmora\\Erp", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE bytes[] = {0, 0, 0, 1};
    ASSERT_EQ(RegSetValueExW(key, L"사용처", 0, REG_DWORD_BIG_ENDIAN, bytes, sizeof bytes),
              ERROR_SUCCESS);
    // A value without data still exists, so below it must read as Other with no bytes.
    ASSERT_EQ(RegSetValueExW(key, L"None", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(key);

    const auto opened =
        platform::RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", false);
    ASSERT_TRUE(opened);
    // The bytes come back in stored order; the big-endian number is not turned into an integer.
    EXPECT_EQ(opened->Read(u"사용처"),
              (platform::RegistryValue{RegistryValueType::Other, {}, {0, 0, 0, 1}}));
    EXPECT_EQ(opened->Read(u"None"), (platform::RegistryValue{RegistryValueType::Other, {}, {}}));
    for (const auto* name : {u"사용처", u"None"}) {
        EXPECT_THROW(platform::ReadRegistryString(RegistryRoot::CurrentUser,
                                                  u"Software\\Belmora\\Erp", name, u"본사"),
                     platform::RegistryError);
    }
    ClearTestRegistry();
}

} // namespace
