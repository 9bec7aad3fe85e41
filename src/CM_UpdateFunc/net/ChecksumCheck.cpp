/*
 * Compares the raw digests and, when they differ, throws a message with both in hex.
 */
#include "ChecksumCheck.h"

#include "InstallerError.h"

void VerifyChecksum(const QString& file, const QByteArray& received,
                    const ExpectedChecksum& expected) {
    if (received == expected.sha256)
        return;
    // The text tells the user that the copy is gone, but nothing is deleted here: that is the
    // caller's part.
    throw InstallerError(
        QStringLiteral("%1 does not match its checksum in %2: expected SHA-256 %3, received %4. "
                       "The file %5 changed after its checksum was made, or it was altered on "
                       "the way; the copy received was deleted.")
            .arg(file, expected.listedIn, QString::fromLatin1(expected.sha256.toHex()),
                 QString::fromLatin1(received.toHex()), expected.origin));
}
