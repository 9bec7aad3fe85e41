#include "RunLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Secret {
    QString text;
    QRegularExpression pattern;
};

struct RunLogState {
    std::unique_ptr<QFile> file;
    std::vector<Secret> secrets;
};

RunLogState& State() {
    static RunLogState state;
    return state;
}

QString Redacted(QString text) {
    for (const Secret& secret : State().secrets)
        text.replace(secret.pattern, QStringLiteral("***"));
    return text;
}

// One line per record: breaks inside a shown text become " / ".
QString OneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(u'\r', QStringLiteral(" / "));
    text.replace(u'\n', QStringLiteral(" / "));
    text.replace(u'\t', u' ');
    return text;
}

void WriteLine(const QString& line) {
    QFile* file = State().file.get();
    if (!file)
        return;
    // Support reads the log after a crash too: every line goes out at once.
    file->write((Redacted(line) + u'\n').toUtf8());
    file->flush();
}

// Removes all but the newest `keep` - 1 run logs, so that with the new one
// the folder holds `keep`.
void Rotate(const QDir& folder, int keep) {
    QFileInfoList logs = folder.entryInfoList({QStringLiteral("run-*.log")}, QDir::Files,
                                              QDir::Name | QDir::Reversed);
    for (qsizetype i = keep - 1; i < logs.size(); ++i)
        QFile::remove(logs[i].filePath());
}

} // namespace

QString DefaultRunLogFolder() {
#ifdef _WIN32
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/belmora");
#else
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(state))
        return state + QStringLiteral("/belmora");
    return QDir::homePath() + QStringLiteral("/.local/state/belmora");
#endif
}

QString OpenRunLog(const QString& file, const QString& firstLine) {
    QString path = file;
    if (path.isEmpty()) {
        const QDir folder(DefaultRunLogFolder());
        if (!QDir().mkpath(folder.path()))
            throw InstallerError(
                QStringLiteral("Cannot create the log folder %1.").arg(folder.path()));
        Rotate(folder, RunLogsKept);
        // Names sort by time, and the process ID keeps two runs apart.
        path = folder.filePath(
            QStringLiteral("run-%1-%2.log")
                .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")))
                .arg(QCoreApplication::applicationPid()));
    }
    auto log = std::make_unique<QFile>(path);
    if (!log->open(QIODevice::WriteOnly | QIODevice::Append))
        throw InstallerError(
            QStringLiteral("Cannot open the log %1: %2").arg(path, log->errorString()));
    State().file = std::move(log);
    RunLogStep(QStringLiteral("start"), QStringLiteral("ok"), firstLine);
    return path;
}

QString RunLogPath() {
    return State().file ? State().file->fileName() : QString();
}

void CloseRunLog() {
    State().file.reset();
}

void RunLogSecret(const QString& secret, bool wholeWords) {
    auto& secrets = State().secrets;
    if (secret.isEmpty())
        return;
    // An account counts where it is not part of a longer ASCII word, so that
    // one named like the products' files leaves "kelo_ERP.Zip" readable.
    const QString escaped = QRegularExpression::escape(secret);
    secrets.push_back(
        {secret, QRegularExpression(wholeWords ? QStringLiteral("(?<![A-Za-z0-9_])") + escaped +
                                                     QStringLiteral("(?![A-Za-z0-9_])")
                                               : escaped)});
    // Longest first, so that a secret inside another is not half replaced.
    std::stable_sort(secrets.begin(), secrets.end(), [](const Secret& a, const Secret& b) {
        return a.text.size() > b.text.size();
    });
}

void RunLogStep(const QString& step, const QString& outcome, const QString& figures) {
    if (!State().file)
        return;
    WriteLine(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u'\t' + step + u'\t' +
              outcome + u'\t' + OneLine(figures));
}
