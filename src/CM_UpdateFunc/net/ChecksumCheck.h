#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The SHA-256 a file should have, where it was listed ("SHA256SUMS",
// "kelo_ERP.Zip.sha256") and where the file lies ("on the server", "in
// /srv/belmora"), for the message when it differs.
struct ExpectedChecksum {
    QByteArray sha256; // 32 bytes
    QString listedIn;
    QString origin;
};

// What a fetch is checked against and what it got. Given to a fetch, the
// file is hashed as it is written; with `expected`, a file that differs is
// refused before it takes its name, so it never appears.
struct ChecksumCheck {
    std::optional<ExpectedChecksum> expected;
    QByteArray received; // the SHA-256 of what came (32 bytes), once it is whole
};

// Throws InstallerError naming the file, both values and the two ways it can
// have come about, when `received` is not the expected digest.
void VerifyChecksum(const QString& file, const QByteArray& received,
                    const ExpectedChecksum& expected);
