#pragma once

#include "ClickableControls.h"
#include "ExtractArchive.h"
#include "FloatProgressBar.h"
#include "FtpClient.h"
#include "HttpClient.h"
#include "Prompts.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

enum ScreenMode : int { smStart = 0, smWorking = 1, smTransferring = 2 };

// The installer's one window: login, server check, product choice and the
// installation run with progress, stop and retry.
class TCMInstaller : public QWidget {
    Q_OBJECT
public:
    // Without prompts the window shows message boxes.
    explicit TCMInstaller(std::unique_ptr<Prompts> prompts = nullptr);
    ~TCMInstaller() override;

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

    Prompts& prompts() { return *prompts_; }

    // Start-up and window
    void FormCreate();
    void FormShow();
    void SetScreenMode(int mode);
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
    void RunInstall(int productKind, bool retry);
    bool RunInProgress() const { return runDepth_ > 0; }
    // Closes now, or once the run on the stack has unwound.
    void CloseMainWindow();
    // What the phase label says while a close waits for the run.
    static inline const QString ClosePendingText =
        QStringLiteral("설치 작업이 끝나면 프로그램을 종료합니다...");

    // Progress, stop and retry
    // The run's phase in lblFile, unless a close is waiting for the run: that
    // notice stays until the program ends.
    void ShowPhase(const QString& text);
    void btn_StopClick();
    void ShowStatus(const QString& text);
    void IdFTP1Status(FtpClient::Status status, const QString& text);
    void IdFTP1Work(FtpClient::Direction direction, std::int64_t count);
    void IdFTP1WorkEnd(FtpClient::Direction direction);
    [[noreturn]] void AbortTransfer();
    // Handles pending events unless that was done a moment ago; keeps the
    // window alive during transfers and unpacking without slowing them.
    void PumpEventsNowAndThen();

    // Where the window learns this machine's address; tests point it at loopback.
    std::function<QString()> LocalAddressSource;

    bool lb_InnerCorp = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildProductArea();
    void BuildBottomBar();
    void ConnectHandlers();
    void ConnectFtpEvents();
    void ConnectServiceHooks();
    void DeferClose();
    void FormKeyDown(QKeyEvent* event, QWidget* focused, bool& consumed);
    QWidget* NextInTabOrder(QWidget* from, bool forward) const;
    QList<QWidget*> TabOrder() const;
    QList<QWidget*> ProductControls() const;

    std::unique_ptr<Prompts> prompts_;
    int runDepth_ = 0;
    bool closePending_ = false;
    bool shown_ = false;
    std::int64_t lastWorkCount_ = 0;
    qint64 lastPumpMs_ = 0;
};
