/*
 * Builds archives in a temporary workspace and checks what a walk over their directory reports.
 * One small archive mixes a folder, names in two encodings and a link to test what is listed and
 * under which name; one with thousands of files tests size and the entry limit. Expected checksums
 * are computed here from the content, not read from the archive.
 */
#include "TempWorkspace.h"
#include "ZipBuilder.h"
#include "ZipDirectory.h"

#include <QList>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// ZIP stores the same CRC-32 that zlib computes, so the values can be compared directly; 0 is the
// starting value.
quint32 Crc(const QByteArray& bytes) {
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()),
                                      static_cast<uInt>(bytes.size())));
}

// Collects the callback's files in the order they come, which the tests rely on when they index
// the list.
QList<ArchiveFile> Listed(const QString& zip, qint64 maxEntries = 100000) {
    QList<ArchiveFile> files;
    ForEachArchiveFile(zip, maxEntries, [&files](const ArchiveFile& file) { files << file; });
    return files;
}

// What repair and uninstall rely on: every file with its name as the
// unpacking gives it, its size and CRC; folders and other types left out.
TEST(ZipDirectoryFiles, EveryFileWithItsNameSizeAndCrc) {
    TempWorkspace ws;
    const QString zip = ws.file(QStringLiteral("kelo_ERP.Zip"));
    const QByteArray data = "Modules\r\n";
    // Five entries go in and three files are expected: the folder and the link drop out. The third
    // entry's name is stored in CP949, yet both Korean names must come back as UTF-8.
    MakeZip(zip, {{QStringLiteral("Modules/"), {}},
                  {QStringLiteral("Modules/kelo_Erp.dll"), data},
                  {QStringLiteral("한글 설명.txt"), "cp949", true},
                  {QStringLiteral("설정/기본.ini"), "utf-8"},
                  {QStringLiteral("link"), "Modules/kelo_Erp.dll", false, true}});
    const QList<ArchiveFile> files = Listed(zip);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].name, QByteArray("Modules/kelo_Erp.dll"));
    EXPECT_EQ(files[0].size, data.size());
    EXPECT_EQ(files[0].crc, Crc(data));
    EXPECT_EQ(files[1].name, QStringLiteral("한글 설명.txt").toUtf8()) << "decoded from CP949";
    EXPECT_EQ(files[1].crc, Crc("cp949"));
    EXPECT_EQ(files[2].name, QStringLiteral("설정/기본.ini").toUtf8());
}

// A directory of megabytes is read entry by entry, up to the limit.
TEST(ZipDirectoryFiles, ALargeDirectoryIsListedWholeAndTheLimitHolds) {
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    // Gives 30 folders of 100 files. Each file holds its own number as text, so its CRC can be
    // worked out from its name alone, whatever order the files are listed in.
    for (int i = 0; i < 3000; ++i)
        WriteFileBytes(QStringLiteral("%1/folder%2/a-rather-long-name-for-a-module-%3.dat")
                           .arg(tree)
                           .arg(i / 100)
                           .arg(i),
                       QByteArray::number(i));
    const QString zip = ws.file(QStringLiteral("many.zip"));
    ZipFolder(tree, zip);
    const QList<ArchiveFile> files = Listed(zip);
    ASSERT_EQ(files.size(), 3000);
    for (const ArchiveFile& file : files) {
        // The name holds several hyphens, so the last one counts: "...-module-1234.dat" gives
        // "1234.dat", and dropping four characters leaves "1234".
        const QByteArray number = file.name.mid(file.name.lastIndexOf('-') + 1).chopped(4);
        ASSERT_EQ(file.crc, Crc(number)) << file.name.constData();
    }
    // Checks an upper bound, not an exact count: at most 100 files may come back.
    EXPECT_LT(Listed(zip, 100).size(), 101);
    // An archive that is not there yields no files rather than an exception.
    EXPECT_TRUE(Listed(ws.file(QStringLiteral("missing.zip"))).isEmpty());
}

} // namespace
