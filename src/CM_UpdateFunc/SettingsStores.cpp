#include "SettingsStores.h"

#include "BlankText.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PlatformText.h"
#include "ProfileFile.h"
#include "RegistryStore.h"
#include "ServiceHooks.h"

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
    const std::uint16_t multiplier = Deployment().ScramblerMultiplier;
    const std::uint16_t addend = Deployment().ScramblerAddend;
    QString bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const auto b = static_cast<std::uint16_t>((c.unicode() & 0xFF) ^ (key >> 8));
        bytes += QChar(b);
        key = static_cast<std::uint16_t>(static_cast<std::uint16_t>(key + b) * multiplier + addend);
    }
    return HexEncode(bytes);
}

void RegWriteString(const QString& valueName, const QString& value, const QString& keyPath,
                    bool localMachine) {
    auto key = platform::RegistryKey::Open(RootOf(localMachine), ToU16(keyPath), true);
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
    if (const auto key =
            platform::RegistryKey::Open(RootOf(localMachine), ToU16(keyPath + subKey), false)) {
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
                    const QString& value) {
    if (fileName.isEmpty())
        return;
    std::error_code reason;
    const auto result =
        platform::WriteProfileString(ToPath(fileName), ToU16(section), ToU16(key), ToU16(value),
                                     Deployment().AnsiCodePage.toStdString(), &reason);
    if (result != platform::ProfileWriteResult::Written)
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(fileName) +
                             WithReason(reason));
}
