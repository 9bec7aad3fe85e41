/*
 * Writes and reads the registry and profile-file values, and scrambles texts into hex digits. The
 * store functions convert Qt texts for the platform layer and turn its failures into
 * InstallerError. RegWriteString builds on RegWriteStringUnshown and differs only in showing the
 * notice that the latter returns. ScrambleText runs a 16-bit key over the text and passes the
 * resulting bytes to HexEncode.
 */
#include "SettingsStores.h"

#include "BlankText.h"
#include "DeploymentSettings.h"
#include "HexDigits.h"
#include "InstallerError.h"
#include "PlatformText.h"
#include "ProfileFile.h"
#include "RegistryStore.h"
#include "ServiceHooks.h"

#include <optional>

namespace {

// ": " and the system's reason, when there is one.
QString WithReason(const std::error_code& reason) {
    // A cleared error code adds nothing, so the caller can append the result unconditionally.
    return reason ? QStringLiteral(": ") + QString::fromLocal8Bit(reason.message()) : QString();
}

platform::RegistryRoot RootOf(bool localMachine) {
    return localMachine ? platform::RegistryRoot::LocalMachine
                        : platform::RegistryRoot::CurrentUser;
}

} // namespace

QString HexEncode(const QString& text) {
    using platform::HexDigits;
    QString hex;
    hex.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Only the low byte survives: U+0041 gives "41", but U+AC00 gives "00", so the original
        // text cannot be recovered from units above 255.
        const char16_t low = c.unicode() & 0xFF;
        hex += QLatin1Char(HexDigits[low >> 4]);
        hex += QLatin1Char(HexDigits[low & 0xF]);
    }
    return hex;
}

QString ScrambleText(const QString& text, const ScramblerParameters& scrambler) {
    if (IsBlankText(text))
        return {};
    // Unsigned 32-bit arithmetic keeping the low 16 bits: 16-bit operands
    // would be promoted to int, whose product can overflow.
    const std::uint32_t multiplier = scrambler.Multiplier;
    const std::uint32_t addend = scrambler.Addend;
    std::uint32_t k = scrambler.Key;
    QString bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // With k at 0x1234, 'A' (0x41) becomes 0x12 ^ 0x41 = 0x53. Since k stays within 16 bits, k
        // >> 8 is one byte and so is b.
        const std::uint32_t b = (c.unicode() & 0xFFu) ^ (k >> 8);
        bytes += QChar(static_cast<char16_t>(b));
        // The next key depends on the scrambled byte, not the plain one, so each output byte
        // depends on those before it. The product may wrap at 32 bits, which leaves the low 16
        // bits kept here correct.
        k = ((k + b) * multiplier + addend) & 0xFFFFu;
    }
    // Every unit is at most 0xFF here, so HexEncode's mask loses nothing.
    return HexEncode(bytes);
}

QString ScrambleText(const QString& text, std::uint16_t key) {
    ScramblerParameters scrambler = CurrentScrambler();
    // Changes only this local copy; the parameters in force keep their own key.
    scrambler.Key = key;
    return ScrambleText(text, scrambler);
}

QString RegWriteStringUnshown(const QString& valueName, const QString& value,
                              const QString& keyPath, bool localMachine) {
    platform::RegistryKey::WriteReport report;
    try {
        platform::WriteRegistryString(RootOf(localMachine), ToU16(keyPath), ToU16(valueName),
                                      ToU16(value), &report);
    } catch (const platform::RegistryError& e) {
        throw InstallerError(QString::fromUtf8(e.what()));
    }
    // Reached only when the write did not throw, so a notice about a damaged store goes with a
    // value that was written.
    if (report.damagedKeptAs.empty())
        return {};
    return QStringLiteral("The registry store was damaged; it is kept as %1 and '%2' "
                          "was written into a new one.")
        .arg(FromPath(report.damagedKeptAs), valueName);
}

void RegWriteString(const QString& valueName, const QString& value, const QString& keyPath,
                    bool localMachine) {
    const QString notice = RegWriteStringUnshown(valueName, value, keyPath, localMachine);
    if (!notice.isEmpty())
        ShowServiceError(notice);
}

QString RegReadString(const QString& valueName, const QString& subKey, const QString& defaultValue,
                      const QString& keyPath, bool localMachine) {
    try {
        // keyPath and subKey are joined without a separator, so one of them has to supply the
        // backslash between them.
        return FromU16(platform::ReadRegistryString(RootOf(localMachine), ToU16(keyPath + subKey),
                                                    ToU16(valueName), ToU16(defaultValue)));
    } catch (const platform::RegistryError& e) {
        throw InstallerError(QString::fromUtf8(e.what()));
    }
}

void IniWriteString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value, IniValueUse use) {
    if (fileName.isEmpty())
        return;
    std::error_code reason;
    // With Exact, a character the code page lacks makes the write fail; DisplayOnly lets it
    // through as '?'.
    const auto result = platform::WriteProfileEntry(
        ToPath(fileName), ToU16(section), ToU16(key), ToU16(value),
        platform::CodePage::SystemAnsi(Deployment().AnsiCodePage.toStdString()),
        use == IniValueUse::DisplayOnly ? platform::Unrepresentable::Question
                                        : platform::Unrepresentable::Fail,
        &reason);
    // Any result but Written is thrown. When the failure left no system error in reason, the
    // message ends after the file name.
    if (result != platform::ProfileWriteResult::Written)
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(fileName) +
                             WithReason(reason));
}
