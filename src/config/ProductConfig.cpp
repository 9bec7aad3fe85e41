#include "ProductConfig.h"

#include "ConnectionSettings.h"
#include "InstallerState.h"
#include "ProductCatalogue.h"
#include "SettingsStores.h"

#include <utility>
#include <vector>

namespace {

const QString MainSection = QStringLiteral("CONFIG");

QString Scrambled(const QString& value) {
    return ScrambleText(value, CurrentScrambler());
}

// Entries of one section taken down now and written later, on any thread:
// the writer holds the file, the section and the values; the write reads only
// the deployment's code page, set once at start.
class PendingEntries {
public:
    explicit PendingEntries(QString section)
        : file_(ConfigFilePath()), section_(std::move(section)) {}

    void add(const QString& key, const QString& value, IniValueUse use = IniValueUse::Exact) {
        entries_.push_back({key, value, use});
    }

    std::function<void()> writer() && {
        return [file = file_, section = section_, entries = std::move(entries_)] {
            for (const Entry& e : entries)
                IniWriteString(file, section, e.key, e.value, e.use);
        };
    }

private:
    struct Entry {
        QString key;
        QString value;
        IniValueUse use;
    };
    QString file_;
    QString section_;
    std::vector<Entry> entries_;
};

} // namespace

QString ConfigFilePath() {
    return InstallerState.InstallFolder + QString::fromUtf16(ProductCatalogue::ConfigFileName);
}

void WriteProductConfig(const QString& sectionPrefix, const ProductConfigTexts& texts) {
    ProductConfigWriter(sectionPrefix, texts)();
}

std::function<void()> ProductConfigWriter(const QString& sectionPrefix,
                                          const ProductConfigTexts& texts) {
    PendingEntries entries(sectionPrefix + MainSection);
    const auto& c = ConnectionSettings;
    // The installed programs read these in this order from a new file.
    // Shown to people only: a character the code page lacks may become '?'.
    entries.add(QStringLiteral("VENDOR"), texts.Vendor, IniValueUse::DisplayOnly);
    for (const ConnectionTextField& f : ConnectionTextFields) {
        entries.add(QString::fromLatin1(f.Name), Scrambled(c.*f.Field));
        if (f.Field == &TConnectionSettings::FTPADMINPASS)
            entries.add(QStringLiteral("FTPPASSIVE"),
                        Scrambled(c.FTPPASSIVE ? QStringLiteral("True") : QStringLiteral("False")));
    }
    entries.add(QStringLiteral("INOUT"), texts.InOut, IniValueUse::DisplayOnly);
    return std::move(entries).writer();
}

void WriteExecutableEntry(const QString& executable) {
    IniWriteString(ConfigFilePath(), MainSection, QStringLiteral("FTP_EXEC"), executable);
}

std::function<void()> FtpEntriesWriter(const QString& host, std::uint16_t port, const QString& user,
                                       const QString& password) {
    PendingEntries entries(MainSection);
    entries.add(QStringLiteral("FTP_HOST"), host);
    entries.add(QStringLiteral("FTP_PORT"), QString::number(port));
    entries.add(QStringLiteral("FTP_USER"), Scrambled(user));
    entries.add(QStringLiteral("FTP_PASS"), Scrambled(password));
    return std::move(entries).writer();
}
