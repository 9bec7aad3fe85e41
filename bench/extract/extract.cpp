// Unpacks a ~300 MiB, 3000-file zip through ExtractArchive and compares the
// wall time with unzip and bsdtar on the same archive in the same run (best
// of three each).
#include "../PeakMemory.h"
#include "ExtractArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int Folders = 30;
constexpr int FilesPerFolder = 100;
constexpr int Rounds = 3;

// Four files in five are noise (stored as is, like packed resources); the
// rest compresses like text and data.
QByteArray Content(QRandomGenerator& random, int index) {
    const int size = 10 * 1024 + static_cast<int>(random.bounded(220 * 1024));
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

void Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
}

double Seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QRandomGenerator random(1);
    qint64 total = 0;
    for (int f = 0; f < Folders; ++f)
        for (int i = 0; i < FilesPerFolder; ++i) {
            const QString path =
                QStringLiteral("%1/dir%2/sub%3/file%4.dat").arg(tree).arg(f).arg(i % 4).arg(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            total += out.write(Content(random, i));
        }
    const QString zip = dir.filePath(QStringLiteral("archive.zip"));
    QProcess zipper;
    zipper.setWorkingDirectory(tree);
    zipper.start(QStringLiteral("zip"),
                 {QStringLiteral("-q"), QStringLiteral("-r"), zip, QStringLiteral(".")});
    zipper.waitForFinished(-1);
    std::printf("archive: %d files, %.0f MiB of content, %.0f MiB zipped\n",
                Folders * FilesPerFolder, total / 1048576.0, QFileInfo(zip).size() / 1048576.0);

    double ours = 1e9, unzip = 1e9, bsdtar = 1e9;
    const auto fresh = [&](const char* name) {
        const QString out = dir.filePath(QString::fromLatin1(name));
        QDir(out).removeRecursively();
        Run(QStringLiteral("sync"), {});
        return out;
    };
    for (int round = 0; round < Rounds; ++round) {
        const QString a = fresh("ours");
        ours = std::min(ours, Seconds([&] {
                            if (!ExtractArchive(zip, a, {}, nullptr))
                                qFatal("ExtractArchive failed");
                        }));
        const QString b = fresh("unzip");
        unzip =
            std::min(unzip, Seconds([&] {
                         Run(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"),
                                                       zip, QStringLiteral("-d"), b});
                     }));
        const QString c = fresh("bsdtar");
        QDir().mkpath(c);
        bsdtar = std::min(bsdtar, Seconds([&] {
                              Run(QStringLiteral("bsdtar"),
                                  {QStringLiteral("-xf"), zip, QStringLiteral("-C"), c});
                          }));
    }
    std::printf("ExtractArchive: %.3f s\nunzip -o -q:    %.3f s\nbsdtar -xf:     %.3f s\n", ours,
                unzip, bsdtar);
    std::printf("ratio=%.3f peak_mib=%.1f bsdtar_ratio=%.3f\n", ours / unzip, PeakMiB(),
                ours / bsdtar);
    return 0;
}
