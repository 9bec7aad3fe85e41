#include "SettingsStores.h"

#include "BlankText.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PlatformText.h"
#include "ProfileFile.h"
#include "RegistryStore.h"
#include "ServiceHooks.h"

#include <optional>

namespace {

// ": " and the system's reason, when there is one.
QString WithReason(const std::error_code& reason) {
    return reason ? QStringLiteral(": ") + QString::fromLocal8Bit(reason.message()) : QString();
}

platform::RegistryRoot RootOf(bool localMachine) {
    return localMachine ? platform::RegistryRoot::LocalMachine
                        : platform::RegistryRoot::CurrentUser;
}

} // namespace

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
    // Unsigned 32-bit arithmetic keeping the low 16 bits: 16-bit operands
    // would be promoted to int, whose product can overflow.
    const std::uint32_t multiplier = Deployment().ScramblerMultiplier;
    const std::uint32_t addend = Deployment().ScramblerAddend;
    std::uint32_t k = key;
    QString bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const std::uint32_t b = (c.unicode() & 0xFFu) ^ (k >> 8);
        bytes += QChar(static_cast<char16_t>(b));
        k = ((k + b) * multiplier + addend) & 0xFFFFu;
    }
    return HexEncode(bytes);
}

void RegWriteString(const QString& valueName, const QString& value, const QString& keyPath,
                    bool localMachine) {
    std::optional<platform::RegistryKey> key;
    try {
        key = platform::RegistryKey::Open(RootOf(localMachine), ToU16(keyPath), true);
    } catch (const platform::RegistryStoreError& e) {
        throw InstallerError(QStringLiteral("Failed to set data for '%1': %2")
                                 .arg(valueName, QString::fromLocal8Bit(e.what())));
    }
    if (!key)
        return;
    const platform::RegistryValue data{
        platform::RegistryValueType::String, std::u16string(ToU16(value)), {}};
    platform::RegistryKey::WriteReport report;
    if (!key->Write(ToU16(valueName), data, &report))
        throw InstallerError(QStringLiteral("Failed to set data for '%1'").arg(valueName) +
                             WithReason(report.reason));
    if (!report.damagedKeptAs.empty())
        ShowServiceError(QStringLiteral("The registry store was damaged; it is kept as %1 and '%2' "
                                        "was written into a new one.")
                             .arg(FromPath(report.damagedKeptAs), valueName));
}

QString RegReadString(const QString& valueName, const QString& subKey, const QString& defaultValue,
                      const QString& keyPath, bool localMachine) {
    QString result = defaultValue;
    std::optional<platform::RegistryKey> key;
    try {
        key = platform::RegistryKey::Open(RootOf(localMachine), ToU16(keyPath + subKey), false);
    } catch (const platform::RegistryStoreError&) {
        // Without a store there is no key, and a missing key reads as the default.
    }
    if (key) {
        result.clear();
        if (const auto value = key->Read(ToU16(valueName))) {
            if (value->type != platform::RegistryValueType::String &&
                value->type != platform::RegistryValueType::ExpandString)
                throw InstallerError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
            result = FromU16(value->text);
        }
    }
    return result.isEmpty() ? defaultValue : result;
}

void IniWriteString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value, IniValueUse use) {
    if (fileName.isEmpty())
        return;
    std::error_code reason;
    const auto result = platform::WriteProfileString(
        ToPath(fileName), ToU16(section), ToU16(key), ToU16(value),
        Deployment().AnsiCodePage.toStdString(),
        use == IniValueUse::DisplayOnly ? platform::Unrepresentable::Question
                                        : platform::Unrepresentable::Fail,
        &reason);
    if (result != platform::ProfileWriteResult::Written)
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(fileName) +
                             WithReason(reason));
}
