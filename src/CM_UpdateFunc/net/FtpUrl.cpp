/*
 * Builds the URLs that libcurl needs for FTP from a tracked folder and a file name. Paths are cut
 * into segments and each segment is percent-encoded on its own, so the slashes that join them stay
 * literal.
 */
#include "FtpUrl.h"

#include <QUrl>

namespace {

QStringList Segments(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString Encoded(const QStringList& segments) {
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString& s : segments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(s));
    return encoded.join(u'/');
}

} // namespace

RemoteFolder RemoteFolder::resolve(const QString& folder) const {
    // An absolute path replaces the tracked folder and a relative one is appended: from a/b, "c"
    // gives a/b/c. ".." is kept as a plain segment here.
    if (folder.startsWith(u'/'))
        return RemoteFolder{true, Segments(folder)};
    return RemoteFolder{absolute, parts + Segments(folder)};
}

QString FtpBaseUrl(const QString& host, quint16 port) {
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("ftp://%1:%2").arg(h).arg(port);
}

QString FtpFolderUrl(const QString& baseUrl, const RemoteFolder& folder) {
    // libcurl takes the URL path as relative to the login folder; an encoded
    // leading slash makes it absolute ("CWD /a/b").
    QString url = baseUrl + u'/';
    if (folder.absolute)
        url += QStringLiteral("%2F");
    if (!folder.parts.isEmpty())
        url += Encoded(folder.parts);
    // The login folder itself adds nothing, because the base's slash already ends the URL.
    if (folder.absolute || !folder.parts.isEmpty())
        url += u'/';
    return url;
}

QString FtpFileUrl(const QString& baseUrl, const RemoteFolder& folder, const QString& file) {
    return FtpFolderUrl(baseUrl, folder) + Encoded(Segments(file));
}
