/*
 * Spells a digest in hexadecimal, high half of each byte first, so 0x0a becomes "0a" with its
 * zero.
 */
#include "Sha256.h"

namespace platform {

std::string DigestText(const Sha256::Digest& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

} // namespace platform
