// The window's memory and event-loop gaps during an ERP installation, on a
// real display (Xvfb or a desktop; the offscreen platform is refused): each
// installation is a process of its own (this program with --once), which
// makes the window, clicks the product and measures the gaps of a 1 ms
// timer and its own peak memory. One warm-up run, then the counted ones.
//
//   bench_window [archive MiB] [files]     (default 256, 1)
#include "../BenchCommon.h"
#include "BenchFtpServer.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallFiles.h"
#include "InstallerState.h"
#include "ProcessEnvironment.h"
#include "ProcessRun.h"
#include "SameFiles.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstring>

using namespace bench;

namespace {

const QString FtpUser = QStringLiteral("bench");
const QString FtpPassword = QStringLiteral("bench-pass");

// Lets an installation run with nobody at the screen: Confirm answers Yes, and every other message
// ends the process, so a run that met an unexpected message leaves no figures.
class AlwaysYes final : public Prompts {
public:
    void Information(const QString& text) override { Fail(text); }
    PromptAnswer Confirm(const QString&) override { return PromptAnswer::Yes; }
    PromptAnswer InformationYesNo(const QString& text) override {
        // Not reached, since Fail exits the process; the function still has to return a value.
        Fail(text);
        return PromptAnswer::No;
    }
    void Plain(const QString& text) override { Fail(text); }
    void Error(const QString& text) override { Fail(text); }

private:
    static void Fail(const QString& text) {
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        std::exit(1);
    }
};

// One installation through the window into `root`/drive; writes what it
// measured to `results`: "peak MiB", "gaps" with every gap, "phase" lines.
int InstallOnce(const QString& root, quint16 ftpPort, const QString& results) {
    // These settings are shared by the whole process and are filled in before the window is made.
    // Each installation has a process of its own, so none of them carries over into the next run.
    Deployment().DriveRoot = root + QStringLiteral("/drive");
    Deployment().ScramblerMultiplier = 0x3A5B;
    Deployment().ScramblerAddend = 0x1F2E;
    ConnectionSettings.ScramblerKey = 0x5C71;
    ConnectionSettings.FTPOUTIP = QStringLiteral("127.0.0.1");
    ConnectionSettings.FTPPORT = QString::number(ftpPort);
    // The same constants are given to the FTP server in main, so the two sides of the login agree.
    ConnectionSettings.FTPUSER = FtpUser;
    ConnectionSettings.FTPPASS = FtpPassword;
    InstallerState.ExeFolder = root + QStringLiteral("/exe/");
    QDir().mkpath(InstallerState.ExeFolder);

    TCMInstaller window(std::make_unique<AlwaysYes>());
    window.show();
    window.EnableInstallPanels(true);
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was never shown");
    // Handles the events still waiting from showing the window, so that they are not counted as a
    // gap of the installation.
    QCoreApplication::processEvents();
    auto* phase = window.findChild<QLabel*>(QStringLiteral("lblFile"));
    // The meter names a phase by the text lblFile shows when it asks; an empty label gets a name
    // of its own. The label is held by plain pointer, and gaps is declared after window, so it is
    // destroyed first.
    GapMeter gaps([phase] {
        const QString text = phase->text();
        return text.isEmpty() ? QStringLiteral("connecting, library") : text;
    });
    gaps.start();
    // The whole installation has to run inside this call: the meter stops right after it, and a
    // window still visible then counts as a failed installation.
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("pnl_CorpInstall")),
                      Qt::LeftButton);
    gaps.stop();
    if (window.isVisible())
        qFatal("the installation did not complete");
    QFile out(results);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    // Gather reads this text back, for example "peak 181.3", "gaps 1.002 7.250" and "phase 7.250
    // name" on lines of their own. The number comes before the phase name because the name may
    // hold spaces.
    out.write(QByteArray("peak ") + QByteArray::number(SelfPeakMiB(), 'f', 1) + "\ngaps");
    for (double g : gaps.gapsMs())
        out.write(' ' + QByteArray::number(g, 'f', 3));
    out.write("\n");
    for (auto it = gaps.perPhase().begin(); it != gaps.perPhase().end(); ++it)
        out.write("phase " + QByteArray::number(it.value(), 'f', 3) + ' ' + it.key().toUtf8() +
                  '\n');
    return 0;
}

// The figures of the counted runs: p99 and longest get one value per run, while peak and phases
// keep the highest value seen so far.
struct Measured {
    double peak = 0;
    std::vector<double> p99, longest;
    QMap<QString, double> phases;
};

void Gather(const QString& results, Measured& m) {
    QFile in(results);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("no results from the window's run");
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.startsWith("peak "))
            m.peak = std::max(m.peak, line.mid(5).toDouble());
        else if (line.startsWith("gaps")) {
            std::vector<double> gaps;
            // A run without gaps leaves an empty text here, which split returns as one empty item
            // that reads as 0, so max_element below always has an element to point at.
            for (const QByteArray& g : line.mid(4).trimmed().split(' '))
                gaps.push_back(g.toDouble());
            m.p99.push_back(Percentile(gaps, 0.99));
            m.longest.push_back(*std::max_element(gaps.begin(), gaps.end()));
        } else if (line.startsWith("phase ")) {
            const QByteArray rest = line.mid(6);
            // Only the first space separates: "7.250 connecting, library" gives 7.250 and
            // "connecting, library". A phase not seen before starts from 0, the default of
            // value().
            const int space = rest.indexOf(' ');
            const QString name = QString::fromUtf8(rest.mid(space + 1));
            m.phases[name] = std::max(m.phases.value(name), rest.left(space).toDouble());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // The child's side, with argc 5 counting the program name: argv[2] is the run's folder,
    // argv[3] the server's port and argv[4] the results file. The order must match the command
    // built in install below.
    if (argc == 5 && std::strcmp(argv[1], "--once") == 0) {
        const QString root = QString::fromLocal8Bit(argv[2]);
        // Set before QApplication and the installer can look them up, so that user files go below
        // the run's folder, which is emptied before each round.
        qputenv("HOME", (root + QStringLiteral("/user")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/user/config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", (root + QStringLiteral("/user/state")).toLocal8Bit());
        // As the installer's start does.
        platform::PinLocalTimeZone();
        platform::ShareOneHeap();
        QApplication app(argc, argv);
        QDir::setCurrent(root);
        return InstallOnce(root, static_cast<quint16>(std::atoi(argv[3])),
                           QString::fromLocal8Bit(argv[4]));
    }
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || qgetenv("DISPLAY").isEmpty())
        qFatal("bench_window needs a real display (DISPLAY, e.g. Xvfb), not the offscreen one");
    // The parent shows no window, so the core application is enough; applicationFilePath() below
    // needs it.
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString root = work.path();
    const InstallSet set = MakeInstallSet(root, argc, argv);
    // Declared after work, so the server is gone before the temporary folder it was given is
    // removed.
    const BenchFtpServer ftp(root, FtpUser, FtpPassword);

    const QString run = root + QStringLiteral("/run");
    const QString results = root + QStringLiteral("/results");
    // One stage with one command, this same program in its --once mode, with the xcb platform set
    // in its environment.
    const std::vector<Stage> install{
        {{{{QCoreApplication::applicationFilePath(), QStringLiteral("--once"), run,
            QString::number(ftp.port()), results},
           {},
           {QStringLiteral("QT_QPA_PLATFORM=xcb")}}}}};
    Measured measured;
    double lowestLoad = Load(), highestLoad = lowestLoad;
    // Round -1 is the warm-up: it installs and is compared like the others but is not gathered.
    // With Rounds at 3, four installations run and three count.
    for (int round = -1; round < Rounds; ++round) {
        lowestLoad = std::min(lowestLoad, Load());
        highestLoad = std::max(highestLoad, Load());
        // Every installation starts from an empty folder. The results file lies beside it, not in
        // it, and is overwritten by each run.
        QDir(run).removeRecursively();
        QDir().mkpath(run);
        RunStages(install);
        ExpectSameFiles(set.reference, run + QStringLiteral("/drive/kelo_ERP8"),
                        {QStringLiteral("kelo_Update.ini")});
        if (round >= 0)
            Gather(results, measured);
    }
    const QString load = LoadText(lowestLoad, highestLoad);
    const QString archive = set.label();
    const QString runs =
        QStringLiteral("worst of %1 runs, a process each, from %2").arg(Rounds).arg(ftp.name());
    // Needs at least one gathered run, as the maximum of an empty vector cannot be read.
    const auto worst = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    Row(QStringLiteral("window install, %1: longest event-loop gap").arg(archive),
        QStringLiteral("%1 ms").arg(worst(measured.longest), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), runs, load);
    // The highest of the runs' own percentiles, not a percentile over the gaps of all runs
    // together.
    Row(QStringLiteral("window install, %1: p99 of the event-loop gaps").arg(archive),
        QStringLiteral("%1 ms").arg(worst(measured.p99), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), runs, load);
    for (auto it = measured.phases.begin(); it != measured.phases.end(); ++it)
        Row(QStringLiteral("window install, %1: longest gap, %2").arg(archive, it.key()),
            QStringLiteral("%1 ms").arg(it.value(), 0, 'f', 1), QStringLiteral("—"),
            QStringLiteral("—"), runs, load);
    // Measured by each child about itself, so the parent's memory is not part of it.
    Row(QStringLiteral("window install, %1: peak memory (VmHWM)").arg(archive),
        QStringLiteral("%1 MiB").arg(measured.peak, 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), runs, load);
    return 0;
}
