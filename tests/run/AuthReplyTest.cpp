#include "AuthReply.h"

#include "SubnetPrefix.h"

#include <gtest/gtest.h>

TEST(AuthReplyText, Base64OverUtf8) {
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("7ZWc6riA")), QStringLiteral("한글"));
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("YT1i\r\nfGM9ZA==")), QStringLiteral("a=b|c=d"));
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("not*base64")), QString());
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("/w==")), QString()); // not UTF-8
}

TEST(AuthReplyText, TextBeforeAndAfter) {
    EXPECT_EQ(TextBefore(QStringLiteral("a:b:c"), u':'), QStringLiteral("a"));
    EXPECT_EQ(TextBefore(QStringLiteral("abc"), u':'), QStringLiteral("abc"));
    EXPECT_EQ(TextAfter(QStringLiteral("a:b:c"), u':', true), QStringLiteral("b:c"));
    EXPECT_EQ(TextAfter(QStringLiteral("abc"), u':', true), QString());
    EXPECT_EQ(TextAfter(QStringLiteral("abc"), u':', false), QStringLiteral("abc"));
}

TEST(AuthReplyText, ItemsSplitAtEveryBarWithNothingTrimmed) {
    const ReplyItems items(QStringLiteral(" A=1|a=2|B= x=y |C|"));
    EXPECT_EQ(items.Count(), 5);
    EXPECT_EQ(items.Value(QStringLiteral(" a")), QStringLiteral("1")); // " A", blank kept
    EXPECT_EQ(items.Value(QStringLiteral("A")), QStringLiteral("2"));
    EXPECT_EQ(items.Value(QStringLiteral("b")), QStringLiteral(" x=y "));
    EXPECT_EQ(items.Value(QStringLiteral("C")), QString());
    EXPECT_EQ(ReplyItems(QString()).Count(), 1);
}

TEST(AuthReplyText, SubnetPrefix) {
    EXPECT_EQ(SubnetPrefix(QStringLiteral("192.168.10.20")), QStringLiteral("192.168.10."));
    EXPECT_EQ(SubnetPrefix(QStringLiteral("10.1")), QStringLiteral("10."));
    EXPECT_EQ(SubnetPrefix(QStringLiteral("host")), QString());
    EXPECT_EQ(SubnetPrefix(QString()), QString());
}
