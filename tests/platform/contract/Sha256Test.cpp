/*
 * Checks Sha256 against known digests and then against itself: the same bytes must give the same
 * digest whether added at once, as Hash does, or in pieces.
 */
#include "Sha256.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Hash(const std::string& bytes) {
    platform::Sha256 hash;
    hash.Add(bytes.data(), bytes.size());
    return platform::DigestText(hash.Finish());
}

// The standard's test vectors, as sha256sum prints them.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // At 56 bytes, the padding byte and the 8-byte length no longer fit in the same 64-byte block
    // (56 + 1 + 8 = 65), so a second block is needed.
    EXPECT_EQ(Hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Hash(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A download is hashed block by block, of whatever sizes the network gives.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    platform::Sha256 hash;
    // The pieces grow as 1, 4, 13, 40, 121 and so on, ending at ever different places within a
    // 64-byte block; std::min cuts the last one to what is left.
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1)
        hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(platform::DigestText(hash.Finish()), Hash(bytes));
    EXPECT_EQ(platform::DigestText(hash.Finish()), Hash("")) << "Finish starts afresh";
}

} // namespace
