#include "ActivityLog.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "PlatformText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <string_view>
#include <utility>

namespace {

const QString LogFileName = QStringLiteral("Log.txt");

// A log someone saved with a byte-order mark keeps it, and its encoding.
struct LogEncoding {
    std::string_view byteOrderMark;
    platform::CodePage codePage;
};

LogEncoding EncodingOf(std::string_view existing) {
    for (const auto& [mark, codePage] :
         {std::pair{"\xEF\xBB\xBF", "UTF-8"}, std::pair{"\xFF\xFE", "UTF-16LE"},
          std::pair{"\xFE\xFF", "UTF-16BE"}})
        if (existing.starts_with(mark))
            return {mark, codePage};
    return {{}, platform::CodePage::SystemAnsi(Deployment().AnsiCodePage.toStdString())};
}

// The log is read by people, not programs: a character the code page lacks
// becomes '?' rather than losing the whole entry.
std::string EncodeEntry(const QString& entry, const platform::CodePage& codePage) {
    const auto bytes =
        platform::EncodeText(ToU16(entry), codePage, platform::Unrepresentable::Question);
    if (!bytes)
        throw InstallerError(QStringLiteral("Unable to write to %1").arg(LogFileName));
    return *bytes;
}

} // namespace

void WriteLog(const QString& message) {
    const auto path = ToPath(LogFileName);
    std::string existing;
    try {
        existing = platform::ReadWholeFile(path).value_or(std::string());
    } catch (const std::filesystem::filesystem_error& e) {
        throw InstallerError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(LogFileName, QString::fromLocal8Bit(e.code().message())));
    }
    // Every line of the file ends with CR LF, also those inside a message.
    QString entry =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss")) + message;
    entry.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\r\n"));
    entry += QStringLiteral("\r\n");
    const LogEncoding encoding = EncodingOf(existing);
    const std::string body = existing.substr(encoding.byteOrderMark.size());
    std::error_code reason;
    if (!platform::ReplaceFileAtomically(path,
                                         std::string(encoding.byteOrderMark) +
                                             EncodeEntry(entry, encoding.codePage) + body,
                                         &reason))
        throw InstallerError(QStringLiteral("Unable to write to %1: %2")
                                 .arg(LogFileName, QString::fromLocal8Bit(reason.message())));
}
