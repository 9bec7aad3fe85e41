/*
 * Takes one uninstall entry through its whole life: absent, written, read back equal, overwritten
 * and removed. The fixture removes the entry under the test key before and after the test, so one
 * left by an aborted run cannot upset the first check. Where registry tests are not allowed,
 * neither hook touches it.
 */
#include "UninstallEntry.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr std::u16string_view Key = u"Belmora.ContractTest";

class UninstallEntryTest : public testing::Test {
protected:
    void SetUp() override {
        if (!RegistryTestsAllowed())
            GTEST_SKIP() << "the registry is not a throw-away one here";
        platform::RemoveUninstallEntry(Key);
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, so the permission is asked again.
        if (RegistryTestsAllowed())
            platform::RemoveUninstallEntry(Key);
    }

    TestFolder temp;
};

TEST_F(UninstallEntryTest, IsWrittenReadBackAndRemoved) {
    EXPECT_FALSE(platform::ReadUninstallEntry(Key));
    const platform::UninstallEntry entry{
        u"kelo_ERP (본사ERP)", u"Belmora", u"C:\\kelo_ERP8\\",
        u"\"C:\\Setup\\belmora-installer.exe\" --uninstall --product ERP --yes", 310245};
    platform::WriteUninstallEntry(Key, entry);
    EXPECT_EQ(platform::ReadUninstallEntry(Key), entry);

    // A second install replaces it.
    platform::UninstallEntry larger = entry;
    larger.EstimatedSize = 420000;
    platform::WriteUninstallEntry(Key, larger);
    EXPECT_EQ(platform::ReadUninstallEntry(Key), larger);

    EXPECT_TRUE(platform::RemoveUninstallEntry(Key));
    EXPECT_FALSE(platform::ReadUninstallEntry(Key));
    // Removal reports whether there was an entry, so the second one returns false.
    EXPECT_FALSE(platform::RemoveUninstallEntry(Key));
}

} // namespace
