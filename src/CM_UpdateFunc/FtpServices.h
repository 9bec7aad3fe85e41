#pragma once

#include "FtpClient.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// A port given as text: decimal, 21 when empty or not a valid port.
std::uint16_t FtpPortFromText(const QString& port);

// Up to four attempts, alternating passive and active mode from `passive`.
// Every failed attempt appends "Exception [retry N] " + message to errorText.
bool FtpConnect(FtpClient& client, const QString& host, const QString& port, const QString& user,
                const QString& password, bool passive, std::int32_t& retryCount,
                QString& errorText);

// Sum of the SIZE answers (-1 for a file the server cannot size); on an error
// the partial total, with the message shown when showErrors.
double FtpTotalSize(const QString& host, const QString& port, const QString& user,
                    const QString& password, const QString& remoteFolder,
                    const QStringList& fileNames, bool passive, bool showErrors, FtpClient* client);

// Fetches one file; true when the local file exists afterwards. On any error
// no local file remains, the message is shown when showErrors, and the result
// is false. The connection values are used only when `client` is null or not
// connected.
bool FtpDownload(const QString& host, const QString& port, const QString& user,
                 const QString& password, const QString& remoteFolder, const QString& remoteFile,
                 const QString& localFile, bool passive, bool showErrors, FtpClient* client);
