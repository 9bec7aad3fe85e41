// The FTP client's events turned into status texts and bar positions, and
// the stop/retry button.
#include "InstallerError.h"
#include "InstallerState.h"
#include "ShownText.h"
#include "TCMInstaller.h"
#include "WorkStatusText.h"

#include <QLabel>
#include <algorithm>

void TCMInstaller::btn_StopClick() {
    if (btn_Stop->Tag == 0) {
        InstallerState.StopRequested = true;
        btn_Stop->setText(tr("재시도(&R)"));
        btn_Stop->Tag = 1;
        DescribeStopButton();
        return;
    }
    // A retry while a run is still on the stack would start a second run;
    // the click stops that run's transfer instead.
    if (RunInProgress()) {
        InstallerState.StopRequested = true;
        return;
    }
    InstallerState.StopRequested = false;
    btn_Stop->setText(tr("중단(&A)"));
    btn_Stop->Tag = 0;
    DescribeStopButton();
    RunInstall(InstallerState.LastProduct);
}

void TCMInstaller::ShowPhase(const QString& text) {
    if (!closePending_)
        lblFile->setText(ShownText(text));
}

void TCMInstaller::ShowStatus(const QString& text) {
    lblStatus->setText(text);
    pacer_.PumpNow();
}

void TCMInstaller::IdFTP1Status(FtpClient::Status status, const QString& text) {
    pacer_.PumpNow();
    ShowStatus(text);
    switch (status) {
    case FtpClient::Status::Connecting:
        ShowStatus(tr("서버에 접속 중입니다..."));
        break;
    case FtpClient::Status::Connected:
        ShowStatus(tr("서버에 접속 되었습니다."));
        break;
    case FtpClient::Status::Disconnecting:
        ShowStatus(tr("서버에 접속 해제 중입니다..."));
        break;
    case FtpClient::Status::Disconnected:
        ShowStatus(tr("서버에 접속 해제 되었습니다."));
        break;
    }
    // Deliberately the client's own text again: the Korean one above is
    // painted during one pump and then replaced.
    lblStatus->setText(text);
}

void TCMInstaller::IdFTP1Work(FtpClient::Direction direction, std::int64_t count) {
    if (InstallerState.StopRequested)
        AbortTransfer();
    const bool pumped = pacer_.PumpWhenDue();
    // A stop clicked during that pump ends the transfer now.
    if (InstallerState.StopRequested)
        AbortTransfer();
    pbFile->SetPosition(static_cast<double>(count));
    pbTotal->SetPosition(pbFile->Position() + InstallerState.TransferredTotal);
    if (taskbar_)
        taskbar_->Show(pbTotal->Position() - pbTotal->Min(), pbTotal->Max() - pbTotal->Min());
    // Setting the label's text for every block of a fast transfer costs more
    // than the transfer; it follows the pump and the bar's visible pixel.
    const double span = pbFile->Max() - pbFile->Min();
    const int pixel = span > 0 ? static_cast<int>((pbFile->Position() - pbFile->Min()) / span *
                                                  std::max(pbFile->width(), 100))
                               : 0;
    transferRate_.Add(clock_.elapsed(), count);
    ShowRate(false);
    if (pumped || pixel != shownWorkPixel_ || direction != lastDirection_) {
        lastDirection_ = direction;
        shownWorkPixel_ = pixel;
        ShowWork();
    } else {
        workShown_ = false;
    }
}

void TCMInstaller::IdFTP1WorkBegin(FtpClient::Direction) {
    transferRate_.Start(clock_.elapsed());
    ClearRate();
}

// Once a second at most, so that the figures can be read; the speed is
// already an average over the last seconds.
void TCMInstaller::ShowRate(bool now) {
    if (!now && sinceRateShown_.isValid() && sinceRateShown_.elapsed() < 1000)
        return;
    const std::optional<double> speed = transferRate_.BytesPerSecond();
    if (!speed)
        return;
    sinceRateShown_.start();
    // Each bar's time left: what it still lacks at the transfer's speed.
    const auto text = [this, speed](const ProgressMeter& bar) {
        return TransferRateText(speed, transferRate_.SecondsLeft(bar.Max() - bar.Position()));
    };
    const QString total = text(*pbTotal);
    rateLine->setText(total);
    pbTotal->setToolTip(total);
    pbTotal->setAccessibleDescription(total);
    const QString file = text(*pbFile);
    pbFile->setToolTip(file);
    pbFile->setAccessibleDescription(file);
}

void TCMInstaller::ClearRate() {
    sinceRateShown_.invalidate();
    rateLine->clear();
    for (FloatProgressBar* bar : {pbFile, pbTotal}) {
        bar->setToolTip({});
        bar->setAccessibleDescription({});
    }
}

void TCMInstaller::ShowWork() {
    lblStatus->setText(WorkStatusText(lastDirection_, pbFile->Position(), pbFile->Max()));
    workShown_ = true;
}

// The total bar's base, TransferredTotal, is the run's count of the bytes
// received (not the bar's held position), added once a download is whole.
void TCMInstaller::IdFTP1WorkEnd(FtpClient::Direction) {
    // The label ends with the last block's figures.
    if (!workShown_)
        ShowWork();
    shownWorkPixel_ = -1;
    ClearRate();
}

void TCMInstaller::ResetProgressDisplay() {
    for (FloatProgressBar* bar : {pbFile, pbTotal}) {
        bar->SetPosition(0);
        bar->SetMax(100);
    }
    ShowPhase({});
    lblStatus->clear();
    ClearRate();
    if (taskbar_)
        taskbar_->Clear();
    InstallerState.StopRequested = false;
    shownWorkPixel_ = -1;
    workShown_ = true;
}

void TCMInstaller::AbortTransfer() {
    ResetProgressDisplay();
    IdFTP1.Abort();
    SetScreenMode(ScreenMode::Working);
    throw OperationAborted();
}

void TCMInstaller::AbortExtraction() {
    ResetProgressDisplay();
    SetScreenMode(ScreenMode::Working);
    throw OperationAborted();
}
