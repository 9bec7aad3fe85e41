/*
 * Carries out an installation, repair, dry run or offline layout as a chain of steps that are
 * timed, logged and shown. RunSteps opens the source, downloads the archives, unpacks them inside
 * a transaction, and after the commit records the product and starts its updater. Step is the
 * frame around the work, which reports back through detail_, reason_ and bytes_. Download and
 * Extract meet in streams_, keyed by the local archive path, where an archive unpacked during its
 * download waits to be moved in. The verified_ records let a later try keep archives that already
 * matched.
 */
#include "InstallRun.h"

#include "ArchiveEntryRules.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "ExtractArchive.h"
#include "FtpServices.h"
#include "InstallTransaction.h"
#include "InstallView.h"
#include "InstalledMark.h"
#include "InstallerError.h"
#include "InstallerState.h"
#include "OffThread.h"
#include "PartFile.h"
#include "PortText.h"
#include "ProductConfig.h"
#include "RunLog.h"
#include "RunPacer.h"
#include "ServiceHooks.h"
#include "SettingsStores.h"
#include "ShellIntegration.h"
#include "StreamedUnpack.h"
#include "UninstallEntry.h"
#include "ZipDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <future>

namespace {

QString Catalogued(const char16_t* name) {
    return QString::fromUtf16(name);
}

// The last of the connection attempts' entries, "Exception [retry N] why".
QString LastAttempt(const QString& errorText) {
    // "Exception [retry 3] timed out" gives "timed out". Without the mark the whole text is
    // returned, and without the closing bracket everything from the mark on.
    const QString mark = QStringLiteral("Exception [retry ");
    const qsizetype at = errorText.lastIndexOf(mark);
    if (at < 0)
        return errorText;
    const qsizetype close = errorText.indexOf(QStringLiteral("] "), at);
    return close < 0 ? errorText.mid(at) : errorText.mid(close + 2);
}

QString Joined(QStringList parts) {
    // Empty parts go first, so that an unset detail leaves no stray comma.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// The server and account the run connects with: what the client takes and
// what the configuration file gets, also when the files come from a folder.
FtpEndpoint ChosenEndpoint() {
    // Read at the moment of the call, so ChooseFtpHost has to have set the host before.
    const auto& c = ConnectionSettings;
    return {InstallerState.CurrentFtpHost, FtpPortFromText(c.FTPPORT), c.FTPUSER, c.FTPPASS};
}

std::unique_ptr<PackageFiles> FilesFor(InstallView& view, RunPacer& pacer, const QString& source,
                                       const FtpEndpoint& endpoint) {
    return source.isEmpty() ? ServerFiles(view, endpoint) : FolderFiles(view, pacer, source);
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here. Since
// files_ is built from sourceFolder_ and endpoint_, it has to be declared after both.
InstallRun::InstallRun(InstallView& view, RunPacer& pacer, int productKind)
    : view_(view), pacer_(pacer), backOff_(view, pacer), kind_(productKind),
      product_(ProductCatalogue::Product(productKind)), sourceFolder_(Deployment().PackageSource),
      files_(FilesFor(view, pacer, sourceFolder_, endpoint_)) {
    checksums_.emplace(*files_);
}

InstallRun::~InstallRun() = default;

// The order is the order of transfer: library, system archive if the product has one, product
// archive. DryRun and Layout both work through this list.
QStringList InstallRun::FetchedFiles(int productKind) {
    const ProductEntry& product = ProductCatalogue::Product(productKind);
    QStringList files{Catalogued(ProductCatalogue::ExtractionLibrary)};
    if (product.HasSystemArchives)
        files << Catalogued(ProductCatalogue::SystemArchive);
    return files << QString::fromUtf16(product.ProductArchive);
}

void InstallRun::Execute(const ProductFolders& folders) {
    folders_ = folders;
    // Each Yes to the retry question runs the steps again on the open connection.
    bool retry = false;
    while (RunSteps(retry) == Outcome::RetryRequested)
        retry = true;
}

// Opens the source and asks for sizes without fetching an archive. A size the source cannot tell
// stays negative in the result, as ServerSize is used rather than RemoteSize, which would turn it
// into 0.
std::optional<QList<RemoteFile>> InstallRun::DryRun() {
    ChooseFtpHost();
    if (!OpenSource())
        return std::nullopt;
    QList<RemoteFile> files;
    Step(RunStep::SizeTransfers, {}, [this, &files] {
        for (const QString& name : FetchedFiles(kind_))
            files.push_back({name, static_cast<qint64>(ServerSize({name}, false))});
        return true;
    });
    return files;
}

// One try of the whole installation. RetryRequested comes back only from a failed archive step
// whose question was answered with Yes; a failed connection or library ends the run without that
// question.
InstallRun::Outcome InstallRun::RunSteps(bool retry) {
    view_.SetScreenMode(ScreenMode::Working);
    ChooseFtpHost();
    InstallerState.TransferredTotal = 0;
    RunLogStep(QStringLiteral("install run"),
               retry ? QStringLiteral("retry") : QStringLiteral("start"),
               QStringLiteral("product %1").arg(QString::fromUtf16(product_.ShortcutName)));

    // A retry keeps the source that the first try opened.
    if (!retry && !OpenSource())
        return Outcome::Ended;
    // Each try reads the checksums afresh: they may have been put right.
    checksums_.emplace(*files_);
    const QString library = Catalogued(ProductCatalogue::ExtractionLibrary);
    // A repair fetches the library only if it is missing from the install folder; an installation
    // fetches it on each try.
    if ((!repair_ || !QFileInfo::exists(folders_.install + library)) &&
        !Step(RunStep::FetchLibrary, library, [this] { return FetchExtractionLibrary(); }))
        return Outcome::Ended;
    PrepareTransfers();
    // The work does not return a value, so the comma supplies the true that Step expects. Such a
    // step can fail only by throwing.
    Step(RunStep::SizeTransfers, {}, [this] { return SizeTransfers(), true; });
    // From here to the end of the unpacking, a failure or a stop puts back
    // the files and the mark as they were before this try.
    InstallTransaction transaction(ConnectionSettings.RegistryKeyPath);
    // Locals end in reverse order: the streams are cleared first, then inUse, then the
    // transaction. The streams were given the transaction's journal, so they must not outlive it,
    // even when an exception leaves this function.
    const TransactionInUse inUse(transaction_, transaction);
    // What was unpacked while downloading goes before the transaction ends.
    struct StreamsEnd {
        std::map<QString, std::unique_ptr<StreamedUnpack>>& streams;
        ~StreamsEnd() { streams.clear(); }
    } streamsEnd{streams_};
    // In a repair with no readable manifest the record starts empty, as for an installation.
    // Extract then replaces only the entries of the folders it unpacks into.
    const QString productName = QString::fromUtf16(ProductCatalogue::ProductNames.at(kind_));
    // A repair keeps the record of the archives it leaves alone.
    manifest_ = repair_ ? ReadManifest(productName).value_or(ProductManifest{productName, {}})
                        : ProductManifest{productName, {}};
    const bool system = product_.HasSystemArchives && (!repair_ || repair_->system);
    const bool product = !repair_ || repair_->product;
    // The streams go before the rollback because they work with the same journal. The question
    // comes last, so the files are already restored while the user thinks about it, and a No needs
    // nothing more.
    const auto putBackAndAsk = [&] {
        streams_.clear();
        transaction.RollBack();
        return AskRetryInstall();
    };
    const QString systemArchive = Catalogued(ProductCatalogue::SystemArchive);
    // The mark says N while the files are being replaced and gets its Y only after the commit. It
    // is written inside the transaction, so a rollback can restore the value from before this try.
    if (product_.HasSystemArchives)
        Step(RunStep::MarkInstalled, QStringLiteral("N"),
             [this] { return MarkSystemInstalled(QStringLiteral("N")), true; });
    // Both downloads come before either unpacking step, so a product archive that fails to arrive
    // is noticed before Extract has run for the system archive.
    if (system &&
        !Step(RunStep::DownloadSystem, systemArchive, [this] { return DownloadSystemArchive(); }))
        return putBackAndAsk();
    if (product && !Step(RunStep::DownloadProduct, ProductArchive(),
                         [this] { return DownloadProductArchive(); }))
        return putBackAndAsk();
    if (system &&
        !Step(RunStep::ExtractSystem, systemArchive, [this] { return ExtractSystemArchive(); }))
        return putBackAndAsk();
    if (product && !Step(RunStep::ExtractProduct, ProductArchive(),
                         [this] { return ExtractProductArchive(); }))
        return putBackAndAsk();
    // The end of the unpacking: the run's files stay from here on.
    transaction.Commit();
    // The results of the steps below are not tested: a false is logged and shown, and the run goes
    // on. An exception still ends the run, but the unpacked files are already committed.
    RecordInstallation();
    Step(RunStep::MarkInstalled, QStringLiteral("Y"),
         [this] { return MarkSystemInstalled(QStringLiteral("Y")), true; });
    // Before the updater starts, so that it never finds a file without them.
    Step(RunStep::WriteFtpEntries, {}, [this] { return WriteFtpEntries(), true; });
    Step(RunStep::StartUpdater, QString::fromUtf16(product_.Updater),
         [this] { return StartUpdater(), true; });
    Step(RunStep::DeleteArchives, {}, [this] { return DeleteArchives(), true; });
    // Set before the registration, so that the modules folder is on the search path by then.
    SetProcessSearchPath(folders_.modules);
    Step(RunStep::RegisterComponents, {}, [this] { return RegisterProductComponents(), true; });
    Step(RunStep::DesktopShortcut, QString::fromUtf16(product_.ShortcutName),
         [this] { return CreateDesktopShortcut(); });
    RunLogStep(QStringLiteral("install run"), QStringLiteral("ok"),
               QStringLiteral("product %1, %2 bytes transferred")
                   .arg(QString::fromUtf16(product_.ShortcutName))
                   .arg(static_cast<qint64>(InstallerState.TransferredTotal)));
    view_.CloseMainWindow();
    return Outcome::Ended;
}

// Callers use the result at once, and some of the work refers to their locals, so this must not
// return before the work has ended.
template <typename Work> auto InstallRun::Beside(Work&& work) {
    return OffThread(&pacer_, PacePoint::Waiting, std::forward<Work>(work));
}

// Runs one piece of work between StepStarted and StepEnded. The work returns whether it succeeded
// and may set detail_, reason_ and bytes_. As these are members shared by all steps, a step must
// not be started from inside another one.
template <typename Work> bool InstallRun::Step(RunStep step, const QString& subject, Work&& work) {
    pacer_.Pace(PacePoint::BetweenSteps);
    const QString name = RunStepName(step);
    view_.StepStarted(step, subject);
    step_ = step;
    // What the last step left is cleared here, so the work needs to set only what applies to it.
    detail_.clear();
    reason_.clear();
    // -1 means that the step moved no data and gets no byte count or speed; 0 is a real size and
    // is shown.
    bytes_ = -1;
    const RunLogTimer timer;
    bool ok = false;
    try {
        ok = work();
    } catch (const std::exception& e) {
        // The view and the log hear of the failure before the exception travels on, so each
        // started step is also ended.
        const QString message = ErrorMessage(e);
        RunLogStep(name, QStringLiteral("failed"), Joined({subject, message}));
        view_.StepEnded(step, false, message, ErrorReason(e));
        throw;
    }
    QStringList figures{subject, detail_};
    if (bytes_ >= 0) {
        figures << QStringLiteral("%1 bytes").arg(bytes_) << timer.Seconds();
        // Avoids dividing by zero for a step too short to measure. For example, 50,000,000 bytes
        // in 4 seconds show as 12.5 MB/s.
        if (timer.Elapsed() > 0)
            figures << QStringLiteral("%1 MB/s").arg(
                static_cast<double>(bytes_) / 1e6 / timer.Elapsed(), 0, 'f', 1);
    } else {
        figures << timer.Seconds();
    }
    RunLogStep(name, ok ? QStringLiteral("ok") : QStringLiteral("failed"), Joined(figures));
    // The view gets the full figures on success but only the detail on failure; the log gets the
    // figures in both cases.
    view_.StepEnded(step, ok, ok ? Joined(figures) : detail_, ok ? std::error_code() : reason_);
    return ok;
}

// Takes the inside or outside address according to the view's current choice. The retry count and
// error text start afresh because ConnectToServer hands both to FtpConnect and later shows the
// text.
void InstallRun::ChooseFtpHost() {
    InstallerState.CurrentFtpHost =
        view_.OutsideChosen() ? ConnectionSettings.FTPOUTIP : ConnectionSettings.FTPINIP;
    InstallerState.FtpRetryCount = 0;
    InstallerState.FtpErrorText.clear();
}

bool InstallRun::OpenSource() {
    if (sourceFolder_.isEmpty())
        return Step(RunStep::Connect, InstallerState.CurrentFtpHost,
                    [this] { return ConnectToServer(); });
    return Step(RunStep::OpenPackageSource, sourceFolder_, [this] { return OpenPackageFolder(); });
}

bool InstallRun::OpenPackageFolder() {
    const QString folder = sourceFolder_;
    // Gives the first obstacle as text, or empty text if the folder can be used. The folder is
    // tested for existence before its kind and its access, so the message names the most basic
    // cause.
    const QString problem = Beside([folder]() -> QString {
        const QFileInfo info(folder);
        if (!info.exists())
            return QStringLiteral("the folder is not there");
        if (!info.isDir())
            return QStringLiteral("not a folder");
        if (!info.isReadable() || !QDir(folder).isReadable())
            return QStringLiteral("the folder cannot be read");
        return {};
    });
    if (problem.isEmpty()) {
        // The updater still needs the server: the configuration file gets
        // the one the run would have connected to.
        endpoint_ = ChosenEndpoint();
        detail_ = QStringLiteral("files %1").arg(files_->Origin());
        return true;
    }
    // The same text goes to the user and, through detail_, to the log and the view.
    detail_ = QStringLiteral("%1: %2").arg(folder, problem);
    view_.prompts().Failure(QStringLiteral("설치 파일 폴더를 열 수 없습니다.\r") + detail_);
    return false;
}

bool InstallRun::ConnectToServer() {
    const auto& c = ConnectionSettings;
    FtpClient& ftp = view_.RunFtpClient();
    // Given to the log before the first attempt, whose error texts may end up there.
    RunLogSecret(Deployment().ProxyPassword);
    // The four attempts again after each wait, while they fail for reasons
    // that may pass (a full server, a refused or timed-out connection).
    for (int retry = 0;; ++retry) {
        // Starts as true for each round, so a round counts as worth repeating unless FtpConnect
        // says otherwise.
        bool transient = true;
        if (FtpConnect(ftp, InstallerState.CurrentFtpHost, c.FTPPORT, c.FTPUSER, c.FTPPASS,
                       view_.PassiveChosen(), InstallerState.FtpRetryCount,
                       InstallerState.FtpErrorText, &transient)) {
            // What the client logged in with; the configuration file gets these.
            endpoint_ = ChosenEndpoint();
            detail_ = ConnectionFigures(ftp, c.FTPPORT);
            WarnOfPlainLogin(ftp, InstallerState.CurrentFtpHost);
            return true;
        }
        // With AutoRetries = 2, rounds 0, 1 and 2 run, and the loop ends when the last of them
        // fails.
        if (!transient || retry >= backOff_.Retries())
            break;
        // A stop during the wait is not passed on as an exception: it leaves the loop and fails
        // the step with the text of the last attempts.
        try {
            backOff_.Wait(RunStep::Connect, retry + 1, LastAttempt(InstallerState.FtpErrorText));
        } catch (const OperationAborted&) {
            break;
        }
    }
    detail_ = InstallerState.FtpErrorText;
    view_.prompts().Failure(QStringLiteral("파일 서버에 연결 할 수 없습니다.\r") +
                            QStringLiteral("지속적으로 문제 발생 시 본사에 문의 하시기 "
                                           "바랍니다.\r") +
                            InstallerState.FtpErrorText);
    return false;
}

// Builds text such as "port 21, passive mode, TLS". It reads the client's state, so it makes sense
// only after a successful login.
QString InstallRun::ConnectionFigures(const FtpClient& ftp, const QString& port) {
    return QStringLiteral("port %1, %2 mode, %3%4")
        .arg(port, ftp.Passive ? QStringLiteral("passive") : QStringLiteral("active"),
             ftp.Protection(),
             ftp.Proxy.direct() ? QString()
                                : QStringLiteral(", through the proxy %1").arg(ftp.Proxy.where()));
}

void InstallRun::WarnOfPlainLogin(const FtpClient& ftp, const QString& host) {
    // Limited to the Try setting, which the message names, and asked after the login, when the
    // protection in use is known.
    if (ftp.UseTls == FtpClient::Tls::Try && ftp.Protection() != QStringLiteral("TLS"))
        RunLogWarning(RunStepName(RunStep::Connect),
                      QStringLiteral("%1 offers no TLS: the FTP login and the files go over the "
                                     "network in clear (FtpTls = try)")
                          .arg(host));
}

// The size is kept in librarySize_ because SizeTransfers adds it to the total bar: the library's
// bytes count in TransferredTotal as well.
bool InstallRun::FetchExtractionLibrary() {
    const QString library = Catalogued(ProductCatalogue::ExtractionLibrary);
    // Quietly: a library the server cannot size fails at its download anyway.
    librarySize_ = RemoteSize({library}, false);
    view_.FileBar().SetPosition(0);
    view_.FileBar().SetMax(librarySize_);
    if (Download(library, folders_.install + library))
        return true;
    view_.prompts().Failure(
        QStringLiteral("설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다."));
    return false;
}

void InstallRun::PrepareTransfers() {
    view_.FileBar().SetPosition(0);
    view_.FileBar().SetMin(0);
    view_.SetScreenMode(ScreenMode::Transferring);
}

// The file bar gets the first archive's size and the total bar the sum. With a library of 5 MB, a
// system archive of 300 MB and a product archive of 700 MB, they end at 300 and 1005.
void InstallRun::SizeTransfers() {
    // Only what this run transfers counts, so that both bars end full.
    remoteNames_.clear();
    if (product_.HasSystemArchives) {
        remoteNames_ << Catalogued(ProductCatalogue::SystemArchive);
        view_.FileBar().SetMax(RemoteSize(remoteNames_));
    }
    remoteNames_ << ProductArchive();
    const double total = RemoteSize(remoteNames_);
    if (!product_.HasSystemArchives)
        view_.FileBar().SetMax(total);
    view_.TotalBar().SetMax(librarySize_ + total);
}

// The room to keep free includes this archive itself and, unless a repair leaves it alone, the
// product archive, as both are still to be downloaded while this one unpacks.
bool InstallRun::DownloadSystemArchive() {
    view_.ShowPhase(QStringLiteral("시스템 파일 다운로드 중...."));
    const QString archive = Catalogued(ProductCatalogue::SystemArchive);
    QStringList stillToCome{archive};
    if (!repair_ || repair_->product)
        stillToCome << ProductArchive();
    return Download(archive, LocalArchive(archive),
                    UnpackWhileDownloading{folders_.modules, {}, stillToCome});
}

// The file bar is set again, as it still has the range of the system archive. Only this archive is
// left to come, so it alone counts for the room to keep free.
bool InstallRun::DownloadProductArchive() {
    remoteNames_ = QStringList{ProductArchive()};
    view_.FileBar().SetMax(RemoteSize(remoteNames_));
    view_.ShowPhase(QStringLiteral("ERP프로그램 다운로드 중...."));
    // The system archive unpacks into its folder inside this one after the
    // product archive has downloaded.
    return Download(ProductArchive(), LocalArchive(ProductArchive()),
                    UnpackWhileDownloading{
                        folders_.install,
                        product_.HasSystemArchives ? QStringList{folders_.modules} : QStringList{},
                        {ProductArchive()}});
}

bool InstallRun::ExtractSystemArchive() {
    view_.ShowPhase(QStringLiteral("시스템 파일 설치 중 입니다."));
    return Extract(LocalArchive(Catalogued(ProductCatalogue::SystemArchive)), folders_.modules);
}

bool InstallRun::ExtractProductArchive() {
    view_.ShowPhase(QStringLiteral("ERP프로그램 설치 중 입니다."));
    return Extract(LocalArchive(ProductArchive()), folders_.install);
}

// Unpacks one archive and, if that worked, replaces the folder's part of the manifest. The
// component belongs to the view and is used for both archives, so everything that depends on the
// run is set before the call.
bool InstallRun::Extract(const QString& archive, const QString& folder) {
    const qint64 size = QFileInfo(archive).size();
    ArchiveExtractor& component = view_.RunArchiveComponent();
    // The configuration the product setup wrote is the run's, not the archive's.
    component.KeepFiles = {ConfigFilePath()};
    component.Journal = transaction_ ? &transaction_->Journal() : nullptr;
    // Download stored the stream under this same path. No stream simply means that the archive is
    // unpacked from its file now.
    const auto stream = streams_.find(archive);
    component.Streamed = stream != streams_.end() ? stream->second.get() : nullptr;
    const bool extracted = ExtractArchive(archive, folder, {}, &component);
    // Asked before the stream is erased below, since the answer is needed again for the detail
    // text.
    const bool streamed = component.Streamed && component.Streamed->MovedIn();
    if (component.Streamed && !streamed)
        RunLogStep(RunStepName(step_), QStringLiteral("not streamed"),
                   QStringLiteral("%1: %2").arg(QFileInfo(archive).fileName(),
                                                component.Streamed->WhyNot()));
    // The component lives longer than the transaction and the stream, so it must not keep pointers
    // to them.
    component.Journal = nullptr;
    component.Streamed = nullptr;
    if (stream != streams_.end())
        streams_.erase(stream);
    if (extracted) {
        // The cleaned absolute path is the key for a folder's entries, so that "a/b/" and "a/b"
        // count as the same. Only exact matches are removed: the modules folder lies inside the
        // install folder, yet its entries stay when the product archive is recorded.
        const QString root = QDir::cleanPath(QDir(folder).absolutePath());
        manifest_.files.removeIf([&root](const ManifestFile& f) { return f.folder == root; });
        // The install's record lists the archive's files: tens of
        // milliseconds for tens of thousands of entries. After the unpacking,
        // not beside it, so that the two never hold their lists at once.
        QList<ManifestFile> listed =
            Beside([&archive, &root, limit = Deployment().MaxArchiveEntries] {
                QList<ManifestFile> files;
                ForEachArchiveFile(archive, limit, [&](const ArchiveFile& file) {
                    // An entry for which CheckEntryName gives no relative name is left out of the
                    // record.
                    if (const QByteArray relative = CheckEntryName(file.name).relative;
                        !relative.isEmpty())
                        files.push_back({root, QString::fromUtf8(relative), file.size, file.crc});
                });
                return files;
            });
        // Appending would copy the list: megabytes for a large product.
        if (manifest_.files.isEmpty())
            manifest_.files = std::move(listed);
        else
            manifest_.files += listed;
        detail_ = QStringLiteral("into %1").arg(folder);
        if (streamed)
            detail_ += QStringLiteral(", unpacked while downloading");
        bytes_ = size;
        return true;
    }
    // A missing archive gets its own text, which tells more than the component's last error.
    detail_ = QFileInfo::exists(archive) ? component.LastError()
                                         : QStringLiteral("%1 is missing").arg(archive);
    reason_ = component.LastErrorReason();
    return false;
}

// Writes the manifest and then the system's uninstall entry. Each has its own try block, so a
// failure of one leaves the other in place and costs only a warning in the log.
void InstallRun::RecordInstallation() {
    // The product is installed either way; repair and uninstall need these.
    try {
        Beside([this] { WriteManifest(manifest_); });
    } catch (const std::exception& e) {
        RunLogWarning(RunStepName(RunStep::ExtractProduct), ErrorMessage(e));
    }
    // Counts every file in the manifest, so after a repair the archives it left alone are
    // included.
    qint64 bytes = 0;
    for (const ManifestFile& file : manifest_.files)
        bytes += file.size;
    const QString program = QCoreApplication::applicationFilePath();
    // The values follow the order of the struct's members. The size is in KiB and capped at what a
    // DWORD holds: 5,000,000 bytes give 4882. The program's path is quoted because it may contain
    // spaces.
    const platform::UninstallEntry entry{
        QStringLiteral("Belmora %1").arg(manifest_.product).toStdU16String(),
        QStringLiteral("Belmora").toStdU16String(),
        QDir::toNativeSeparators(folders_.install).toStdU16String(),
        QStringLiteral("\"%1\" --uninstall --product %2 --yes")
            .arg(QDir::toNativeSeparators(program), manifest_.product)
            .toStdU16String(),
        static_cast<std::uint32_t>(std::min<qint64>(bytes / 1024, 0xffffffff))};
    try {
        platform::WriteUninstallEntry(UninstallKey(manifest_.product).toStdU16String(), entry);
    } catch (const std::exception& e) {
        RunLogWarning(RunStepName(RunStep::ExtractProduct), QString::fromLocal8Bit(e.what()));
    }
}

// The name depends on the product alone, so installing a product again overwrites its entry, and
// different products keep separate ones.
QString UninstallKey(const QString& product) {
    return QStringLiteral("Belmora_") + product;
}

void InstallRun::MarkSystemInstalled(const QString& mark) {
    // The store is synced to its disk, and the first sync after unpacking
    // waits for the unpacked files too: about half a second for 2 GiB.
    const QString notice = Beside([mark, key = ConnectionSettings.RegistryKeyPath] {
        return RegWriteStringUnshown(InstalledMarkName(), mark, key, false);
    });
    if (!notice.isEmpty())
        ShowServiceError(notice);
}

// Uses the endpoint the source was opened with, not the current ConnectionSettings, so the file
// holds the values the client took.
void InstallRun::WriteFtpEntries() {
    // Each entry is a synced replacement of the file, which waits up to
    // 0.2 s while the disk writes back what was just unpacked.
    Beside(FtpEntriesWriter(endpoint_.host, endpoint_.port, endpoint_.user, endpoint_.password));
}

void InstallRun::StartUpdater() {
    // Starting a process copies this one's address space first, which takes
    // tens of milliseconds on a busy machine.
    Beside([updater = QString::fromUtf16(product_.Updater),
            parameters = QString::fromUtf16(product_.UpdaterParameters),
            folder = folders_.install] { return ShellOpen(updater, parameters, folder); });
}

// Removing a file that is not there does no harm, so all archive names are tried without asking
// which ones this product has. The transaction is finished here and not at the commit, which moves
// the slow removal of the old files behind the start of the updater.
void InstallRun::DeleteArchives() {
    // Freeing the blocks of a large archive takes a while on some file
    // systems, as does that of the replaced files kept aside until now.
    Beside([archives = QStringList{LocalArchive(Catalogued(ProductCatalogue::SystemArchive)),
                                   LocalArchive(Catalogued(ProductCatalogue::OdacArchive)),
                                   LocalArchive(ProductArchive())},
            transaction = transaction_] {
        for (const QString& archive : archives)
            QFile::remove(archive);
        if (transaction)
            transaction->Finish();
    });
}

// For these two kinds the install folder is registered as well, after the modules.
void InstallRun::RegisterProductComponents() {
    RegisterComponents(folders_.modules);
    if (kind_ == pkCTI || kind_ == pkETS)
        RegisterComponents(folders_.install);
}

bool InstallRun::CreateDesktopShortcut() {
    const QString name = QString::fromUtf16(product_.ShortcutName);
    // The shortcut starts the updater and names the product's program as an argument, so the
    // arguments look like "RUN" "app.exe" with the quotes included.
    const QString arguments = QStringLiteral("\"RUN\" \"") +
                              QString::fromUtf16(product_.Executable) + QStringLiteral("\" ");
    const QString notSaved =
        MakeDesktopShortcut(name, folders_.install + QString::fromUtf16(product_.Updater),
                            folders_.install, name, {}, arguments);
    // The installation is complete either way; the step says what became of it.
    if (notSaved.isEmpty())
        return true;
    // A false here only marks the step as failed; RunSteps does not look at it.
    detail_ = QStringLiteral("not saved: ") + notSaved;
    return false;
}

// Answers other than Yes end the run.
InstallRun::Outcome InstallRun::AskRetryInstall() {
    const PromptAnswer answer = view_.prompts().InformationYesNo(
        QStringLiteral("시스템 설치를 성공 하지 못 했습니다.\r재 시도 하시겠습니까?"));
    return answer == PromptAnswer::Yes ? Outcome::RetryRequested : Outcome::Ended;
}

// A negative result means that the size is unknown. Callers that have to tell this from an empty
// file use this function and not RemoteSize.
double InstallRun::ServerSize(const QStringList& names, bool showErrors) {
    return files_->TotalSize(names, showErrors);
}

// An unknown size becomes 0, because the results are used as bar limits and are added up.
double InstallRun::RemoteSize(const QStringList& names, bool showErrors) {
    return std::max(0.0, ServerSize(names, showErrors));
}

// Only a download from the server into a try's transaction is unpacked
// while it runs; a package source is read as fast as unpacking goes.
std::unique_ptr<StreamedUnpack> InstallRun::StreamFor(const QString& localFile,
                                                      const UnpackWhileDownloading& unpack) {
    // Without a stream the archive is downloaded first and unpacked afterwards by Extract. Layout
    // has no transaction, so it never streams.
    if (!transaction_ || !sourceFolder_.isEmpty() || !Deployment().UnpackWhileDownloading)
        return nullptr;
    // A server that cannot size a file leaves the room it needs unknown.
    double reserve = 0;
    // Adds up the archives still to be downloaded: 300 MB and 700 MB reserve 1000 MB. One unknown
    // size makes the sum worthless, so streaming is given up altogether.
    for (const QString& name : unpack.stillToCome) {
        const double size = ServerSize({name}, false);
        if (size < 0)
            return nullptr;
        reserve += size;
    }
    return std::make_unique<StreamedUnpack>(localFile, unpack.folder, QStringList{ConfigFilePath()},
                                            unpack.otherFolders, static_cast<qint64>(reserve),
                                            transaction_->Journal());
}

// Brings one file to its local path: keeps a copy that an earlier try verified, else settles the
// expected checksum, then fetches with automatic retries. Failures are shown to the user here and
// returned as false, so callers need not report them again.
bool InstallRun::Download(const QString& remoteFile, const QString& localFile,
                          const std::optional<UnpackWhileDownloading>& unpack) {
    // A stream left under this path would belong to older content of the archive.
    streams_.erase(localFile);
    // Only files that matched a checksum are in verified_. Size and modification time have to be
    // unchanged since then, or the file is fetched again.
    if (const auto kept = verified_.constFind(localFile); kept != verified_.cend()) {
        const QFileInfo file(localFile);
        if (file.isFile() && file.size() == kept->size && file.lastModified() == kept->modified) {
            // The total starts at 0 on each try, so a kept file has to be counted for the bar to
            // end full. The bytes_ field stays at -1, as nothing was transferred and a speed would
            // be wrong.
            InstallerState.TransferredTotal += static_cast<double>(kept->size);
            detail_ = QStringLiteral("kept from an earlier try, where it matched its checksum");
            return true;
        }
    }
    ChecksumCheck check;
    try {
        check.expected = checksums_->For(remoteFile);
    } catch (const InstallerError& e) {
        // A stop while the checksums are read, too, fails the file's step.
        ShowServiceError(e.message());
        detail_ = e.message();
        return false;
    }
    // Refused before the transfer, so no bytes are fetched for a file that could not be accepted.
    if (!check.expected && ChecksumsRequired()) {
        detail_ = checksums_->MissingText(remoteFile);
        ShowServiceError(detail_);
        return false;
    }
    // Without a checksum to meet (nor a layout to list), nothing is hashed.
    const bool hashed = check.expected || hashAll_;
    qint64 resumed = 0;
    std::unique_ptr<StreamedUnpack> stream = unpack ? StreamFor(localFile, *unpack) : nullptr;
    for (int retry = 0;; ++retry) {
        // Detaches the stream from the client at the end of each pass, however it is left: by
        // return, continue or exception. The client would otherwise keep a pointer to a stream
        // that may be gone.
        struct Tapped {
            FtpClient& ftp;
            ~Tapped() { ftp.Tap = nullptr; }
        } tapped{view_.RunFtpClient()};
        tapped.ftp.Tap = stream.get();
        DownloadOutcome outcome =
            files_->Fetch(remoteFile, localFile, hashed ? &check : nullptr, retry > 0);
        // Keeps the highest resume point of all passes: if the first starts at 0 and the second at
        // 4096, the detail says 4096.
        resumed = std::max(resumed, outcome.resumedFrom);
        if (outcome.ok) {
            const QFileInfo file(localFile);
            bytes_ = file.size();
            // One count for the total bar's base and the run log.
            InstallerState.TransferredTotal += static_cast<double>(bytes_);
            // Kept under the remote name for WriteLayoutChecksums, which lists exactly these
            // digests.
            if (hashed)
                received_.insert(remoteFile, check.received);
            QStringList details;
            if (resumed > 0)
                details << QStringLiteral("resumed at byte %1").arg(resumed);
            if (check.expected) {
                // The time is read after the file is complete; a later try compares against it.
                verified_.insert(localFile, {bytes_, file.lastModified()});
                details << QStringLiteral("SHA-256 matches %1").arg(check.expected->listedIn);
            }
            if (!details.isEmpty())
                detail_ = details.join(QStringLiteral("; "));
            if (stream) {
                // Order matters: this stream is completed, then tied to the ones before it, and
                // only then stored. Stored earlier, it would be among the streams in the loop and
                // be held back by itself.
                stream->DownloadCompleted();
                // The archives before it unpack first.
                for (const auto& [earlier, streamed] : streams_)
                    streamed->HoldBack(*stream);
                streams_[localFile] = std::move(stream);
            }
            return true;
        }
        // Only a passing fault is tried again, and with AutoRetries = 0 the first failure is
        // final.
        if (outcome.transient && retry < backOff_.Retries()) {
            try {
                backOff_.Wait(step_, retry + 1, outcome.message);
                continue;
            } catch (const OperationAborted& stop) {
                // A stop keeps nothing, not even what the failed try kept.
                PartFile::RemoveStale(localFile);
                // The user then reads that the run was stopped instead of the fault that led to
                // the wait.
                outcome.message = stop.message();
            }
        }
        ShowServiceError(outcome.message);
        detail_ = QStringLiteral("%1 not received").arg(remoteFile);
        reason_ = outcome.reason;
        return false;
    }
}

// Downloads the product's files into a folder for later use as a package source, without
// unpacking. Each file is hashed even if no checksum is expected, because the list written at the
// end needs its digest. The first failed file ends the layout before the list is touched.
bool InstallRun::Layout(const QString& folder) {
    hashAll_ = true;
    ChooseFtpHost();
    if (!OpenSource())
        return false;
    // Names are appended directly, so the path needs its closing slash.
    const QString target = QDir(folder).absolutePath() + u'/';
    const QString library = Catalogued(ProductCatalogue::ExtractionLibrary);
    const QString system = Catalogued(ProductCatalogue::SystemArchive);
    view_.SetScreenMode(ScreenMode::Transferring);
    for (const QString& name : FetchedFiles(kind_)) {
        // FetchedFiles gives plain names, so the step is found by comparison; what is neither
        // library nor system archive is the product's.
        const RunStep step = name == library  ? RunStep::FetchLibrary
                             : name == system ? RunStep::DownloadSystem
                                              : RunStep::DownloadProduct;
        view_.FileBar().SetPosition(0);
        view_.FileBar().SetMax(RemoteSize({name}));
        if (!Step(step, name, [&] { return Download(name, target + name); }))
            return false;
    }
    return Step(RunStep::WriteChecksumList, target + ChecksumListName,
                [&] { return WriteLayoutChecksums(target + ChecksumListName); });
}

// The layout's SHA256SUMS: what it listed before (another product's files)
// with this run's files put in, replaced whole.
bool InstallRun::WriteLayoutChecksums(const QString& path) {
    // A list that is missing or cannot be opened counts as empty, so the first layout in a folder
    // needs no special case.
    QFile old(path);
    ChecksumList list =
        ChecksumList::Parse(old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray());
    // Set comes after the old entries were read, so a file fetched again ends up with its new
    // digest.
    for (auto it = received_.cbegin(); it != received_.cend(); ++it)
        list.Set(it.key(), it.value());
    QSaveFile file(path);
    // QSaveFile writes beside the target and replaces it only in commit, so a failure on the way
    // leaves the old list as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(list.Text()) >= 0 && file.commit()) {
        detail_ = QStringLiteral("%1 files listed").arg(list.Size());
        return true;
    }
    detail_ = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    view_.prompts().Failure(detail_);
    return false;
}

QString InstallRun::ProductArchive() const {
    return QString::fromUtf16(product_.ProductArchive);
}

// The parts are joined without a separator, so ExeFolder has to end with one. The result is also
// the key in streams_ and verified_, which is why Download and Extract both take their paths from
// here.
QString InstallRun::LocalArchive(const QString& name) const {
    return InstallerState.ExeFolder + name;
}
