/*
 * Pins down how a reply is taken apart: Base64 is decoded to UTF-8 text, the text is split at bars
 * into items, and the fields are checked before use. Failures come back as values: an empty string
 * for text that cannot be decoded, a message for a bad field, and nullopt when nothing is wrong.
 */
#include "AuthReply.h"

#include "SubnetPrefix.h"

#include <gtest/gtest.h>

TEST(AuthReplyText, Base64OverUtf8) {
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("7ZWc6riA")), QStringLiteral("한글"));
    // The line break inside the Base64 is skipped: "YT1i" gives "a=b" and "fGM9ZA==" gives "|c=d".
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("YT1i\r\nfGM9ZA==")), QStringLiteral("a=b|c=d"));
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("not*base64")), QString());
    // This is valid Base64 for the single byte FF, which no UTF-8 text can contain.
    EXPECT_EQ(DecodeBase64Utf8(QStringLiteral("/w==")), QString()); // not UTF-8
}

TEST(AuthReplyText, TextBeforeAndAfter) {
    EXPECT_EQ(TextBefore(QStringLiteral("a:b:c"), u':'), QStringLiteral("a"));
    EXPECT_EQ(TextBefore(QStringLiteral("abc"), u':'), QStringLiteral("abc"));
    EXPECT_EQ(TextAfter(QStringLiteral("a:b:c"), u':', true), QStringLiteral("b:c"));
    // The last argument decides what a missing separator gives: nothing with true, the whole text
    // with false.
    EXPECT_EQ(TextAfter(QStringLiteral("abc"), u':', true), QString());
    EXPECT_EQ(TextAfter(QStringLiteral("abc"), u':', false), QStringLiteral("abc"));
}

TEST(AuthReplyText, ItemsSplitAtEveryBarWithNothingTrimmed) {
    const ReplyItems items(QStringLiteral(" A=1|a=2|B= x=y |C|"));
    // The bar at the end opens a fifth, empty item; for the same reason a null string counts as
    // one item.
    EXPECT_EQ(items.Count(), 5);
    // Names match without regard to case, but blanks count: " a" finds " A=1" and "A" finds "a=2".
    EXPECT_EQ(items.Value(QStringLiteral(" a")), QStringLiteral("1")); // " A", blank kept
    EXPECT_EQ(items.Value(QStringLiteral("A")), QStringLiteral("2"));
    // The value starts after the first "=", so a second one belongs to it.
    EXPECT_EQ(items.Value(QStringLiteral("b")), QStringLiteral(" x=y "));
    EXPECT_EQ(items.Value(QStringLiteral("C")), QString());
    EXPECT_EQ(ReplyItems(QString()).Count(), 1);
}

TEST(AuthReplyText, SubnetPrefix) {
    EXPECT_EQ(SubnetPrefix(QStringLiteral("192.168.10.20")), QStringLiteral("192.168.10."));
    // The text up to and including the last dot is kept; without a dot there is no prefix.
    EXPECT_EQ(SubnetPrefix(QStringLiteral("10.1")), QStringLiteral("10."));
    EXPECT_EQ(SubnetPrefix(QStringLiteral("host")), QString());
    EXPECT_EQ(SubnetPrefix(QString()), QString());
}

// A reply field goes into FTP commands and the configuration file: a line
// break there would end one command and start another.
TEST(AuthReplyText, FieldsThatWouldInjectACommandOrExhaustMemoryAreNamedNotShown) {
    const QString fine = QStringLiteral("FTPOUTIP=127.0.0.1:21|FTPUSER=kelo|FTPPASS=pw|PW=x");
    EXPECT_EQ(ReplyFieldProblem(ReplyItems(fine)), std::nullopt);
    // Only compared: a trailing line break just fails to match.
    EXPECT_EQ(ReplyFieldProblem(ReplyItems(fine + QStringLiteral("\r\n"))), std::nullopt);

    // One character over the limit, the shortest value that must be refused.
    const QString longValue(MaxReplyFieldLength + 1, u'a');
    // The message spells the field its own way, FTPPASS even for "ftppass", and leaves out the
    // value, which may be a password. PW may hold a line break, as above, but is still held to the
    // length limit.
    const struct {
        QString items;
        QString problem;
    } cases[] = {
        {QStringLiteral("FTPUSER=kelo|FTPPASS=pw\r\nMKD /injected"),
         QStringLiteral("FTPPASS in the reply holds a line break or NUL")},
        {QStringLiteral("FTPUSER=kelo\nSITE x|FTPPASS=pw"),
         QStringLiteral("FTPUSER in the reply holds a line break or NUL")},
        {QStringLiteral("FTPOUTIP=host\r:21|FTPUSER=kelo"),
         QStringLiteral("FTPOUTIP in the reply holds a line break or NUL")},
        {QStringLiteral("FTPINIP=host|DBSID=orcl@scott/ti") + QChar(u'\0') + QStringLiteral("ger"),
         QStringLiteral("DBSID in the reply holds a line break or NUL")},
        {QStringLiteral("Vendor_NM=a\nb|x=y"),
         QStringLiteral("Vendor_NM in the reply holds a line break or NUL")},
        {QStringLiteral("ftppass=") + longValue + QStringLiteral("|x=y"),
         QStringLiteral("FTPPASS in the reply is longer than 1024 characters")},
        {QStringLiteral("PW=") + longValue + QStringLiteral("|x=y"),
         QStringLiteral("PW in the reply is longer than 1024 characters")},
    };
    for (const auto& c : cases) {
        const auto problem = ReplyFieldProblem(ReplyItems(c.items));
        EXPECT_EQ(problem, c.problem) << c.items.left(60).toStdString();
    }
}
