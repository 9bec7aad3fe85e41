#include "ExtractArchive.h"

#include "ServiceHooks.h"
#include "TempWorkspace.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class ExtractArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceHooks().ShowError = [this](const QString& message) { shown << message; };
        ServiceHooks().SetBusyCursor = [this](bool busy) { cursor << busy; };
    }
    void TearDown() override { ServiceHooks() = {}; }

    QString path(const QString& relative) const { return ws.file(relative); }
    // An archive made by Info-ZIP from these files.
    QString zipOf(const QList<std::pair<QString, QByteArray>>& files,
                  const QString& password = {}) {
        const QString tree = path(QStringLiteral("tree%1").arg(++trees));
        for (const auto& [name, bytes] : files)
            WriteFileBytes(tree + u'/' + name, bytes);
        const QString zip = path(QStringLiteral("archive%1.zip").arg(trees));
        ZipFolder(tree, zip, password);
        return zip;
    }

    TempWorkspace ws;
    QStringList shown;
    QList<bool> cursor;
    int trees = 0;
};

const QList<bool> BusyThenDefault{true, false};

QByteArray Bytes(int size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i * 7 + (i >> 9));
    return b;
}

TEST_F(ExtractArchiveTest, UnpacksNestedFoldersIntoANewFolderChain) {
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("d.txt"), "top"},
        {QStringLiteral("a/b/c.txt"), "nested"},
        {QStringLiteral("e/f/g/h.bin"), Bytes(300000, 3)},
    };
    const QString zip = zipOf(files);
    const QString dest = path(QStringLiteral("x/y/dest/"));

    EXPECT_TRUE(ExtractArchive(zip, dest, {}, nullptr));
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadFileBytes(dest + name), bytes) << name.toStdString();
    EXPECT_EQ(cursor, BusyThenDefault);
    EXPECT_EQ(shown, QStringList());
}

TEST_F(ExtractArchiveTest, ReplacesExistingFilesWithAGivenComponent) {
    const QString zip = zipOf({{QStringLiteral("a/b/c.txt"), "new"}});
    const QString dest = path(QStringLiteral("dest"));
    WriteFileBytes(dest + QStringLiteral("/a/b/c.txt"), "an older and longer content");
    WriteFileBytes(dest + QStringLiteral("/keep.txt"), "not in the archive");
    ArchiveExtractor component;

    for (int call = 0; call < 2; ++call)
        EXPECT_TRUE(ExtractArchive(zip, dest, {}, &component));
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("/a/b/c.txt")), "new");
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("/keep.txt")), "not in the archive");
    EXPECT_EQ(component.ExtrBaseDir, dest);
}

TEST_F(ExtractArchiveTest, MissingArchiveCreatesNothing) {
    const QString dest = path(QStringLiteral("never/made"));

    EXPECT_FALSE(ExtractArchive(path(QStringLiteral("absent.zip")), dest, {}, nullptr));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("never"))));
    EXPECT_EQ(cursor, BusyThenDefault);
    EXPECT_EQ(shown, QStringList());
}

TEST_F(ExtractArchiveTest, EncryptedArchiveNeedsItsPassword) {
    const QString zip = zipOf({{QStringLiteral("secret.txt"), "inside"}}, QStringLiteral("pw"));
    const QString dest = path(QStringLiteral("dest/"));

    EXPECT_FALSE(ExtractArchive(zip, dest, {}, nullptr));
    EXPECT_FALSE(ExtractArchive(zip, dest, QStringLiteral("wrong"), nullptr));
    EXPECT_TRUE(ExtractArchive(zip, dest, QStringLiteral("pw"), nullptr));
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("secret.txt")), "inside");
}

TEST_F(ExtractArchiveTest, DamagedArchivesFail) {
    const QByteArray good = ReadFileBytes(zipOf({{QStringLiteral("big.bin"), Bytes(400000, 9)}}));
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    const struct {
        const char* damage;
        QByteArray bytes;
    } cases[] = {
        {"not a zip at all", Bytes(5000, 1)},
        {"cut in half", good.left(good.size() / 2)},
        {"a byte changed inside the data", flipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        cursor.clear();
        shown.clear();
        const QString zip = path(QStringLiteral("damaged.zip"));
        WriteFileBytes(zip, c.bytes);

        EXPECT_FALSE(ExtractArchive(zip, path(QStringLiteral("dest")), {}, nullptr));
        EXPECT_EQ(cursor, BusyThenDefault);
        EXPECT_EQ(shown.size(), 1);
    }
}

TEST_F(ExtractArchiveTest, KoreanWindowsNamesDecodeToHangul) {
    const QString zip = path(QStringLiteral("korean.zip"));
    const QString folderName = QStringLiteral("한글폴더/설치파일.txt");
    MakeZip(zip, {{folderName, "cp949 folder", true},
                  {QStringLiteral("가나다.ini"), "cp949", true},
                  {QStringLiteral("유니코드.txt"), "utf-8 flag"}});
    ASSERT_FALSE(ReadFileBytes(zip).contains(QStringLiteral("설치파일").toUtf8()))
        << "the archive must hold the names in CP949";
    const QString dest = path(QStringLiteral("dest/"));

    EXPECT_TRUE(ExtractArchive(zip, dest, {}, nullptr));
    EXPECT_EQ(ReadFileBytes(dest + folderName), "cp949 folder");
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("가나다.ini")), "cp949");
    EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("유니코드.txt")), "utf-8 flag");
}

TEST_F(ExtractArchiveTest, UnsafeEntriesAreRefusedAndNothingLandsOutside) {
    const QString outside = path(QStringLiteral("outside"));
    const struct {
        const char* kind;
        QList<ZipEntrySpec> entries;
        QString refused;
    } cases[] = {
        {"parent folder",
         {{QStringLiteral("../outside/up.txt"), "x"}},
         QStringLiteral("../outside/up.txt")},
        {"absolute name",
         {{outside + QStringLiteral("/abs.txt"), "x"}},
         outside + QStringLiteral("/abs.txt")},
        {"through a symbolic link",
         {{QStringLiteral("link"), outside.toUtf8(), false, true},
          {QStringLiteral("link/through.txt"), "x"}},
         QStringLiteral("link/through.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        shown.clear();
        QDir().mkpath(outside);
        const QString zip = path(QStringLiteral("hostile.zip"));
        MakeZip(zip, QList<ZipEntrySpec>{{QStringLiteral("safe.txt"), "safe"}} + c.entries);
        const QString dest = path(QStringLiteral("dest/%1/").arg(c.kind));
        ArchiveExtractor component;

        EXPECT_FALSE(ExtractArchive(zip, dest, {}, &component));
        EXPECT_TRUE(component.LastError().contains(c.refused))
            << component.LastError().toStdString();
        EXPECT_EQ(shown, QStringList{component.LastError()});
        EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        EXPECT_EQ(ReadFileBytes(dest + QStringLiteral("safe.txt")), "safe");
    }
}

} // namespace
