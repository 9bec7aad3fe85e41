/*
 * Pins down how registry keys are kept as files on POSIX: a key is a folder below the config
 * folder, and its values are lines in a .values file there. The tests go through RegistryKey and
 * then look at the files themselves. TestFolder points XDG_CONFIG_HOME into itself, so it has to
 * be made before a key is opened.
 */
#include "PlatformTestSupport.h"
#include "RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValueType;

namespace {

TEST(RegistryFileStore, KeysAreFoldersUnderTheConfigFolder) {
    TestFolder temp;
    auto created = RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->Write(u"시스템설치", {RegistryValueType::String, u"N", {}}));

    const auto folder = temp.path() / "config/belmora-registry/HKCU/Software/Belmora/Erp";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A line holds the type, the name and the data, split by tabs. The escaped bytes are the name
    // written above in UTF-8, five characters of three bytes each.
    EXPECT_EQ(ReadBytes(folder / ".values"), "sz\t\xEC\x8B\x9C\xEC\x8A\xA4\xED\x85\x9C\xEC\x84\xA4"
                                             "\xEC\xB9\x98\tN\n");
}

TEST(RegistryFileStore, KeyPathsCannotLeaveTheStore) {
    TestFolder temp;
    // The first path would climb out through its dots; the second would make a key where a value
    // file belongs. Both ask for creation, so a refusal is not just a missing key.
    for (const std::u16string_view path : {u"..\\..\\escape", u"Software\\.values"})
        EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, path, true));
    // TestFolder made this folder empty, so zero entries means that not even the store's top
    // folder was created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path() / "config"), {}), 0)
        << "nothing made in the config folder";
}

TEST(RegistryFileStore, AnUnreadableStoreFileIsKeptAsideNotOverwritten) {
    TestFolder temp;
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(key);
    const auto file = temp.path() / "config/belmora-registry/HKCU/Software/Belmora/Erp/.values";
    WriteBytes(file, "not a value line\n");

    // With a damaged file a value reads as absent; the read neither throws nor moves the file.
    EXPECT_FALSE(key->Read(u"사용처"));
    RegistryKey::WriteReport report;
    EXPECT_TRUE(key->Write(u"시스템설치", {RegistryValueType::String, u"Y", {}}, &report));
    // The damaged file stays in the key's folder under a new name, and the report tells where.
    EXPECT_EQ(report.damagedKeptAs.parent_path(), file.parent_path());
    EXPECT_TRUE(report.damagedKeptAs.filename().string().starts_with(".values.damaged-"));
    EXPECT_EQ(ReadBytes(report.damagedKeptAs), "not a value line\n");
    EXPECT_EQ(key->Read(u"시스템설치"),
              (platform::RegistryValue{RegistryValueType::String, u"Y", {}}));
}

// The registry keeps a user's values from other users; so does its store.
TEST(RegistryFileStore, TheStoreIsReadableByItsOwnerOnly) {
    TestFolder temp;
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(key);
    const auto file = temp.path() / "config/belmora-registry/HKCU/Software/Belmora/Erp/.values";
    const auto mode = [&] {
        struct stat info {};
        ::stat(file.c_str(), &info);
        // Drops the file type and keeps the permission bits, so the result compares directly with
        // 0600.
        return info.st_mode & 07777;
    };
    ASSERT_TRUE(key->Write(u"시스템설치", {RegistryValueType::String, u"N", {}}));
    EXPECT_EQ(mode(), 0600u) << "a new store";

    ::chmod(file.c_str(), 0644); // as an earlier version left it
    // A rewrite has to set the mode anew, not carry 0644 over from the old file.
    ASSERT_TRUE(key->Write(u"시스템설치", {RegistryValueType::String, u"Y", {}}));
    EXPECT_EQ(mode(), 0600u) << "a store made readable by others";
}

} // namespace
