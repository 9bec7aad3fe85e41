/*
 * Checks the questions asked before an install: could this folder or this registry key be written?
 * A refusal is an error code that tests false when there is none, so EXPECT_FALSE here means that
 * access is granted. Asking must leave no trace, and the tests look for one afterwards.
 */
#include "WriteAccess.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(WriteAccess, AFolderToBeMadeIsJudgedByTheFolderItWouldBeMadeIn) {
    TestFolder temp;
    EXPECT_FALSE(platform::FolderWriteRefusal(temp.work()));
    // Neither kelo_ERP8 nor Modules exists, so the answer has to come from the work folder above
    // them.
    const fs::path later = temp.work() / "kelo_ERP8" / "Modules";
    EXPECT_FALSE(platform::FolderWriteRefusal(later));
    EXPECT_FALSE(fs::exists(temp.work() / "kelo_ERP8")) << "the check makes nothing";
    EXPECT_EQ(temp.WorkEntries(), 0u) << "and leaves nothing";
}

TEST(WriteAccess, AFileInThePlaceOfAFolderIsRefused) {
    TestFolder temp;
    WriteBytes(temp.work() / "kelo_ERP8", "a file");
    EXPECT_EQ(platform::FolderWriteRefusal(temp.work() / "kelo_ERP8" / "Modules"),
              std::errc::not_a_directory);
}

TEST(WriteAccess, TheInstallersRegistryKeyIsWritableAndNothingIsLeft) {
    if (!RegistryTestsAllowed())
        GTEST_SKIP() << "writes to the registry only in a scratch one (BELMORA_SCRATCH_REGISTRY=1)";
    TestFolder temp;
    // Cleared first, so that a key found below can only come from the check.
    ClearTestRegistry();
    EXPECT_FALSE(platform::RegistryWriteRefusal(platform::RegistryRoot::CurrentUser,
                                                u"Software\\Belmora\\Erp"));
    EXPECT_FALSE(platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                             u"Software\\Belmora\\Erp", false))
        << "no key is left behind";
    ClearTestRegistry();
}

} // namespace
