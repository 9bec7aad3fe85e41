#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// SHA-256 of bytes given piece by piece, by the system's cryptography
// library, which uses the processor's SHA instructions where it has them: a
// download is hashed as it is written without slowing it down.
class Sha256 {
public:
    using Digest = std::array<unsigned char, 32>;

    // Throws std::system_error when the system's hashing cannot be started.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, std::size_t size);
    // The digest of everything added since construction or the last Finish;
    // the object then starts afresh.
    Digest Finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string DigestText(const Sha256::Digest& digest);

} // namespace platform
