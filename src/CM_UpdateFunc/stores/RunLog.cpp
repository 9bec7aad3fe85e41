#include "RunLog.h"

#include "EscapedText.h"
#include "PlatformText.h"
#include "UserStateFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Secret {
    QString text;
    bool wholeWords;
    SecretScope scope;
    bool operator==(const Secret&) const = default;
};

struct RunLogState {
    std::unique_ptr<QFile> file;
    std::vector<Secret> secrets;
};

RunLogState& State() {
    static RunLogState state;
    return state;
}

bool IsWordCharacter(QChar c) {
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_');
}

// Every occurrence of `text` replaced; with wholeWords only those that are
// not part of a longer ASCII word, so that an account named like the
// products' files leaves "kelo_ERP.Zip" readable. A plain search: a secret
// of any length and content is found as it is.
QString Replaced(const QString& text, const QString& secret, bool wholeWords) {
    const QString mask = QStringLiteral("***");
    QString result;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at + 1)) {
        if (at < copied)
            continue;
        const qsizetype end = at + secret.size();
        if (wholeWords && ((at > 0 && IsWordCharacter(text[at - 1])) ||
                           (end < text.size() && IsWordCharacter(text[end]))))
            continue;
        result += QStringView(text).sliced(copied, at - copied);
        result += mask;
        copied = end;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

// The log hides every secret wherever it is. What is shown hides them as
// whole words only, so that a short password does not blot out every word
// it is part of in a message.
QString Redacted(QString text, bool forTheLog) {
    // Longest first, so that a secret inside another is not half replaced.
    for (const Secret& secret : State().secrets) {
        if (forTheLog)
            text = Replaced(text, secret.text, secret.wholeWords);
        else if (secret.scope == SecretScope::Everywhere)
            text = Replaced(text, secret.text, true);
    }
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
    file->write((RunLogRedacted(line) + u'\n').toUtf8());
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
    const std::filesystem::path folder = platform::UserStateFolder();
    return folder.empty() ? QString() : QDir::fromNativeSeparators(FromPath(folder / "belmora"));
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
    // What a user did and where: nobody else's business on a shared PC.
    if (!log->open(QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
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
    State().secrets.clear();
}

void RunLogSecret(const QString& secret, bool wholeWords, SecretScope scope) {
    auto& secrets = State().secrets;
    const Secret added{secret, wholeWords, scope};
    if (secret.isEmpty() || std::find(secrets.begin(), secrets.end(), added) != secrets.end())
        return;
    secrets.push_back(added);
    std::stable_sort(secrets.begin(), secrets.end(), [](const Secret& a, const Secret& b) {
        return a.text.size() > b.text.size();
    });
}

QString RunLogRedacted(const QString& text) {
    return Redacted(text, true);
}

QString ShownRedacted(const QString& text) {
    return Redacted(text, false);
}

void RunLogStep(const QString& step, const QString& outcome, const QString& figures) {
    if (!State().file)
        return;
    WriteLine(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u'\t' + step + u'\t' +
              outcome + u'\t' + OneLine(figures));
}

void RunLogWarning(const QString& step, const QString& text) {
    RunLogStep(step, QStringLiteral("warning"), text);
    std::fprintf(stderr, "%s\n", EscapedText(ShownRedacted(text)).toUtf8().constData());
    std::fflush(stderr);
}
