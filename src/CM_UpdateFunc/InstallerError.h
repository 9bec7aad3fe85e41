#pragma once

#include <QString>
#include <stdexcept>

// Base of the errors the installer raises; the message is what the user sees.
class InstallerError : public std::runtime_error {
public:
    explicit InstallerError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// The silent cancellation of a transfer by the stop button: it unwinds like
// any error but no error box ever shows it.
class OperationAborted : public InstallerError {
public:
    OperationAborted() : InstallerError(QStringLiteral("Operation aborted")) {}
};

// The message of any exception, for showing or logging.
inline QString ErrorMessage(const std::exception& e) {
    if (const auto* installer = dynamic_cast<const InstallerError*>(&e))
        return installer->message();
    return QString::fromUtf8(e.what());
}
