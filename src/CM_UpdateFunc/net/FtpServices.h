#pragma once

#include "ChecksumCheck.h"
#include "DownloadOutcome.h"
#include "FtpClient.h"
#include "PortText.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <system_error>

// Up to four attempts, alternating passive and active mode from `passive`.
// Every failed attempt appends "Exception [retry N] " + message to errorText.
// `transient`, when given, is cleared when an attempt failed for a reason
// that a later try cannot cure (a refused login, TLS).
bool FtpConnect(FtpClient& client, const QString& host, const QString& port, const QString& user,
                const QString& password, bool passive, std::int32_t& retryCount, QString& errorText,
                bool* transient = nullptr);

// Sum of the SIZE answers (-1 for a file the server cannot size); on an error
// the partial total, with the message shown when showErrors.
double FtpTotalSize(const QString& host, const QString& port, const QString& user,
                    const QString& password, const QString& remoteFolder,
                    const QStringList& fileNames, bool passive, bool showErrors, FtpClient* client);

// FtpDownload without the message box. With `check`, as FtpDownload's. With
// `keepForRetry` a download cut
// short for a reason that may pass keeps its part file (hidden, beside the
// target) with the server's size and time, asked once it failed; the next
// download of the same file continues it only while the server still gives
// both the same (a part file found there is the one time it asks before
// the download).
DownloadOutcome FetchFile(const QString& host, const QString& port, const QString& user,
                          const QString& password, const QString& remoteFolder,
                          const QString& remoteFile, const QString& localFile, bool passive,
                          FtpClient* client, bool keepForRetry, ChecksumCheck* check = nullptr);

// Fetches one file; true when the local file exists afterwards. On any error
// no local file remains, the message is shown when showErrors, and the result
// is false. The connection values are used only when `client` is null or not
// connected. With `check`, the file is hashed as it is written and, when a
// checksum is expected, refused unless it matches.
bool FtpDownload(const QString& host, const QString& port, const QString& user,
                 const QString& password, const QString& remoteFolder, const QString& remoteFile,
                 const QString& localFile, bool passive, bool showErrors, FtpClient* client,
                 ChecksumCheck* check = nullptr);
