/*
 * Writes and reads string values in the registry, writes entries to profile files, and turns text
 * into scrambled hex. The registry functions share RootOf to pick the hive and convert each string
 * to UTF-16 on the way to the platform layer. A RegistryError, or a profile write that does not
 * end as Written, leaves here as InstallerError. ScrambleText takes its two constants from the
 * deployment settings and passes its bytes through HexEncode.
 */
#include "SettingsStores.h"

#include "BlankText.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PlatformText.h"
#include "ProfileFile.h"
#include "RegistryStore.h"

namespace {

platform::RegistryRoot RootOf(bool localMachine) {
    return localMachine ? platform::RegistryRoot::LocalMachine
                        : platform::RegistryRoot::CurrentUser;
}

} // namespace

// Takes only the low byte of each character, so the result has two digits per character: "AB"
// gives "4142", and U+0141 gives "41" just as "A" does.
QString HexEncode(const QString& text) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString hex;
    hex.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t low = c.unicode() & 0xFF;
        hex += QChar(digits[low >> 4]);
        hex += QChar(digits[low & 0xF]);
    }
    return hex;
}

QString ScrambleText(const QString& text, std::uint16_t key) {
    if (IsBlankText(text))
        return {};
    const std::uint16_t multiplier = Deployment().ScramblerMultiplier;
    const std::uint16_t addend = Deployment().ScramblerAddend;
    QString bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // The key's high byte masks the character's low byte: "A" (0x41) under key 0x1234 gives
        // 0x41 ^ 0x12 = 0x53. That result then feeds the next key, so the order of characters
        // matters.
        const auto b = static_cast<std::uint16_t>((c.unicode() & 0xFF) ^ (key >> 8));
        bytes += QChar(b);
        key = static_cast<std::uint16_t>(static_cast<std::uint16_t>(key + b) * multiplier + addend);
    }
    return HexEncode(bytes);
}

void RegWriteString(const QString& valueName, const QString& value, const QString& keyPath,
                    bool localMachine) {
    try {
        platform::WriteRegistryString(RootOf(localMachine), ToU16(keyPath), ToU16(valueName),
                                      ToU16(value));
    } catch (const platform::RegistryError& e) {
        throw InstallerError(QString::fromUtf8(e.what()));
    }
}

QString RegReadString(const QString& valueName, const QString& subKey, const QString& defaultValue,
                      const QString& keyPath, bool localMachine) {
    try {
        // The two parts are joined as they are: one of them must bring the backslash between them.
        return FromU16(platform::ReadRegistryString(RootOf(localMachine), ToU16(keyPath + subKey),
                                                    ToU16(valueName), ToU16(defaultValue)));
    } catch (const platform::RegistryError& e) {
        throw InstallerError(QString::fromUtf8(e.what()));
    }
}

void IniWriteString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value) {
    if (fileName.isEmpty())
        return;
    const auto result = platform::WriteProfileEntry(
        ToPath(fileName), ToU16(section), ToU16(key), ToU16(value),
        platform::CodePage::SystemAnsi(Deployment().AnsiCodePage.toStdString()));
    if (result != platform::ProfileWriteResult::Written)
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(fileName));
}
