#pragma once

#include <QString>
#include <stdexcept>
#include <system_error>

// Base of the errors the installer raises; the message is what the user sees.
// `reason` is the system's error behind it, when there is one: code decides
// on that, never on the message, whose words depend on the system's language.
class InstallerError : public std::runtime_error {
public:
    explicit InstallerError(const QString& message, std::error_code reason = {})
        : std::runtime_error(message.toStdString()), message_(message), reason_(reason) {}
    const QString& message() const noexcept { return message_; }
    std::error_code reason() const noexcept { return reason_; }

private:
    QString message_;
    std::error_code reason_;
};

// The silent cancellation of a transfer or an unpacking by a stop (the stop
// button, a stop signal): it unwinds like any error but no error box ever
// shows it.
class OperationAborted : public InstallerError {
public:
    OperationAborted() : InstallerError(QStringLiteral("Operation aborted")) {}
};

// The system's error behind any exception, when it kept one.
inline std::error_code ErrorReason(const std::exception& e) {
    if (const auto* installer = dynamic_cast<const InstallerError*>(&e))
        return installer->reason();
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return system->code();
    return {};
}

// The message of any exception, for showing or logging.
inline QString ErrorMessage(const std::exception& e) {
    if (const auto* installer = dynamic_cast<const InstallerError*>(&e))
        return installer->message();
    return QString::fromUtf8(e.what());
}
