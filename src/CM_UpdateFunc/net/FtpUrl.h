#pragma once

#include <QString>
#include <QStringList>

// A remote folder as the client tracks it between requests: absolute, or
// relative to the folder the login put us in.
struct RemoteFolder {
    bool absolute = false;
    QStringList parts;

    // The folder that a CWD to `folder` from here leads to.
    RemoteFolder resolve(const QString& folder) const;
};

// "ftp://host:port"; IPv6 literals get their brackets.
QString FtpBaseUrl(const QString& host, quint16 port);
// URL of the folder itself, ending in '/' (a listing, or just the CWD).
QString FtpFolderUrl(const QString& baseUrl, const RemoteFolder& folder);
// URL of a file relative to the folder.
QString FtpFileUrl(const QString& baseUrl, const RemoteFolder& folder, const QString& file);
