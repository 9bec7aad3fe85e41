#include "ArchiveExtractor.h"
#include "DeploymentSettings.h"
#include "InstallFixture.h"
#include "InstallerTexts.h"
#include "RandomContent.h"
#include "RunLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

namespace {

// A file or folder below a folder as a user's tools see it.
struct Seen {
    QString path;
    QByteArray sha256; // empty for a folder
    unsigned mode = 0;
    qint64 modified = 0;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.path.toStdString() << " " << std::oct << s.mode << std::dec << " " << s.modified
               << " " << s.sha256.toHex().left(12).toStdString();
}

// Everything below `folder`, hidden names included, but for `except`.
QList<Seen> Tree(const QString& folder, const QStringList& except = {}) {
    QList<Seen> seen;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (except.contains(relative))
            continue;
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        Seen s{relative, {}, static_cast<unsigned>(st.st_mode), static_cast<qint64>(st.st_mtime)};
        if (S_ISREG(st.st_mode))
            s.sha256 = QCryptographicHash::hash(ReadFileBytes(path), QCryptographicHash::Sha256);
        seen << s;
    }
    std::sort(seen.begin(), seen.end(),
              [](const Seen& a, const Seen& b) { return a.path < b.path; });
    return seen;
}

// Staged entries that no run moved in.
QStringList HiddenNames(const QString& folder) {
    QStringList hidden;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        if (const QString name = QFileInfo(it.next()).fileName(); name.startsWith(u'.'))
            hidden << name;
    return hidden;
}

class StreamedUnpackTest : public InstallTest {
protected:
    StreamedUnpackTest() {
        Deployment().UnpackWhileDownloading = true;
        logFile = workspace.file(QStringLiteral("run.log"));
        OpenRunLog(logFile, QStringLiteral("window"));
    }
    ~StreamedUnpackTest() override {
        CloseRunLog();
        Deployment().UnpackWhileDownloading = DeploymentSettings{}.UnpackWhileDownloading;
    }

    // The install folder but for what the run itself writes there and the
    // system archive's folder.
    QList<Seen> ProductTree() const {
        const QString install = Drive(QStringLiteral("kelo_ERP8/"));
        QStringList except{QStringLiteral("kelo_Update.ini"), QStringLiteral("DelZip190.dll"),
                           QStringLiteral("updater-record.txt"), QStringLiteral("Modules")};
        for (QDirIterator it(install + QStringLiteral("Modules"),
                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            except << QDir(install).relativeFilePath(it.next());
        return Tree(install, except);
    }

    QString Log() const {
        CloseRunLog();
        return QString::fromUtf8(ReadFileBytes(logFile));
    }

    // The product archive from a folder staged with permissions of its
    // own: an owner-only file, a script, a folder only its group may enter,
    // an empty folder and one large file.
    void PutProductArchiveWithModes() {
        const QString stage = workspace.file(QStringLiteral("stage/product"));
        StageFile(stage + QStringLiteral("/kelo_Update.EXE"), QStringLiteral("kelo_Update.EXE"),
                  {});
        WriteFileBytes(stage + QStringLiteral("/kelo_ERP.EXE"), RandomContent(200000));
        WriteFileBytes(stage + QStringLiteral("/Private/secret.txt"), "owner only");
        WriteFileBytes(stage + QStringLiteral("/Reports/monthly.txt"), "sales");
        WriteFileBytes(stage + QStringLiteral("/Reports/big.bin"), RandomContent(5 << 20));
        QDir().mkpath(stage + QStringLiteral("/Empty"));
        QFile::setPermissions(stage + QStringLiteral("/Private/secret.txt"),
                              QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(stage + QStringLiteral("/Private"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::ExeGroup);
        Zip(stage, ftpFolder + QStringLiteral("kelo_ERP.Zip"));
    }

    void Zip(const QString& stage, const QString& archive) {
        QFile::remove(archive);
        QProcess zip;
        zip.setWorkingDirectory(stage);
        zip.start(QStringLiteral("/usr/bin/zip"),
                  {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")});
        ASSERT_TRUE(zip.waitForFinished(60000));
        ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    }

    // What unpacking the file alone leaves, in a folder of its own.
    QList<Seen> UnpackedFromTheFile(const QString& archive) {
        const QString folder = workspace.file(QStringLiteral("expected"));
        QDir(folder).removeRecursively();
        ArchiveExtractor extractor;
        extractor.ZipFileName = archive;
        extractor.ExtrBaseDir = folder;
        EXPECT_EQ(extractor.Extract(), 0) << extractor.LastError().toStdString();
        return Tree(folder);
    }

    QString logFile;
};

} // namespace

// The product archive unpacked while it downloads leaves the very files,
// folders, permissions and times that unpacking the downloaded file leaves.
TEST_F(StreamedUnpackTest, AStreamedInstallLeavesWhatUnpackingTheFileLeaves) {
    PutStandardFiles();
    PutProductArchiveWithModes();
    const QString archiveCopy = workspace.file(QStringLiteral("kelo_ERP.Zip"));
    ASSERT_TRUE(QFile::copy(ftpFolder + QStringLiteral("kelo_ERP.Zip"), archiveCopy));
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    ASSERT_EQ(prompts->Kinds(), QStringList{QStringLiteral("confirm")})
        << prompts->Texts().join(u'\n').toStdString();

    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    EXPECT_EQ(ProductTree(), UnpackedFromTheFile(archiveCopy));
    EXPECT_EQ(HiddenNames(install), QStringList());
    const QString log = Log();
    EXPECT_TRUE(log.contains(
        QStringLiteral("kelo_ERP.Zip, into %1, unpacked while downloading").arg(install)))
        << log.toStdString();
}

namespace {

// A zip whose local header says otherwise than its directory: the stream
// reads the local headers, an unpacking of the file the directory.
struct Disagreement {
    const char* name;
    std::function<void(QByteArray&)> change;
};

// Where the record of `entry` with this signature begins in `zip`: its
// local header ("PK\3\4", the name's length at 26, the name at 30) or its
// directory record ("PK\1\2", 28 and 46).
qsizetype RecordOf(const QByteArray& zip, const QByteArray& signature, const QByteArray& entry) {
    const bool local = signature == "PK\x03\x04";
    const int sizeAt = local ? 26 : 28;
    const int nameAt = local ? 30 : 46;
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        const int nameSize =
            static_cast<quint8>(zip[at + sizeAt]) | static_cast<quint8>(zip[at + sizeAt + 1]) << 8;
        if (zip.mid(at + nameAt, nameSize) == entry)
            return at;
    }
    return -1;
}

const QList<Disagreement> Disagreements{
    {"ALocalNameTheDirectoryDoesNotList",
     [](QByteArray& zip) {
         const qsizetype at = RecordOf(zip, "PK\x03\x04", "kelo_ERP.EXE");
         ASSERT_GE(at, 0);
         zip.replace(at + 30, 12, "kelo_ERQ.EXE");
     }},
    {"ADirectoryCrcOtherThanTheData",
     [](QByteArray& zip) {
         const qsizetype at = RecordOf(zip, "PK\x01\x02", "kelo_ERP.EXE");
         ASSERT_GE(at, 0);
         zip[at + 16] = static_cast<char>(zip[at + 16] ^ 0x01);
     }},
};

class StreamedDisagreementTest : public StreamedUnpackTest,
                                 public ::testing::WithParamInterface<int> {};

} // namespace

// Nothing streamed stays: the file is unpacked as it always was, with the
// outcome that unpacking has, whether or not the stream ran.
TEST_P(StreamedDisagreementTest, FallsBackToUnpackingTheFile) {
    const Disagreement& disagreement = Disagreements[GetParam() / 2];
    const bool streaming = GetParam() % 2 == 0;
    Deployment().UnpackWhileDownloading = streaming;
    PutStandardFiles();
    const QString archive = ftpFolder + QStringLiteral("kelo_ERP.Zip");
    QByteArray zip = ReadFileBytes(archive);
    disagreement.change(zip);
    WriteFileBytes(archive, zip);
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    const QStringList texts = prompts->Texts();
    // What unpacking the file gives, from a copy beside.
    const QString copy = workspace.file(QStringLiteral("copy.zip"));
    WriteFileBytes(copy, zip);
    ArchiveExtractor alone;
    alone.ZipFileName = copy;
    alone.ExtrBaseDir = workspace.file(QStringLiteral("alone"));
    const bool unpacks = alone.Extract() == 0;

    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    EXPECT_EQ(HiddenNames(install), QStringList());
    const QString log = Log();
    if (streaming) {
        EXPECT_TRUE(log.contains(QStringLiteral("\tnot streamed\tkelo_ERP.Zip: the directory")))
            << log.toStdString();
    }
    EXPECT_FALSE(log.contains(
        QStringLiteral("kelo_ERP.Zip, into %1, unpacked while downloading").arg(install)))
        << log.toStdString();
    if (unpacks) {
        EXPECT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
        EXPECT_EQ(ProductTree(), Tree(alone.ExtrBaseDir));
    } else {
        // The message the unpacking gives, then the retry question.
        ASSERT_EQ(texts.size(), 3) << texts.join(u'\n').toStdString();
        EXPECT_EQ(
            texts[1],
            QString(alone.LastError()).replace(copy, ExeFolder() + QStringLiteral("kelo_ERP.Zip")));
        EXPECT_EQ(texts[2], RetryQuestion);
        EXPECT_FALSE(QFile::exists(install + QStringLiteral("kelo_ERP.EXE")));
        EXPECT_FALSE(QFile::exists(install + QStringLiteral("kelo_ERQ.EXE")));
        EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Zip, StreamedDisagreementTest,
                         ::testing::Range(0, static_cast<int>(Disagreements.size()) * 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Disagreements[info.param / 2].name) +
                                    (info.param % 2 == 0 ? "Streamed" : "NotStreamed");
                         });

// When the system archive is unpacked from its file, the product archive is
// too, after it, as without streaming: its streamed entries go unused.
TEST_F(StreamedUnpackTest, AnArchiveUnpackedFromItsFileTakesTheNextOnesStreamingWithIt) {
    PutStandardFiles();
    const QString archive = ftpFolder + QStringLiteral("kelo_System.Zip");
    QByteArray zip = ReadFileBytes(archive);
    const qsizetype at = RecordOf(zip, "PK\x03\x04", "Grid.OCX");
    ASSERT_GE(at, 0);
    zip.replace(at + 30, 8, "Grid.OCY");
    WriteFileBytes(archive, zip);
    prompts->answers = {PromptAnswer::Yes};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));

    EXPECT_EQ(prompts->Kinds(), QStringList{QStringLiteral("confirm")})
        << prompts->Texts().join(u'\n').toStdString();
    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    EXPECT_TRUE(QFile::exists(install + QStringLiteral("kelo_ERP.EXE")));
    EXPECT_EQ(HiddenNames(install), QStringList());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("\tnot streamed\tkelo_System.Zip: the directory")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "\tnot streamed\tkelo_ERP.Zip: an archive before it was unpacked from its file")))
        << log.toStdString();
}

// A stop while the product archive downloads and its first entries are
// staged ends the streaming too: no staged entry stays, of either archive.
TEST_F(StreamedUnpackTest, AStopDuringTheDownloadLeavesNothingStaged) {
    PutStandardFiles();
    QStringList entries;
    for (int i = 0; i < 400; ++i)
        entries << QStringLiteral("Data/d%1/f%2.txt").arg(i / 50).arg(i);
    for (int i = 0; i < 4; ++i)
        entries << QStringLiteral("Data/large%1.bin").arg(i);
    PutArchive(QStringLiteral("kelo_ERP.Zip"), entries);
    // Slow enough that the stop comes while the archive downloads.
    Deployment().MaxDownloadKBps = 4000;
    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        if (!stopped &&
            Find<QLabel>("lblFile")->text() == QStringLiteral("ERP프로그램 다운로드 중....") &&
            !HiddenNames(install).filter(QStringLiteral(".new")).isEmpty()) {
            stopped = true;
            QTest::mouseClick(Find<TagButton>("btn_Stop"), Qt::LeftButton);
        }
    });
    watch.start(0);
    prompts->answers = {PromptAnswer::Yes, PromptAnswer::No};
    Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    watch.stop();

    ASSERT_TRUE(stopped) << prompts->Texts().join(u'\n').toStdString();
    EXPECT_EQ(prompts->Texts().mid(1),
              (QStringList{QStringLiteral("Operation aborted"), RetryQuestion}));
    EXPECT_EQ(HiddenNames(install), QStringList());
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("Data")));
    ExpectUnpackingStoppedCleanly({});
}
