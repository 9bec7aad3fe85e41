// Unpacks two zips through ExtractArchive and with bsdtar (and unzip, a
// second line) on the same archive, rounds interleaved: ~290 MiB in 3000
// files, and 30 000 small files; and the default threads against one. The
// trees are compared by checksum.
//
//   bench_extract
//   bench_extract --once ZIP DEST [WORKERS]    one extraction (WORKERS 0, the default:
//                                              the extractor chooses), for perf or strace
#include "../BenchCommon.h"
#include "../PeakMemory.h"
#include "ArchiveExtractor.h"
#include "ExtractArchive.h"
#include "ProcessEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>

using namespace bench;

namespace {

// Four files in five are noise (stored as is, like packed resources); the
// rest compresses like text and data.
QByteArray Content(QRandomGenerator& random, int index, int minimum, int spread) {
    const int size = minimum + static_cast<int>(random.bounded(spread));
    QByteArray bytes(size, Qt::Uninitialized);
    if (index % 5 != 0) {
        for (int i = 0; i + 4 <= size; i += 4) {
            const quint32 word = random.generate();
            std::memcpy(bytes.data() + i, &word, 4);
        }
        return bytes;
    }
    static const char* words[] = {"TCMInstaller ", "Modules ", "0x00401000 ",        "kelo ",
                                  "ERP;",          "\r\n",     "DllRegisterServer ", "1234.50 "};
    bytes.clear();
    while (bytes.size() < size)
        bytes += words[random.bounded(8)];
    bytes.truncate(size);
    return bytes;
}

struct Corpus {
    QString zip;
    int files = 0;
    qint64 bytes = 0;
};

Corpus MakeArchive(const QString& dir, const QString& name, int folders, int perFolder, int minimum,
                   int spread) {
    const QString tree = dir + QStringLiteral("/src-") + name;
    QRandomGenerator random(1);
    Corpus c;
    for (int f = 0; f < folders; ++f)
        for (int i = 0; i < perFolder; ++i) {
            const QString path =
                QStringLiteral("%1/dir%2/sub%3/file%4.dat").arg(tree).arg(f).arg(i % 4).arg(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(path));
            c.bytes += out.write(Content(random, i, minimum, spread));
            ++c.files;
        }
    c.zip = dir + QStringLiteral("/") + name + QStringLiteral(".zip");
    Run(QStringLiteral("cd '%1' && zip -q -r '%2' . && cd .. && rm -rf '%1'").arg(tree, c.zip));
    std::printf("%s: %d files, %.0f MiB of content, %.0f MiB zipped\n", qPrintable(name), c.files,
                c.bytes / 1048576.0, QFileInfo(c.zip).size() / 1048576.0);
    return c;
}

// Every file's relative path and content, in path order.
QByteArray TreeSum(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    QCryptographicHash sum(QCryptographicHash::Sha256);
    for (const QString& f : files) {
        sum.addData(f.toUtf8());
        QFile in(root + u'/' + f);
        if (!in.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f));
        sum.addData(&in);
    }
    return sum.result().toHex();
}

QString Fresh(const QString& dir, const char* name) {
    const QString out = dir + u'/' + QString::fromLatin1(name);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    return out;
}

Pairs Measure(const QString& dir, const Corpus& c, const QString& label) {
    Pairs bsdtar, unzip, threads;
    for (int round = 0; round < Rounds; ++round) {
        const QString p = Fresh(dir, "bsdtar");
        bsdtar.peer.push_back(
            Seconds([&] { Run(QStringLiteral("bsdtar -xf '%1' -C '%2'").arg(c.zip, p)); }));
        const QString o = Fresh(dir, "ours");
        const double ours = Seconds([&] {
            if (!ExtractArchive(c.zip, o, {}, nullptr))
                qFatal("ExtractArchive failed");
        });
        bsdtar.ours.push_back(ours);
        unzip.ours.push_back(ours);
        const QString s = Fresh(dir, "one-thread");
        threads.ours.push_back(ours);
        threads.peer.push_back(Seconds([&] {
            ArchiveExtractor oneThread;
            oneThread.Workers = 1;
            if (!ExtractArchive(c.zip, s, {}, &oneThread))
                qFatal("ExtractArchive failed");
        }));
        const QString u = Fresh(dir, "unzip");
        unzip.peer.push_back(
            Seconds([&] { Run(QStringLiteral("unzip -o -q '%1' -d '%2'").arg(c.zip, u)); }));
    }
    const QByteArray peerTree = TreeSum(dir + QStringLiteral("/bsdtar"));
    if (TreeSum(dir + QStringLiteral("/ours")) != peerTree ||
        TreeSum(dir + QStringLiteral("/one-thread")) != peerTree)
        qFatal("the trees of ExtractArchive and bsdtar differ");
    TimeRow(QStringLiteral("unpack %1").arg(label), QStringLiteral("bsdtar -xf"), bsdtar);
    TimeRow(QStringLiteral("unpack %1").arg(label), QStringLiteral("unzip -o -q"), unzip);
    TimeRow(QStringLiteral("unpack %1, the default threads").arg(label),
            QStringLiteral("ours on one thread"), threads);
    return bsdtar;
}

} // namespace

int main(int argc, char** argv) {
    // As the installer's start does.
    platform::PinLocalTimeZone();
    platform::ShareOneHeap();
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--once") == 0) {
        ArchiveExtractor component;
        component.Workers = argc > 4 ? std::atoi(argv[4]) : 0;
        const double seconds = Seconds([&] {
            if (!ExtractArchive(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                {}, &component))
                qFatal("ExtractArchive failed");
        });
        std::printf("%.3f s, %d worker(s)\n", seconds, component.Workers);
        return 0;
    }
    QTemporaryDir dir;
    const Corpus large =
        MakeArchive(dir.path(), QStringLiteral("large"), 30, 100, 10 * 1024, 220 * 1024);
    const Corpus small = MakeArchive(dir.path(), QStringLiteral("small"), 300, 100, 200, 3 * 1024);
    const Pairs many = Measure(dir.path(), small, QStringLiteral("30 000 small files"));
    const Pairs big =
        Measure(dir.path(), large, QStringLiteral("3 000 files / %1 MiB").arg(large.bytes >> 20));
    Row(QStringLiteral("peak memory, unpacking"),
        QStringLiteral("%1 MiB").arg(PeakMiB(), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), QStringLiteral("whole benchmark"));
    (void)many;
    LastLine(QStringLiteral("bsdtar -xf, 3 000 files"), big);
    return 0;
}
