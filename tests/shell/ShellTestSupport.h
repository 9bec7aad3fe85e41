#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Sets an environment variable for its lifetime and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool wasSet_;
};

// Copies a built file, creating the folders on the way.
void CopyFile(const QString& from, const QString& to);

// Writes an executable shell script.
void WriteScript(const QString& path, const QByteArray& body);

// Waits, at most a few seconds' worth of short sleeps, for a file that a
// started program writes by renaming it into place; its lines, or an empty
// list when it never came.
QStringList WaitForRecord(const QString& path);
