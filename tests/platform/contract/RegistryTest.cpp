/*
 * Exercises the registry store on two levels: RegistryKey, which opens keys and reads and writes
 * typed values, and the string helpers, which take root, path and name in one call. All tests use
 * the same key path in a store that outlives a single test, so the fixture clears it before each
 * one. Most checks read back through a second handle or a fresh call rather than trusting the
 * result of the write.
 */
#include "PlatformTestSupport.h"
#include "RegistryStore.h"

#include <gtest/gtest.h>

using platform::RegistryError;
using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;
using platform::RegistryValueType;

namespace {

constexpr std::u16string_view ErpKey = u"Software\\Belmora\\Erp";

class Registry : public testing::Test {
protected:
    void SetUp() override {
        if (!RegistryTestsAllowed())
            GTEST_SKIP() << "the registry is not a throw-away one here";
        ClearTestRegistry();
    }
    void TearDown() override { ClearTestRegistry(); }

    TestFolder temp;
};

TEST_F(Registry, OpeningWithoutCreateFindsNothingUntilTheKeyIsMade) {
    // The last argument says whether to create the key. With false a missing key must stay
    // missing, which the cleared registry makes certain at this point.
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, ErpKey, false));

    auto created = RegistryKey::Open(RegistryRoot::CurrentUser, ErpKey, true);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->Write(u"시스템설치", {RegistryValueType::String, u"N", {}}));

    // Names match without regard to case, as on Windows; roots are separate.
    const auto again =
        RegistryKey::Open(RegistryRoot::CurrentUser, u"SOFTWARE\\belmora\\ERP", false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Read(u"시스템설치"), (RegistryValue{RegistryValueType::String, u"N", {}}));
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, ErpKey, false));
}

TEST_F(Registry, TypedValuesComeBackAsWritten) {
    auto key = RegistryKey::Open(RegistryRoot::LocalMachine, ErpKey, true);
    ASSERT_TRUE(key);
    // Text types carry their data in the string and the others in the bytes, lowest byte first: 2A
    // 00 00 00 is 42. The list value is given its length of 4 because a plain literal would end at
    // the first NUL and lose b. The empty name is a key's default value.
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
    // The name differs from Count only in case, so this must overwrite 42 with 7 and not add a
    // second value.
    ASSERT_TRUE(key->Write(u"COUNT", {RegistryValueType::DWord, {}, {7, 0, 0, 0}}));
    EXPECT_FALSE(key->Write(u"Unknown", {RegistryValueType::Other, {}, {1}}))
        << "a value of no known type cannot be written";

    // The first handle is still open here, so written values must be visible to others without
    // waiting for it to close.
    const auto reopened = RegistryKey::Open(RegistryRoot::LocalMachine, ErpKey, false);
    ASSERT_TRUE(reopened);
    for (const auto& [name, value] : values) {
        // Count no longer holds what the table says; it is checked on its own below.
        if (name != u"Count") {
            EXPECT_EQ(reopened->Read(name), value);
        }
    }
    EXPECT_EQ(reopened->Read(u"count"),
              (RegistryValue{RegistryValueType::DWord, {}, {7, 0, 0, 0}}));
    EXPECT_FALSE(reopened->Read(u"missing"));
    // The refused write must not leave a value behind under its name.
    EXPECT_FALSE(reopened->Read(u"Unknown"));
}

TEST_F(Registry, KeyPathsWithEmptyOrDotComponentsAreRefused) {
    // Doubled, leading and trailing backslashes each make an empty component; a forward slash is
    // refused as well.
    for (const std::u16string_view path :
         {u"", u"Software\\\\Erp", u"..\\..\\escape", u"Software\\..", u".", u"\\Software",
          u"Software\\", u"Soft/ware"}) {
        // Asking with create set to true matters: a path that slipped through would make a key,
        // not merely fail to find one.
        EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, path, true))
            << std::string(path.begin(), path.end());
    }
}

TEST_F(Registry, StringsRoundTripAndMissingOrEmptyGiveTheDefault) {
    using platform::ReadRegistryString;
    using platform::WriteRegistryString;
    constexpr auto user = RegistryRoot::CurrentUser;
    EXPECT_EQ(ReadRegistryString(user, ErpKey, u"사용처", u"본사"), u"본사") << "missing key";

    WriteRegistryString(user, ErpKey, u"시스템설치", u"N");
    WriteRegistryString(user, ErpKey, u"시스템설치", u"Y");
    WriteRegistryString(user, ErpKey, u"사용처", u"매장");
    // The default differs from both N and Y, so the result can only be the second write, which
    // replaced the first.
    EXPECT_EQ(ReadRegistryString(user, ErpKey, u"시스템설치", u"?"), u"Y");
    EXPECT_EQ(ReadRegistryString(user, ErpKey, u"사용처", u"본사"), u"매장");
    EXPECT_EQ(ReadRegistryString(user, ErpKey, u"없는값", u"본사"), u"본사") << "missing value";

    WriteRegistryString(user, ErpKey, u"사용처", u"");
    // An empty string reads the same as a missing value, so callers cannot use it to store a
    // deliberate blank.
    EXPECT_EQ(ReadRegistryString(user, ErpKey, u"사용처", u"본사"), u"본사") << "empty value";
}

TEST_F(Registry, AValueOfAnotherTypeIsAnInvalidDataType) {
    auto key = RegistryKey::Open(RegistryRoot::CurrentUser, ErpKey, true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->Write(u"사용처", {RegistryValueType::DWord, {}, {1, 0, 0, 0}}));
    ASSERT_TRUE(key->Write(u"Path", {RegistryValueType::ExpandString, u"%TEMP%\\x", {}}));

    try {
        platform::ReadRegistryString(RegistryRoot::CurrentUser, ErpKey, u"사용처", u"본사");
        // Reached only when the read returned instead of throwing; a DWORD must not fall back to
        // the default the way a missing value does.
        FAIL() << "no error";
    } catch (const RegistryError& e) {
        // The value's name appears in the message as UTF-8, three bytes for each of its three
        // syllables.
        EXPECT_STREQ(e.what(), "Invalid data type for '\xEC\x82\xAC\xEC\x9A\xA9\xEC\xB2\x98'");
    }
    EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::CurrentUser, ErpKey, u"Path", u""),
              u"%TEMP%\\x")
        << "an expandable string is text, read as stored";
}

} // namespace
