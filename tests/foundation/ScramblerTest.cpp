/*
 * Pins the text scrambling and the hex encoding to fixed results. The multiplier and addend come
 * from the process-wide Deployment settings, so the fixture sets them before each test and puts
 * the old ones back, while the start key is passed with each call. One group of tests compares
 * with known texts, another reverses the result with a separate reader written here.
 */
#include "DeploymentSettings.h"
#include "SettingsStores.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t Key = 0x1234;

// The scrambler's constants of these tests; the expected texts below were
// worked out by hand from the algorithm, not by this code.
class Scrambler : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Deployment();
        Deployment().ScramblerMultiplier = 0x9E37;
        Deployment().ScramblerAddend = 0x7F4A;
    }
    void TearDown() override { Deployment() = saved_; }

private:
    DeploymentSettings saved_;
};

// What the installed programs do with a scrambled value: the low byte of each
// character back, with the same three constants.
QString Unscramble(const QString& hex, std::uint16_t key) {
    QString text;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const auto b = static_cast<std::uint16_t>(hex.mid(i, 2).toUInt(nullptr, 16));
        text += QChar(b ^ (key >> 8));
        // Widened to 32 unsigned bits so that the product wraps in a defined way; the cast keeps
        // the low 16 bits.
        key = static_cast<std::uint16_t>((std::uint32_t{key} + b) * 0x9E37u + 0x7F4Au);
    }
    return text;
}

TEST_F(Scrambler, GivesTheExpectedTexts) {
    const struct {
        QString text;
        // White space alone gives an empty text, but a leading space before other characters is
        // kept and scrambled. Only the low byte of a character counts: U+AC41 ends in 0x41, so it
        // gives the same as "A".
        QString scrambled;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\r\n "), QString()},
        {QStringLiteral("a"), QStringLiteral("73")},
        {QStringLiteral(" a"), QStringLiteral("3206")},
        {QStringLiteral("xAy"), QStringLiteral("6A427A")},
        {QStringLiteral("x\uAC41y"), QStringLiteral("6A427A")},
        {QStringLiteral("192.168.0.10"), QStringLiteral("2318B946BFE35B06EBC6C5F7")},
        {QStringLiteral("True"), QStringLiteral("46B19646")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrambleText(c.text, Key), c.scrambled) << c.text.toStdString();
        EXPECT_EQ(ScrambleText(c.text, Key), ScrambleText(c.text, Key)) << "no state between calls";
    }
}

TEST_F(Scrambler, RoundTripsThroughTheReadersUnscrambling) {
    // All texts are plain ASCII, since the high byte of a character would be lost and could not
    // come back.
    for (const QString& text : {QStringLiteral("10.20.30.40:8800"), QStringLiteral(" pass word "),
                                QStringLiteral("ORCL1234"), QStringLiteral("True")}) {
        // The smallest and the largest key check both ends of the range.
        for (const std::uint16_t key : {std::uint16_t{0}, Key, std::uint16_t{0xFFFF}}) {
            const QString scrambled = ScrambleText(text, key);
            EXPECT_EQ(scrambled.size(), 2 * text.size());
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(scrambled).hasMatch());
            EXPECT_EQ(Unscramble(scrambled, key), text);
        }
    }
}

// Constants near 65535 make the key arithmetic overflow a 32-bit int unless it
// is unsigned; the expected texts come from an independent reference.
TEST_F(Scrambler, LargeConstantsWrapAtSixteenBits) {
    const struct {
        std::uint16_t key, multiplier, addend;
        QString text, scrambled;
    } cases[] = {
        {0xFFFF, 0xFFFF, 0xFFFF, QStringLiteral("kelo"), QStringLiteral("949A9390")},
        {0xFFFF, 0xFFFF, 0xFFFF, QStringLiteral("ftp-pass"), QStringLiteral("998B70D28F9E8C8C")},
        {0x8000, 0xFFF1, 0x0001, QStringLiteral("192.168.0.10"),
         QStringLiteral("B14C258D6DB9BFD021D21991")},
        {0xFEDC, 0xC001, 0xFFFF, QStringLiteral("True"), QStringLiteral("AA0D8A25")},
    };
    for (const auto& c : cases) {
        // Replaces the constants of SetUp for this case; TearDown restores the saved ones after
        // the last.
        Deployment().ScramblerMultiplier = c.multiplier;
        Deployment().ScramblerAddend = c.addend;
        EXPECT_EQ(ScrambleText(c.text, c.key), c.scrambled) << c.text.toStdString();
    }
}

TEST(HexEncode, TwoUpperCaseDigitsPerCodeUnit) {
    EXPECT_EQ(HexEncode(QStringLiteral("abc")), QStringLiteral("616263"));
    EXPECT_EQ(HexEncode(QString()), QString());
    // Code units below 0x10 still take two digits, so 0x01 becomes "01".
    EXPECT_EQ(HexEncode(QString(QChar(0x00FE)) + QChar(0x0001)), QStringLiteral("FE01"));
}

} // namespace
