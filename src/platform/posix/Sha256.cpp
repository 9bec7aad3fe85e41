/*
 * Computes SHA-256 through one OpenSSL context that is started on construction, fed piece by piece
 * and started again after each result, so one object can hash several messages in turn.
 */
#include "Sha256.h"

#include <openssl/evp.h>
#include <system_error>

namespace platform {

struct Sha256::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};

    void Start() {
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
            throw std::system_error(std::make_error_code(std::errc::not_enough_memory),
                                    "cannot start SHA-256");
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->Start();
}

Sha256::~Sha256() = default;

void Sha256::Add(const void* data, std::size_t size) {
    // Empty input skips the call, so data may be null when size is 0.
    if (size > 0 && EVP_DigestUpdate(state_->context.get(), data, size) != 1)
        throw std::system_error(std::make_error_code(std::errc::io_error), "SHA-256 failed");
}

Sha256::Digest Sha256::Finish() {
    Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &size) != 1 ||
        size != digest.size())
        throw std::system_error(std::make_error_code(std::errc::io_error), "SHA-256 failed");
    // A finalized context takes no more data until it is initialized again; without this the next
    // Add would fail.
    state_->Start();
    return digest;
}

} // namespace platform
