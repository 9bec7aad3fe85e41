#pragma once

#include "ArchiveExtractor.h"
#include "ClickableControls.h"
#include "FloatProgressBar.h"
#include "FtpClient.h"
#include "HttpClient.h"
#include "InstallView.h"
#include "LoggedPrompts.h"
#include "ProductSetup.h"
#include "Prompts.h"
#include "TaskbarProgress.h"
#include "TransferRate.h"
#include "WindowPacer.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

// The installer's one window: login, server check, product choice and the
// installation run with progress, stop and retry. Its controls are private;
// each carries its given name as objectName.
class TCMInstaller : public QWidget, public InstallView {
    Q_OBJECT
public:
    // Without prompts the window shows message boxes.
    explicit TCMInstaller(std::unique_ptr<Prompts> prompts = nullptr);
    ~TCMInstaller() override;

    // What the installation run sees of the window.
    void SetScreenMode(ScreenMode mode) override;
    ProgressMeter& FileBar() override;
    ProgressMeter& TotalBar() override;
    // The run's phase in lblFile, unless a close is waiting for the run: that
    // notice stays until the program ends.
    void ShowPhase(const QString& text) override;
    bool OutsideChosen() const override;
    bool PassiveChosen() const override;
    // The network choice as the configuration file records it, "외부" or
    // "내부", whatever language the list shows.
    QString NetworkText() const;
    Prompts& prompts() override { return *prompts_; }
    // Closes now, or once the run on the stack has unwound.
    void CloseMainWindow() override;
    FtpClient& RunFtpClient() override { return IdFTP1; }
    ArchiveExtractor& RunArchiveComponent() override { return ZipMaster; }
    // A retry's wait is said in the status label.
    void ShowRetry(RunStep, const QString& text) override { ShowStatus(text); }

    // Start-up and window
    void FormCreate();
    void FormShow();
    QString GetLocalIP();
    void btn_MoveMainClick();
    void btn_CloseClick();
    void Timer1Timer();

    // Login and server check
    void btn_LoginClick();
    void EnableInstallPanels(bool enabled);
    void VerifyServerAfterLogin();
    // (reachable, headOffice)
    std::pair<bool, bool> CheckServerConnection(const QString& portText);

    // Product choice and run
    void pnl_CorpInstallClick(QObject* sender);
    // A run connects first; the retries its question asks for run inside it.
    void RunInstall(int productKind);
    bool RunInProgress() const { return runDepth_ > 0; }
    // What the phase label says while a close waits for the run.
    static inline const QString ClosePendingText =
        QStringLiteral("설치 작업이 끝나면 프로그램을 종료합니다...");

    // Progress, stop and retry
    void btn_StopClick();
    void ShowStatus(const QString& text);
    void IdFTP1Status(FtpClient::Status status, const QString& text);
    // Starts the transfer's speed and time left afresh.
    void IdFTP1WorkBegin(FtpClient::Direction direction);
    void IdFTP1Work(FtpClient::Direction direction, std::int64_t count);
    void IdFTP1WorkEnd(FtpClient::Direction direction);
    [[noreturn]] void AbortTransfer();
    // The stop of an unpacking: the display is reset as for a transfer, and
    // the extraction ends at its next entry or block.
    [[noreturn]] void AbortExtraction();

    // Where the window learns this machine's address; tests point it at loopback.
    std::function<QString()> LocalAddressSource;

    // Whether the last server check found this PC registered at the head office.
    bool InnerCorp() const { return lb_InnerCorp; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Product area
    QWidget* pnl_SetupGroup;
    QLabel* Img_Main;
    QLabel* lbl_Vendor;
    ClickableGroupBox* pnl_CorpInstall;
    ClickableLabel* lbl_CorpMsg1;
    ClickableGroupBox* pnl_ShopInstall;
    ClickableLabel* lbl_ShopMsg1;
    ClickableGroupBox* pnl_ScmInstall;
    ClickableLabel* lbl_ScmMsg1;
    ClickableGroupBox* pnl_CTIInstall;
    ClickableLabel* lbl_CtiMsg1;
    ClickableGroupBox* pnl_ETSInstall;
    ClickableLabel* lbl_EtsMsg1;
    QCheckBox* chk_Passive;
    FloatProgressBar* pbFile;
    FloatProgressBar* pbTotal;
    QLabel* lblFile;
    QLabel* lblStatus;
    ClickableLabel* lbl_CorpMsg2;
    // Our own: the transfer's speed and time left, a small line under the
    // status text, also the bars' tooltip.
    QLabel* rateLine;

    // Bottom bar
    QWidget* cxGroupBox4;
    QLabel* cxLabel8;
    QLineEdit* txt_UserID;
    QLabel* cxLabel9;
    QLineEdit* txt_Password;
    QComboBox* cmb_InOut;
    QLabel* cxLabel1;
    QPushButton* btn_Login;
    QPushButton* btn_MoveMain;
    TagButton* btn_Stop;
    QPushButton* btn_Close;

    // Non-visual components
    FtpClient IdFTP1;
    HttpClient IdHTTP1;
    ArchiveExtractor ZipMaster;
    QTimer* Timer1;
    // Keeps the window alive during the run's work, and stops it.
    WindowPacer pacer_{*this};
    // Where the last confirmed product goes, for the retry button's run.
    ProductFolders runFolders_;

    bool lb_InnerCorp = false;

    void BuildProductArea();
    void BuildBottomBar();
    void NameControls();
    // Accessible names and descriptions; the product controls' and the stop
    // button's follow their state.
    void DescribeControls();
    void DescribeStopButton();
    void DescribeProductControls();
    void ConnectHandlers();
    void ConnectFtpEvents();
    void ResetProgressDisplay();
    void ConnectServiceHooks();
    void DeferClose();
    void FormKeyDown(QKeyEvent* event, QWidget* focused, bool& consumed);
    QWidget* NextInTabOrder(QWidget* from, bool forward) const;
    void MoveFocus(QWidget* to, Qt::FocusReason reason);
    QList<QWidget*> TabOrder() const;
    QList<QWidget*> ProductControls() const;

    std::unique_ptr<Prompts> ownedPrompts_;
    // The owned prompts in the window's language.
    std::unique_ptr<Prompts> translatedPrompts_;
    // The owned prompts, with the run log told what they show.
    std::unique_ptr<LoggedPrompts> prompts_;
    int runDepth_ = 0;
    bool closePending_ = false;
    bool shown_ = false;
    void ShowWork();
    void ShowRate(bool now);
    void ClearRate();
    TransferRate transferRate_;
    QElapsedTimer clock_;
    QElapsedTimer sinceRateShown_;
    // The run's total on the taskbar button, once the window has one.
    std::unique_ptr<platform::TaskbarProgress> taskbar_;
    FtpClient::Direction lastDirection_ = FtpClient::Direction::Read;
    int shownWorkPixel_ = -1;
    bool workShown_ = true;
};
