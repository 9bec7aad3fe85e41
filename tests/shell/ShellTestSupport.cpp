/*
 * Puts component files and scripts in place for the shell tests and collects the record a launched
 * program leaves.
 */
#include "ShellTestSupport.h"

#include "TempWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

void CopyFile(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy never overwrites, so an older file has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy to " + to.toStdString());
}

void WriteScript(const QString& path, const QByteArray& body) {
    WriteFileBytes(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList WaitForRecord(const QString& path) {
    // 1000 sleeps of 10 ms give up after about ten seconds.
    for (int attempt = 0; attempt < 1000 && !QFileInfo::exists(path); ++attempt)
        QThread::msleep(10);
    if (!QFileInfo::exists(path))
        return {};
    return QString::fromUtf8(ReadFileBytes(path)).split(u'\n', Qt::SkipEmptyParts);
}
