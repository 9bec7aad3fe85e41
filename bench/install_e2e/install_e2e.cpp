// Installs ERP with the unattended installer, timed as a process from its
// start to its exit (deployment settings, login, server check, the three
// downloads, unpacking, updater, shortcut), against what a user can build
// from standard tools on the same server: per file a curl streamed into
// bsdtar, all at once; and one curl per file, then bsdtar. Floors: the
// files' bytes copied over a plain socket onto the same disk, and `cp -r`
// of the installed tree. Every output is compared with the files packed
// after every run.
//
//   bench_install_e2e [archive MiB] [files]     (default 256, 1)
//
// BENCH_LINE_KBPS=N holds our downloads to N KiB/s (MaxDownloadKBps), as a
// line slower than loopback would: the peers are not held.
//
// With more than one file, the archive's bytes are spread over that many
// files in folders of 100 (30 000 small files: a product with many modules).
#include "../BenchCommon.h"
#include "BenchFtpServer.h"
#include "Contest.h"
#include "InstallFiles.h"
#include "SameFiles.h"
#include "ServerProcess.h"
#include "SocketFileServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace bench;

namespace {

const QString Password = QStringLiteral("Secret1!");
const QString FtpUser = QStringLiteral("kelo");
const QString FtpPassword = QStringLiteral("ftp-pass");
const QStringList Files{QStringLiteral("DelZip190.dll"), QStringLiteral("kelo_System.Zip"),
                        QStringLiteral("kelo_ERP.Zip")};

void Write(const QString& path, const QString& text) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// The customer's record as the customer-information page gives it.
QString Record(quint16 ftpPort) {
    const QStringList items{QStringLiteral("DBINIP=10.0.0.5:1522"),
                            QStringLiteral("DBOUTIP=203.0.113.5:1523"),
                            QStringLiteral("DBSID=ORCL@scott/tiger"),
                            QStringLiteral("FTPINIP=127.0.0.1"),
                            QStringLiteral("FTPOUTIP=127.0.0.1:%1/").arg(ftpPort),
                            QStringLiteral("FTPUSER=") + FtpUser,
                            QStringLiteral("FTPPASS=") + FtpPassword,
                            QStringLiteral("WEBINADDR=10.0.0.6:8800"),
                            QStringLiteral("WEBOUTADDR=203.0.113.6:8800"),
                            QStringLiteral("Vendor_CD=C001"),
                            QStringLiteral("Vendor_NM=Bench"),
                            QStringLiteral("PW=") + Password};
    return QString::fromLatin1(items.join(u'|').toUtf8().toBase64());
}

// Empties `folder` but for the names kept.
void Clear(const QString& folder, const QStringList& keep = {}) {
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (keep.contains(entry.fileName()))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    dir.mkpath(QStringLiteral("."));
}

// The unattended installer `program`, working below root/`name`, with
// `settings` added to its deployment settings.
Contender Ours(const QString& root, const QString& reference, quint16 customerPort,
               const QString& program = QStringLiteral(BELMORA_INSTALLER_EXE),
               const QString& name = QStringLiteral("ours"), const QString& extra = {}) {
    const QString home = root + u'/' + name;
    const QString exe = home + QStringLiteral("/exe");
    const QString installer = exe + QStringLiteral("/belmora-installer");
    const QString settings = QStringLiteral("belmora-installer.conf");
    QDir().mkpath(exe);
    if (!QFile::copy(program, installer))
        qFatal("cannot copy the installer");
    const QString line = qEnvironmentVariable("BENCH_LINE_KBPS");
    Write(
        exe + u'/' + settings,
        QStringLiteral("CustomerInfoHost = 127.0.0.1:%1\nDriveRoot = %2/drive\n"
                       "ScramblerKey = 0x5C71\nScramblerMultiplier = 0x3A5B\n"
                       "ScramblerAddend = 0x1F2E\n%3%4")
            .arg(customerPort)
            .arg(home, extra,
                 line.isEmpty() ? QString() : QStringLiteral("MaxDownloadKBps = %1\n").arg(line)));
    Contender ours;
    ours.name = QStringLiteral("belmora-installer --yes");
    ours.role = QStringLiteral("ours");
    ours.stages = {
        {{{{installer, QStringLiteral("--product"), QStringLiteral("ERP"), QStringLiteral("--user"),
            QStringLiteral("kim"), QStringLiteral("--password-env"),
            QStringLiteral("BENCH_PASSWORD"), QStringLiteral("--log"),
            home + QStringLiteral("/user/run.log"), QStringLiteral("--yes")},
           exe,
           {QStringLiteral("BENCH_PASSWORD=") + Password, QStringLiteral("HOME=%1/user").arg(home),
            QStringLiteral("XDG_CONFIG_HOME=%1/user/config").arg(home),
            QStringLiteral("XDG_STATE_HOME=%1/user/state").arg(home)}}}}};
    ours.prepare = [home, exe, installer, settings] {
        Clear(exe, {QStringLiteral("belmora-installer"), settings});
        Clear(home, {QStringLiteral("exe")});
        QDir().mkpath(home + QStringLiteral("/user"));
    };
    ours.check = [home, reference] {
        ExpectSameFiles(reference, home + QStringLiteral("/drive/kelo_ERP8"),
                        {QStringLiteral("kelo_Update.ini")});
    };
    return ours;
}

Command Curl(const QString& url, const QString& output = {}) {
    QStringList argv{QStringLiteral("curl"), QStringLiteral("-sS"), url};
    if (!output.isEmpty())
        argv << QStringLiteral("-o") << output;
    return {argv, {}, {}};
}

Command Bsdtar(const QString& archive, const QString& folder) {
    return {
        {QStringLiteral("bsdtar"), QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder},
        {},
        {}};
}

// The peers' and floors' outputs start empty, with the Modules folder the
// system archive goes to.
Contender Into(const QString& out, const QString& reference) {
    Contender c;
    c.prepare = [out] {
        QDir(out).removeRecursively();
        QDir().mkpath(out + QStringLiteral("/Modules"));
    };
    c.check = [out, reference] { ExpectSameFiles(reference, out); };
    return c;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString root = work.path();
    const InstallSet set = MakeInstallSet(root, argc, argv);
    const QString& reference = set.reference;
    const QString& served = set.served;

    const BenchFtpServer ftp(root, FtpUser, FtpPassword);
    const quint16 ftpPort = ftp.port();
    const QString serverName = ftp.name();
    Write(root + QStringLiteral("/replies.json"),
          QStringLiteral("{\"MIK\": \"%1\"}").arg(Record(ftpPort)));
    const ServerProcess customer(
        FixturePath(QStringLiteral("customer_info_server.py")),
        {QStringLiteral("--replies"), root + QStringLiteral("/replies.json")});
    const SocketFileServer sender(served);

    const QString url = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/ftpdown/ASP/kelo_Install/")
                            .arg(FtpUser, FtpPassword)
                            .arg(ftpPort);
    std::vector<Contender> all{Ours(root, reference, customer.port())};
    // Each archive unpacked while it downloads, which is off by default.
    Contender streaming =
        Ours(root, reference, customer.port(), QStringLiteral(BELMORA_INSTALLER_EXE),
             QStringLiteral("ours-streaming"), QStringLiteral("UnpackWhileDownloading = yes\n"));
    streaming.name = QStringLiteral("belmora-installer --yes, UnpackWhileDownloading = yes");
    streaming.role = QStringLiteral("ours, unpacking while downloading");
    all.push_back(streaming);
    if (const QString earlier = EarlierBuild(); !earlier.isEmpty()) {
        Contender before =
            Ours(root, reference, customer.port(),
                 earlier + QStringLiteral("/src/app/belmora-installer"), QStringLiteral("earlier"));
        before.name = QStringLiteral("belmora-installer --yes, earlier build");
        before.role = QStringLiteral("earlier build");
        all.push_back(before);
    }

    const QString streamed = root + QStringLiteral("/streamed");
    Contender stream = Into(streamed, reference);
    stream.name = QStringLiteral("curl | bsdtar -xf -, per file, all at once");
    stream.stages = {
        {{Curl(url + Files[0], streamed + u'/' + Files[0])},
         {Curl(url + Files[1]), Bsdtar(QStringLiteral("-"), streamed + QStringLiteral("/Modules"))},
         {Curl(url + Files[2]), Bsdtar(QStringLiteral("-"), streamed)}}};
    all.push_back(stream);

    const QString fetched = root + QStringLiteral("/fetched");
    const QString archives = root + QStringLiteral("/archives");
    Contender thenUnpack = Into(fetched, reference);
    thenUnpack.name = QStringLiteral("curl per file, all at once; then bsdtar -xf");
    thenUnpack.prepare = [prepare = thenUnpack.prepare, archives] {
        prepare();
        Clear(archives);
    };
    thenUnpack.stages = {
        {{Curl(url + Files[0], fetched + u'/' + Files[0])},
         {Curl(url + Files[1], archives + u'/' + Files[1])},
         {Curl(url + Files[2], archives + u'/' + Files[2])}},
        {{Bsdtar(archives + u'/' + Files[1], fetched + QStringLiteral("/Modules"))},
         {Bsdtar(archives + u'/' + Files[2], fetched)}}};
    all.push_back(thenUnpack);

    const QString copied = root + QStringLiteral("/socket");
    Contender socket = Into(copied, served);
    socket.name = QStringLiteral("socket copy of the 3 files, all at once");
    socket.role = QStringLiteral("floor");
    socket.stages.resize(1);
    for (const QString& file : Files)
        socket.stages[0].push_back({{{QStringLiteral(BENCH_SOCKET_FETCH),
                                      QString::number(sender.port()), file, copied + u'/' + file},
                                     {},
                                     {}}});
    all.push_back(socket);

    const QString tree = root + QStringLiteral("/copy");
    Contender copy = Into(tree, reference);
    copy.name = QStringLiteral("cp -r of the installed tree");
    copy.role = QStringLiteral("floor");
    copy.prepare = [tree] { QDir(tree).removeRecursively(); };
    copy.stages = {{{{{QStringLiteral("cp"), QStringLiteral("-r"), reference, tree}, {}, {}}}}};
    all.push_back(copy);

    const ContestResult result = Contest(all, Rounds);
    // Where the time went in ours: its last run's log, one line per step.
    QFile runLog(root + QStringLiteral("/ours/user/run.log"));
    if (runLog.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "the last run of ours, by step:\n%s", runLog.readAll().constData());
    const QString archive = set.label();
    ReportContest(QStringLiteral("whole ERP install, %1, from %2").arg(archive, serverName), all,
                  result);
    Row(QStringLiteral("peak memory, unattended install, %1").arg(archive),
        QStringLiteral("%1 MiB").arg(result.peakMiB[0], 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), PeakRuns(Rounds + 1));
    return 0;
}
