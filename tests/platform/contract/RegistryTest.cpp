#include "RegistryStore.h"

#include "PlatformTempFolder.h"

#include <gtest/gtest.h>

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;
using platform::RegistryValueType;

namespace {

TEST(RegistryStore, OpeningWithoutCreateFindsNothingUntilTheKeyIsMade) {
    PlatformTempFolder temp;
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", false));

    auto created = RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->Write(u"시스템설치", {RegistryValueType::String, u"N", {}}));

    EXPECT_TRUE(std::filesystem::is_directory(temp.path() /
                                              "config/belmora-registry/HKCU/Software/Belmora/Erp"));
    // Names match without regard to case, as on Windows; roots are separate.
    const auto again =
        RegistryKey::Open(RegistryRoot::CurrentUser, u"SOFTWARE\\belmora\\ERP", false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Read(u"시스템설치"), (RegistryValue{RegistryValueType::String, u"N", {}}));
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Belmora\\Erp", false));
}

TEST(RegistryStore, TypedValuesComeBackAsWritten) {
    PlatformTempFolder temp;
    auto key = RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(key);
    const std::pair<std::u16string, RegistryValue> values[] = {
        {u"사용처", {RegistryValueType::String, u"본사", {}}},
        {u"odd\tname\\", {RegistryValueType::String, u"line\r\nbreak\ttab\\slash", {}}},
        {u"", {RegistryValueType::String, u"default value", {}}},
        {u"Path", {RegistryValueType::ExpandString, u"%SystemRoot%\\x", {}}},
        {u"List", {RegistryValueType::MultiString, std::u16string(u"a\0b\0", 4), {}}},
        {u"Count", {RegistryValueType::DWord, {}, {0x2A, 0, 0, 0}}},
        {u"Blob", {RegistryValueType::Binary, {}, {0x00, 0xFF, 0x0A}}},
        {u"Big", {RegistryValueType::QWord, {}, {1, 2, 3, 4, 5, 6, 7, 8}}},
    };
    for (const auto& [name, value] : values)
        ASSERT_TRUE(key->Write(name, value));
    ASSERT_TRUE(key->Write(u"COUNT", {RegistryValueType::DWord, {}, {7, 0, 0, 0}}));

    const auto reopened =
        RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Belmora\\Erp", false);
    ASSERT_TRUE(reopened);
    for (const auto& [name, value] : values) {
        if (name != u"Count") {
            EXPECT_EQ(reopened->Read(name), value);
        }
    }
    EXPECT_EQ(reopened->Read(u"count"),
              (RegistryValue{RegistryValueType::DWord, {}, {7, 0, 0, 0}}));
    EXPECT_FALSE(reopened->Read(u"missing"));
}

TEST(RegistryStore, KeyPathsCannotLeaveTheStore) {
    PlatformTempFolder temp;
    for (const std::u16string_view path :
         {u"", u"Software\\\\Erp", u"..\\..\\escape", u"Software\\..", u".", u"\\Software",
          u"Software\\", u"Soft/ware", u"Software\\.values"}) {
        EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, path, true))
            << std::string(path.begin(), path.end());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1)
        << "nothing beside the config folder";
}

TEST(RegistryStore, AnUnreadableStoreFileIsNeitherReadNorOverwritten) {
    PlatformTempFolder temp;
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(key);
    const auto file = temp.path() / "config/belmora-registry/HKCU/Software/Belmora/Erp/.values";
    WriteBytes(file, "not a value line\n");

    EXPECT_FALSE(key->Read(u"사용처"));
    EXPECT_FALSE(key->Write(u"시스템설치", {RegistryValueType::String, u"Y", {}}));
    EXPECT_EQ(ReadBytes(file), "not a value line\n");
}

} // namespace
