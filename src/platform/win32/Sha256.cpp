/*
 * Computes SHA-256 digests through the Windows CNG library. Constructing the object opens the
 * algorithm and a first hash; Add feeds bytes in any number of calls, and Finish returns the
 * digest and starts a fresh hash, so one object can digest several inputs in turn. Failures are
 * thrown as I/O errors whose text holds the status.
 */
#include "Sha256.h"

// windows.h and NTSTATUS first: bcrypt.h needs both.
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

#include <algorithm>
#include <bcrypt.h>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// An NTSTATUS is no Win32 error code: the message carries it.
[[noreturn]] void Fail(NTSTATUS status, const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    throw std::system_error(std::make_error_code(std::errc::io_error),
                            std::string(what) + " (status " + code + ")");
}

} // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    State() {
        const NTSTATUS opened =
            ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (!BCRYPT_SUCCESS(opened))
            Fail(opened, "cannot start SHA-256");
        Start();
    }
    ~State() {
        // The hash goes before the provider it was created from.
        if (hash)
            ::BCryptDestroyHash(hash);
        ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void Start() {
        // The member is nulled as the old hash is destroyed, so if creating the next one fails,
        // the destructor does not destroy the old one again.
        if (hash)
            ::BCryptDestroyHash(std::exchange(hash, nullptr));
        const NTSTATUS created = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
        if (!BCRYPT_SUCCESS(created))
            Fail(created, "cannot start SHA-256");
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

void Sha256::Add(const void* data, std::size_t size) {
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        // The call takes a 32-bit length, so larger input is fed in pieces of 1 GiB; 2.5 GiB
        // becomes 1, 1 and 0.5. The digest does not depend on where the pieces are cut.
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        const NTSTATUS added = ::BCryptHashData(state_->hash, bytes, piece, 0);
        if (!BCRYPT_SUCCESS(added))
            Fail(added, "SHA-256 failed");
        bytes += piece;
        size -= piece;
    }
}

Sha256::Digest Sha256::Finish() {
    Digest digest{};
    const NTSTATUS finished =
        ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(finished))
        Fail(finished, "SHA-256 failed");
    // A finished CNG hash takes no more data, so a new one replaces it at once.
    state_->Start();
    return digest;
}

} // namespace platform
