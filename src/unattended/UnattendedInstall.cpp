/*
 * Carries an installer run from its arguments to its exit status. RunUnattended answers help,
 * version, bad arguments and status by itself; an install or a removal goes on to open the run
 * log, take the installer lock and put back unfinished runs before it enters Install or Uninstall.
 * Install logs in, checks the server and then branches into a layout, a pre-flight, a dry run or
 * the real run. These work through one ConsoleView, whose failed step and error code tell Layout
 * and Install which exit status to return.
 */
#include "UnattendedInstall.h"

#include "ConnectionSettings.h"
#include "ConsolePacer.h"
#include "ConsolePrompts.h"
#include "ConsoleText.h"
#include "ConsoleView.h"
#include "DeploymentSettings.h"
#include "DiskFull.h"
#include "ExitCode.h"
#include "HttpClient.h"
#include "InstallRun.h"
#include "InstallTransaction.h"
#include "InstalledProduct.h"
#include "InstallerError.h"
#include "InstallerState.h"
#include "LoggedPrompts.h"
#include "LoginStep.h"
#include "Preflight.h"
#include "ProductCatalogue.h"
#include "ProductManifest.h"
#include "ProductRemoval.h"
#include "ProductSetup.h"
#include "RunLog.h"
#include "RunPacer.h"
#include "ServerCheck.h"
#include "ServiceHooks.h"
#include "ShellIntegration.h"
#include "SingleRun.h"
#include "StopRequests.h"
#include "UnattendedOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <chrono>
#include <cstdio>

namespace {

void Complain(const QString& text) {
    PrintMessage(text);
}

// Turns the step a run failed in into the status a script sees. The reason counts only for the two
// extraction steps, where a full disk gives 8 instead of 7; a download that fails for lack of
// space still gives 6. As there is no default label, a compiler that checks switches over enums
// can point out a step without a status.
int ExitCodeOf(RunStep step, std::error_code reason) {
    switch (step) {
    case RunStep::Connect:
        return ExitFtpUnreachable;
    case RunStep::OpenPackageSource:
    case RunStep::WriteChecksumList:
    case RunStep::FetchLibrary:
    case RunStep::SizeTransfers:
    case RunStep::DownloadSystem:
    case RunStep::DownloadProduct:
        return ExitDownloadFailed;
    case RunStep::ExtractSystem:
    case RunStep::ExtractProduct:
        return platform::IsDiskFull(reason) ? ExitDiskFull : ExitExtractionFailed;
    case RunStep::MarkInstalled:
    case RunStep::WriteFtpEntries:
    case RunStep::StartUpdater:
    case RunStep::DeleteArchives:
        return ExitConfigurationFailed;
    case RunStep::RegisterComponents:
    case RunStep::DesktopShortcut:
        return ExitRegistrationFailed;
    }
    return ExitInternalError;
}

QString ChosenHost(bool outside) {
    return outside ? ConnectionSettings.FTPOUTIP : ConnectionSettings.FTPINIP;
}

// The name for summaries and the log's first line. It is not a key: manifests are looked up by
// ProductCatalogue::ProductNames, and the command line uses the names ProductOptionName returns.
QString ProductName(int productKind) {
    return QString::fromUtf16(ProductCatalogue::Product(productKind).ShortcutName);
}

// The status of an exit, for the pre-flight's summary line of a run that
// ended before its own checks.
QString ExitSummary(int code) {
    switch (code) {
    case ExitBadArguments:
        return QStringLiteral("bad arguments");
    case ExitLoginRefused:
        return QStringLiteral("login refused");
    case ExitAuthUnreachable:
        return QStringLiteral("the customer-information page could not be reached");
    case ExitFtpUnreachable:
        return QStringLiteral("the FTP server could not be reached");
    case ExitDownloadFailed:
        return QStringLiteral("the product's files could not be found");
    case ExitConfigurationFailed:
        return QStringLiteral("the deployment settings are incomplete");
    case ExitAnotherRunning:
        return AnotherRunText;
    default:
        // Anything above 128 is a signal: 143 gives "stopped by signal 15". Codes without a case
        // of their own, such as 1, end up as "an error".
        return code > ExitSignalBase
                   ? QStringLiteral("stopped by signal %1").arg(code - ExitSignalBase)
                   : QStringLiteral("an error");
    }
}

// --status: what a detection rule asks. No login, no network, no run log
// (a rule that runs every hour would push the installs' logs out).
int ShowStatus(int productKind) {
    InstallerState.ExeFolder = NativeFolder(QCoreApplication::applicationDirPath());
    try {
        const InstalledState state = InstalledProduct(productKind);
        PrintLine({QStringLiteral("status"), ProductOptionName(productKind),
                   state.installed ? QStringLiteral("installed") : QStringLiteral("not installed"),
                   state.detail});
        return state.installed ? StatusInstalled : StatusNotInstalled;
    } catch (const std::exception& e) {
        // An error while looking is neither answer. Status 9 keeps it apart from 0 and 1, which a
        // detection rule reads as installed and not installed.
        Complain(ErrorMessage(e));
        return ExitConfigurationFailed;
    }
}

// Prints a line for each file the run would fetch, with its size; what
// they come to.
QString ListFetched(int productKind, const QList<RemoteFile>& files) {
    // A negative size means the size is not known; such a file is counted but left out of the sum.
    // Sizes of 100, -1 and 250 give "350 bytes to fetch, 1 sizes unknown".
    qint64 total = 0;
    int unknown = 0;
    for (const RemoteFile& file : files) {
        PrintLine({QStringLiteral("would fetch"), file.name,
                   file.size < 0 ? QStringLiteral("unknown") : QString::number(file.size)});
        if (file.size < 0)
            ++unknown;
        else
            total += file.size;
    }
    return QStringLiteral("product %1, %2 bytes to fetch%3")
        .arg(ProductName(productKind))
        .arg(total)
        .arg(unknown ? QStringLiteral(", %1 sizes unknown").arg(unknown) : QString());
}

// Fetches the product's files into a folder, installing nothing.
int Layout(const UnattendedOptions& o, ConsoleView& view, RunPacer& pacer) {
    // From the first file on, a signal stops the run instead of the process.
    platform::DeferStopRequests();
    // Success is tested before the stop request, so a signal that comes after the last file does
    // not turn a finished layout into a stopped one.
    if (InstallRun(view, pacer, o.productKind).Layout(o.layoutFolder)) {
        const QString summary =
            QStringLiteral("product %1 in %2").arg(ProductName(o.productKind), o.layoutFolder);
        PrintLine({QStringLiteral("layout"), QStringLiteral("ok"), summary});
        RunLogStep(QStringLiteral("layout"), QStringLiteral("ok"), summary);
        return ExitInstalled;
    }
    // Asked before the failed step, because the step a signal interrupts may be recorded as failed
    // too: SIGTERM (15) during a download gives 143, not 6.
    if (const int signal = platform::StopRequest())
        return ExitSignalBase + signal;
    const auto failed = view.FailedStep();
    return failed ? ExitCodeOf(*failed, view.FailureReason()) : ExitInternalError;
}

// The dry run, then what the install would meet: one summary line.
int Preflight(const UnattendedOptions& o, ConsoleView& view, RunPacer& pacer) {
    InstallRun run(view, pacer, o.productKind);
    const std::optional<QList<RemoteFile>> files = run.DryRun();
    if (!files)
        return ExitFtpUnreachable;
    RunLogStep(QStringLiteral("dry run"), QStringLiteral("ok"), ListFetched(o.productKind, *files));
    const PreflightResult result = LookBeforeInstall(run, o.productKind, *files);
    // Notes get their own lines whatever the outcome. The summary below repeats them only when the
    // result is ok; otherwise it carries the reasons.
    for (const QString& note : result.notes)
        PrintLine({QStringLiteral("preflight note"), note});
    const QStringList& said = result.Ok() ? result.notes : result.reasons;
    const QString outcome = result.Ok() ? QStringLiteral("ok") : QStringLiteral("fail");
    // RunUnattended prints a line of this form itself when a pre-flight ends with a status other
    // than the two returned here. A new status returned after this line would therefore give the
    // caller two summary lines.
    PrintLine({QStringLiteral("preflight"), outcome, said.join(QStringLiteral("; "))});
    RunLogStep(QStringLiteral("preflight"), outcome, said.join(QStringLiteral("; ")));
    return result.Ok() ? ExitInstalled : ExitPreflightFailed;
}

// Connects as the run would and lists what it would fetch, writing nothing.
int DryRun(const UnattendedOptions& o, ConsoleView& view, RunPacer& pacer) {
    const std::optional<QList<RemoteFile>> files = InstallRun(view, pacer, o.productKind).DryRun();
    if (!files)
        return ExitFtpUnreachable;
    // ListFetched prints the file lines while it builds its text, so they come out ahead of the
    // dry run line.
    const QString summary =
        ListFetched(o.productKind, *files) + QStringLiteral("; rerun with --yes to install");
    PrintLine({QStringLiteral("dry run"), summary});
    RunLogStep(QStringLiteral("dry run"), QStringLiteral("ok"), summary);
    return ExitInstalled;
}

// A random wait before the first connection, said on both outputs. A stop
// signal ends it as it ends the program at this point.
void DelayStart(double maxSeconds, RunPacer& pacer) {
    if (maxSeconds <= 0)
        return;
    // generateDouble gives a value from 0 up to but not including 1, so the wait stays below the
    // maximum. With 300 seconds and a draw of 0.5 it is 150000 ms, shown as "150.0 s of at most
    // 300 s".
    const auto wait = std::chrono::milliseconds(
        static_cast<qint64>(maxSeconds * 1000 * QRandomGenerator::global()->generateDouble()));
    const QString figures = QStringLiteral("%1 s of at most %2 s")
                                .arg(static_cast<double>(wait.count()) / 1000, 0, 'f', 1)
                                .arg(maxSeconds);
    PrintLine(
        {QStringLiteral("step"), QStringLiteral("start delay"), QStringLiteral("start"), figures});
    RunLogStep(QStringLiteral("start delay"), QStringLiteral("start"), figures);
    PacedWait(pacer, PacePoint::BetweenSteps, wait);
    PrintLine(
        {QStringLiteral("step"), QStringLiteral("start delay"), QStringLiteral("ok"), figures});
}

// The folders of the manifest's files that are missing or changed, each
// file said on its own line; none when the product has no manifest.
std::optional<QSet<QString>> CheckInstalledFiles(const QString& product) {
    const std::optional<ProductManifest> manifest = ReadManifest(product);
    if (!manifest)
        return std::nullopt;
    // Holds folders, not files, because a repair fetches whole archives. Ten files with three
    // broken in two folders give "7 files intact, 3 missing or changed" and a set of two. An empty
    // set means all is intact, which Install must tell apart from the empty optional of a product
    // without a manifest.
    QSet<QString> broken;
    int intact = 0;
    for (const ManifestFile& file : manifest->files) {
        const FileState state = CheckFile(file);
        if (state == FileState::Intact) {
            ++intact;
            continue;
        }
        broken.insert(file.folder);
        PrintLine(
            {state == FileState::Missing ? QStringLiteral("missing") : QStringLiteral("changed"),
             file.Path()});
    }
    const QString summary = QStringLiteral("%1: %2 files intact, %3 missing or changed")
                                .arg(product)
                                .arg(intact)
                                .arg(manifest->files.size() - intact);
    PrintLine({QStringLiteral("repair check"), summary});
    RunLogStep(QStringLiteral("repair check"), QStringLiteral("ok"), summary);
    return broken;
}

// Goes from what costs nothing to what changes the machine: local checks, login, server check, and
// only then the chosen mode. It expects options that ParseCommandLine accepted, since productKind
// is used as an index, and it runs while RunUnattended holds the installer lock.
int Install(const UnattendedOptions& o) {
    std::optional<QSet<QString>> broken;
    if (o.repair) {
        // Nothing is fetched, not even the login made, when nothing is broken.
        broken = CheckInstalledFiles(
            QString::fromUtf16(ProductCatalogue::ProductNames.at(o.productKind)));
        if (!broken) {
            Complain(
                QStringLiteral("the product is not installed here (no record of its install)"));
            return ExitNotInstalled;
        }
        // Without --yes a repair is only a check: the broken files have been listed by now, and
        // the exit is 0 even if there are some.
        if (broken->isEmpty() || !o.yes)
            return ExitInstalled;
    }
    ConsolePrompts console(o.yes);
    LoggedPrompts prompts(console);
    // The hook keeps a reference to the local prompts, so it must not be called once Install has
    // returned; RunUnattended clears the hooks at the end of the run.
    ServiceHooks().ShowError = [&prompts](const QString& message) { prompts.ShowError(message); };
    ConsolePacer pacer;
    // The option is empty unless --active set it to false, so without --active the deployment's
    // own setting decides.
    const bool passive = o.passive.value_or(ConnectionSettings.FTPPASSIVE);
    if (!passive && Deployment().FtpProxy == QStringLiteral("tunnel")) {
        prompts.Error(QStringLiteral("--active cannot be used with FtpProxy = tunnel: the server "
                                     "cannot connect back through the proxy; leave out --active"));
        return ExitBadArguments;
    }
    DelayStart(o.startDelayMax, pacer);
    InstallerState.ExeFolder = NativeFolder(QCoreApplication::applicationDirPath());

    if (o.skipIfInstalled) {
        if (const InstalledState state = InstalledProduct(o.productKind); state.installed) {
            PrintLine({QStringLiteral("nothing to do"), state.detail});
            RunLogStep(QStringLiteral("nothing to do"), QStringLiteral("installed"), state.detail);
            return ExitNothingToDo;
        }
    }

    HttpClient http;
    LoginStep login(http, prompts);
    // ParseCommandLine checks that a password source was named, not that it held anything. A blank
    // password is caught here, before any connection, and shares the status of a refused login.
    if (!login.FieldsGiven(o.userId, o.password))
        return ExitLoginRefused;
    const LoginResult result = login.Authenticate(o.userId, o.password);
    switch (result.outcome) {
    case LoginOutcome::Accepted:
        break;
    case LoginOutcome::Unreachable:
        return ExitAuthUnreachable;
    // Whatever is neither accepted nor unreachable counts as refused, including an outcome added
    // to LoginOutcome later.
    default:
        return ExitLoginRefused;
    }
    login.Welcome(o.userId);
    PrintLine(
        {QStringLiteral("step"), QStringLiteral("login"), QStringLiteral("ok"), result.vendorText});

    const ServerCheckResult server = VerifyServerForRun(
        ConnectionSettings.FTPPORT, [&o] { return o.outside; }, [] { return LocalIPv4Address(); });
    const QString source = Deployment().PackageSource;
    // With a package source set the line says skipped, whatever the check answered. The answer
    // still decides just below whether the run goes on.
    PrintLine({QStringLiteral("step"), QStringLiteral("server check"),
               !source.isEmpty()  ? QStringLiteral("skipped")
               : server.reachable ? QStringLiteral("ok")
                                  : QStringLiteral("failed"),
               !source.isEmpty() ? QStringLiteral("the files come from ") + source
                                 : ChosenHost(o.outside) + u':' + ConnectionSettings.FTPPORT});
    if (!server.reachable)
        return ExitFtpUnreachable;
    ConsoleView view(prompts, pacer, o.outside, passive);
    // ParseCommandLine lets through at most one of --layout, --preflight and --yes. The test for a
    // missing --yes has to stay last, because layout and pre-flight runs come without --yes as
    // well and would otherwise end as dry runs.
    if (!o.layoutFolder.isEmpty())
        return Layout(o, view, pacer);
    if (o.preflight)
        return Preflight(o, view, pacer);
    if (!o.yes)
        return DryRun(o, view, pacer);

    // From the first write on, a signal stops the run instead of the process.
    platform::DeferStopRequests();
    // PrepareProduct is given the network in Korean, 외부 for outside and 내부 for inside, while the
    // run log uses the English words.
    const QString network = o.outside ? QStringLiteral("외부") : QStringLiteral("내부");
    std::optional<ProductFolders> folders;
    try {
        // Nothing returned and an exception both end with status 9; only the exception needs its
        // message shown here.
        folders = PrepareProduct({o.productKind, result.vendorText, network}, prompts, pacer);
        if (!folders)
            return ExitConfigurationFailed;
    } catch (const std::exception& e) {
        prompts.Error(ErrorMessage(e));
        return ExitConfigurationFailed;
    }
    try {
        InstallRun run(view, pacer, o.productKind);
        // Only a repair has this set. The flags stand for the modules folder and the install
        // folder, in that order: if only files in the install folder are broken, they are false
        // and true. The folders are compared as text, so the manifest must spell them the way
        // cleanPath does, or a broken folder is not found.
        if (broken)
            run.RestrictTo({broken->contains(QDir::cleanPath(folders->modules)),
                            broken->contains(QDir::cleanPath(folders->install))});
        // An abort is swallowed without a message, and other errors are shown only if no stop was
        // requested. Neither returns from here: the outcome is read from the view and the stop
        // request below.
        run.Execute(*folders);
    } catch (const OperationAborted&) {
    } catch (const std::exception& e) {
        // As the application's error report would show it.
        if (!platform::StopRequest())
            prompts.Error(ErrorMessage(e));
    }
    // The order of these three tests matters, as in Layout: a completed run is a success even if a
    // signal came at the very end, and a signal outranks the step it broke off.
    if (view.Completed())
        return ExitInstalled;
    if (const int signal = platform::StopRequest())
        return ExitSignalBase + signal;
    if (const auto failed = view.FailedStep())
        return ExitCodeOf(*failed, view.FailureReason());
    return ExitInternalError;
}

// Removes the product as its manifest lists it; prints what it did and
// what it kept.
int Uninstall(const UnattendedOptions& o) {
    const QString product = QString::fromUtf16(ProductCatalogue::ProductNames.at(o.productKind));
    // The second argument is true when --yes is missing, and the report then says what would be
    // removed. Both cases share the code below; the summary's heading and wording tell them apart.
    const RemovalReport report = RemoveProduct(o.productKind, !o.yes);
    if (!report.installed) {
        Complain(
            QStringLiteral("%1 is not installed here (no record of its install)").arg(product));
        RunLogStep(QStringLiteral("uninstall"), QStringLiteral("failed"),
                   QStringLiteral("%1 not installed").arg(product));
        return ExitNotInstalled;
    }
    for (const QString& kept : report.kept)
        PrintLine({QStringLiteral("kept"), kept});
    for (const QString& problem : report.problems)
        Complain(problem);
    const QString summary =
        QStringLiteral("%1: %2 files %3, %4 shared with another product kept, %5 already gone, "
                       "%6 folders removed, %7 components unregistered, shortcut %8; kept %9 "
                       "files not installed by the archives (the configuration file among them)")
            .arg(product)
            .arg(report.removed)
            .arg(o.yes ? QStringLiteral("removed") : QStringLiteral("would be removed"))
            .arg(report.shared)
            .arg(report.missing)
            .arg(report.folders)
            .arg(report.unregistered)
            .arg(report.shortcutRemoved ? QStringLiteral("removed") : QStringLiteral("not found"))
            .arg(report.kept.size());
    PrintLine({o.yes ? QStringLiteral("uninstall") : QStringLiteral("would uninstall"), summary});
    RunLogStep(QStringLiteral("uninstall"),
               report.problems.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed"),
               summary);
    // A single problem is enough for status 12, even though the rest of the product may be gone.
    return report.problems.isEmpty() ? ExitInstalled : ExitRemovalIncomplete;
}

} // namespace

int RunUnattended(const QStringList& arguments) {
    // Comes ahead of the parse, because ParseCommandLine may already be waiting on standard input
    // for the password.
    platform::InstallStopRequests();
    const QString program = QFileInfo(arguments.value(0)).fileName();
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // The cases that return here leave no run log and take no lock, so --status can be asked while
    // an installation is running.
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        std::fputs(UsageText(program).toUtf8().constData(), stdout);
        return ExitInstalled;
    case ParsedCommandLine::Action::Version:
        std::printf("%s %s\n", program.toUtf8().constData(), BELMORA_VERSION);
        return ExitInstalled;
    case ParsedCommandLine::Action::BadArguments:
        Complain(program + QStringLiteral(": ") + parsed.error);
        Complain(QStringLiteral("Try '%1 --help' for more information.").arg(program));
        return ExitBadArguments;
    case ParsedCommandLine::Action::Status:
        return ShowStatus(parsed.options.productKind);
    case ParsedCommandLine::Action::Install:
    case ParsedCommandLine::Action::Uninstall:
        break;
    }
    const bool uninstall = parsed.action == ParsedCommandLine::Action::Uninstall;
    const UnattendedOptions& o = parsed.options;
    // Both are handed over before the log is opened, so that no line is written before the log
    // knows them.
    RunLogSecret(o.password);
    RunLogSecret(o.userId, true, SecretScope::LogOnly);
    // Replaces the deployment's setting for the whole process. It has to happen before the log's
    // first line names the source and before Install reads it.
    if (!o.sourceFolder.isEmpty())
        Deployment().PackageSource = o.sourceFolder;
    const QString mode = !o.layoutFolder.isEmpty()
                             ? QStringLiteral(", layout into ") + o.layoutFolder
                         : o.preflight ? QStringLiteral(", pre-flight")
                         : o.yes       ? QString()
                                       : QStringLiteral(", dry run");
    try {
        const QString path = OpenRunLog(
            o.logFile,
            QStringLiteral("unattended, version %1, product %2, network %3%4%5")
                .arg(QStringLiteral(BELMORA_VERSION), ProductName(o.productKind),
                     o.outside ? QStringLiteral("outside") : QStringLiteral("inside"), mode,
                     Deployment().PackageSource.isEmpty()
                         ? QString()
                         : QStringLiteral(", files from ") + Deployment().PackageSource));
        PrintLine({QStringLiteral("log"), path});
    } catch (const std::exception& e) {
        // Only a log the user asked for is worth stopping for.
        Complain(ErrorMessage(e));
        if (!o.logFile.isEmpty())
            return ExitBadArguments;
    }
    // Stays at this value when Install or Uninstall throws, so an error nobody handled ends with
    // status 1.
    int code = ExitInternalError;
    ConsolePrompts console(false);
    LoggedPrompts lockPrompts(console);
    // Declared at function level so that the lock is held until the function returns, through the
    // closing lines of the log as well.
    std::unique_ptr<platform::InstallerLock> lock;
    if (!TakeInstallerLock(lockPrompts, lock)) {
        code = ExitAnotherRunning;
    } else {
        // The lock must be held by now: without it, an unfinished run found here could be one that
        // another process is still working on. Dry runs and pre-flights pass through here too, so
        // they also put such runs back.
        try {
            // A run a kill or a power cut ended is put back before anything else.
            if (const int putBack = PutBackUnfinishedRuns())
                PrintLine({QStringLiteral("put back"),
                           QStringLiteral("%1 unfinished run(s) put back, as the run log says")
                               .arg(putBack)});
            code = uninstall ? Uninstall(o) : Install(o);
        } catch (const std::exception& e) {
            Complain(ErrorMessage(e));
            RunLogStep(QStringLiteral("error"), QStringLiteral("failed"), ErrorMessage(e));
        }
    }
    // A fleet tool collects one line from every PC, whatever stopped the run.
    if (o.preflight && code != ExitInstalled && code != ExitPreflightFailed)
        PrintLine({QStringLiteral("preflight"), QStringLiteral("fail"),
                   QStringLiteral("%1 (exit %2)").arg(ExitSummary(code)).arg(code)});
    // Install's hook refers to prompts that no longer exist, so it is dropped before the closing
    // steps.
    ServiceHooks() = {};
    RunLogStep(QStringLiteral("end"), code == 0 ? QStringLiteral("ok") : QStringLiteral("failed"),
               QStringLiteral("exit %1").arg(code));
    CloseRunLog();
    // Comes last, when nothing more will be written to the run log.
    platform::StopRequestHandled();
    return code;
}
