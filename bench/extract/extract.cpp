// Unpacks two zips (~350 MiB in 3 000 files, and 30 000 small files) with
// ExtractArchive in a process of its own, with bsdtar and unzip, ours on
// one thread, and copies the unpacked tree as the floor; then the small one
// again over its unpacked tree (an upgrade); every output is compared with
// the zipped files after every run.
//
//   bench_extract
//   bench_extract --once ZIP DEST [WORKERS [JOURNAL]]
//                            one extraction (WORKERS 0, the default: the extractor
//                            chooses), for perf or strace; with JOURNAL, a folder, its
//                            moves written ahead there as an install run's are (else
//                            in memory); run again over DEST for an upgrade
#include "../BenchCommon.h"
#include "ArchiveExtractor.h"
#include "Contest.h"
#include "ExtractArchive.h"
#include "InstallJournal.h"
#include "ProcessEnvironment.h"
#include "SameFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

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
    QString tree; // the files zipped, kept to check every output against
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
    c.tree = tree;
    Prepare(QStringLiteral("cd '%1' && zip -q -r '%2' .").arg(tree, c.zip));
    std::printf("%s: %d files, %.0f MiB of content, %.0f MiB zipped\n", qPrintable(name), c.files,
                c.bytes / 1048576.0, QFileInfo(c.zip).size() / 1048576.0);
    return c;
}

QString Fresh(const QString& dir, const char* name) {
    const QString out = dir + u'/' + QString::fromLatin1(name);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    return out;
}

// Ours as its own process (this program with --once), against bsdtar and
// unzip, ours on one thread, and the floor: copying the unpacked tree.
void Measure(const QString& dir, const Corpus& c, const QString& label) {
    const QString self = QCoreApplication::applicationFilePath();
    const auto into = [&](const char* name) {
        const QString out = dir + u'/' + QString::fromLatin1(name);
        Contender contender;
        contender.prepare = [dir, name] { Fresh(dir, name); };
        contender.check = [reference = c.tree, out] { ExpectSameFiles(reference, out); };
        return contender;
    };
    Contender ours = into("ours");
    ours.name = QStringLiteral("ours");
    ours.role = QStringLiteral("ours");
    ours.stages = {{{{{self, QStringLiteral("--once"), c.zip, dir + QStringLiteral("/ours")}}}}};
    Contender bsdtar = into("bsdtar");
    bsdtar.name = QStringLiteral("bsdtar -xf");
    bsdtar.stages = {{{{{QStringLiteral("bsdtar"), QStringLiteral("-xf"), c.zip,
                         QStringLiteral("-C"), dir + QStringLiteral("/bsdtar")}}}}};
    Contender unzip = into("unzip");
    unzip.name = QStringLiteral("unzip -o -q");
    unzip.stages = {{{{{QStringLiteral("unzip"), QStringLiteral("-o"), QStringLiteral("-q"), c.zip,
                        QStringLiteral("-d"), dir + QStringLiteral("/unzip")}}}}};
    Contender one = into("one-thread");
    one.name = QStringLiteral("ours on one thread");
    one.role = QStringLiteral("ours, one thread");
    one.stages = {{{{{self, QStringLiteral("--once"), c.zip, dir + QStringLiteral("/one-thread"),
                      QStringLiteral("1")}}}}};
    Contender copy = into("copy");
    copy.name = QStringLiteral("cp -r");
    copy.role = QStringLiteral("floor");
    copy.prepare = [dir] { QDir(dir + QStringLiteral("/copy")).removeRecursively(); };
    copy.stages = {
        {{{{QStringLiteral("cp"), QStringLiteral("-r"), c.tree, dir + QStringLiteral("/copy")}}}}};
    std::vector<Contender> all{ours, bsdtar, unzip, one, copy};
    if (const QString earlier = EarlierBuild(); !earlier.isEmpty()) {
        Contender before = into("earlier");
        before.name = QStringLiteral("ours, earlier build");
        before.role = QStringLiteral("earlier build");
        before.stages = {{{{{earlier + QStringLiteral("/bench/extract/bench_extract"),
                             QStringLiteral("--once"), c.zip, dir + QStringLiteral("/earlier")}}}}};
        all.push_back(before);
    }
    const ContestResult result = Contest(all, Rounds);
    ReportContest(QStringLiteral("unpack %1").arg(label), all, result);
    Row(QStringLiteral("peak memory, unpack %1").arg(label),
        QStringLiteral("%1 MiB").arg(result.peakMiB[0], 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), PeakRuns(Rounds + 1));
}

// The same archive unpacked over the tree it unpacked before, as a reinstall
// or an upgrade does: every entry replaces a file. The tree is copied in
// before each run, untimed.
void MeasureUpgrade(const QString& dir, const Corpus& c, const QString& label) {
    const QString self = QCoreApplication::applicationFilePath();
    const auto over = [&](const char* name, QStringList command) {
        const QString out = dir + u'/' + QString::fromLatin1(name);
        Contender contender;
        contender.prepare = [dir, name, tree = c.tree, out] {
            Fresh(dir, name);
            Prepare(QStringLiteral("cp -r '%1/.' '%2'").arg(tree, out));
        };
        contender.check = [reference = c.tree, out] { ExpectSameFiles(reference, out); };
        contender.stages = {{{{command << out}}}};
        return contender;
    };
    Contender ours = over("ours", {self, QStringLiteral("--once"), c.zip});
    ours.name = QStringLiteral("ours");
    ours.role = QStringLiteral("ours");
    Contender bsdtar = over(
        "bsdtar", {QStringLiteral("bsdtar"), QStringLiteral("-xf"), c.zip, QStringLiteral("-C")});
    bsdtar.name = QStringLiteral("bsdtar -xf");
    std::vector<Contender> all{ours, bsdtar};
    if (const QString earlier = EarlierBuild(); !earlier.isEmpty()) {
        Contender before =
            over("earlier", {earlier + QStringLiteral("/bench/extract/bench_extract"),
                             QStringLiteral("--once"), c.zip});
        before.name = QStringLiteral("ours, earlier build");
        before.role = QStringLiteral("earlier build");
        all.push_back(before);
    }
    ReportContest(QStringLiteral("unpack %1 over the installed tree").arg(label), all,
                  Contest(all, Rounds));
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
        QElapsedTimer timer;
        timer.start();
        std::optional<platform::InstallJournal> journal;
        if (argc > 5)
            component.Journal = &journal.emplace(argv[5], std::vector<platform::JournalNote>{});
        if (!ExtractArchive(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), {},
                            &component))
            return 1;
        if (journal) {
            journal->Commit();
            journal->Finish();
        }
        std::printf("%.3f s\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
        return 0;
    }
    QTemporaryDir dir;
    const Corpus large =
        MakeArchive(dir.path(), QStringLiteral("large"), 30, 100, 10 * 1024, 220 * 1024);
    const Corpus small = MakeArchive(dir.path(), QStringLiteral("small"), 300, 100, 200, 3 * 1024);
    Measure(dir.path(), small, QStringLiteral("30 000 small files"));
    MeasureUpgrade(dir.path(), small, QStringLiteral("30 000 small files"));
    Measure(dir.path(), large, QStringLiteral("3 000 files / %1 MiB").arg(large.bytes >> 20));
    return 0;
}
