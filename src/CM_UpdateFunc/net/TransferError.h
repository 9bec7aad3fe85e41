#pragma once

#include "InstallerError.h"

// A connection or transfer that failed, and whether a later try may do
// better: a refused, reset or timed-out connection, a stalled or cut data
// connection, a server that is full or busy (421, 425, 426, 450, 451) may
// pass; a refused login, a missing file, a certificate or TLS failure, a
// proxy that refuses us, a full disk will not.
class TransferError : public InstallerError {
public:
    TransferError(const QString& message, bool transient, std::error_code reason = {})
        : InstallerError(message, reason), transient_(transient) {}
    bool transient() const noexcept { return transient_; }

private:
    bool transient_;
};

// Whether a later try may cure the failure behind `e`.
inline bool IsTransient(const std::exception& e) {
    const auto* transfer = dynamic_cast<const TransferError*>(&e);
    return transfer && transfer->transient();
}
