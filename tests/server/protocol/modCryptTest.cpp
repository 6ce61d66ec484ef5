/*
 * Checks MD5Hex against fixed digests and, for random or awkward inputs, against ReferenceMd5Hex.
 * The random texts come from generators with fixed seeds, so a failing input comes back on the
 * next run.
 */
#include "server/protocol/modCrypt.h"
#include "tests/support/ReferenceMd5.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

std::string RandomBytes(std::mt19937& rng, std::size_t size) {
    // The distribution is over int because the standard doesn't allow char types here; the cast
    // below then narrows 128 to 255 into char.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(size, '\0');
    for (char& c : s) {
        c = static_cast<char>(byte(rng));
    }
    return s;
}

// Upper-case digits are refused, so the tests also fix the letter case of the digest.
bool IsLowerHex32(const std::string& s) {
    if (s.size() != 32) {
        return false;
    }
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

TEST(MD5Hex, Rfc1321TestSuite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The last two texts, of 62 and 80 bytes, need a second block: 62 bytes, the 0x80 marker and
    // the 8-byte length make 71, over the block size of 64.
    for (const Case& c : cases) {
        EXPECT_EQ(MD5Hex(c.text), c.digest) << "text: \"" << c.text << "\"";
    }
}

// The high-bit byte must be hashed as the raw 0xE9, not sign-extended or re-encoded as UTF-8.
TEST(MD5Hex, AnsiByteHashedAsIs) {
    const std::string eAcute(1, static_cast<char>(0xE9));
    EXPECT_EQ(MD5Hex(eAcute), ReferenceMd5Hex(eAcute));
    EXPECT_NE(MD5Hex(eAcute), MD5Hex("\xC3\xA9"));

    const std::string word = "caf\xE9";
    EXPECT_EQ(MD5Hex(word), ReferenceMd5Hex(word));
}

TEST(MD5Hex, EmbeddedNulBytesCount) {
    // The length of 3 is given because the constructor would otherwise stop at the NUL and hold
    // just "a".
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(MD5Hex(withNul), ReferenceMd5Hex(withNul));
    EXPECT_NE(MD5Hex(withNul), MD5Hex("a"));
}

// Every tail length from empty through two full blocks, so padding that spills into an extra block
// (remainders 56..63) and exact block multiples are all exercised.
TEST(MD5Hex, MatchesOpenSslAcrossPaddingBoundaries) {
    std::mt19937 rng(1321);
    for (std::size_t len = 0; len <= 130; ++len) {
        const std::string text = RandomBytes(rng, len);
        const std::string ours = MD5Hex(text);
        EXPECT_TRUE(IsLowerHex32(ours)) << "len " << len << ": " << ours;
        EXPECT_EQ(ours, ReferenceMd5Hex(text)) << "len " << len;
    }
    // At 55 bytes the marker and the length just fill a block (55 + 1 + 8 = 64), while 56 spills
    // into another. 119 and 120 are the same pair one block later.
    for (std::size_t len : {55u, 56u, 63u, 64u, 119u, 120u}) {
        for (int round = 0; round < 20; ++round) {
            const std::string text = RandomBytes(rng, len);
            EXPECT_EQ(MD5Hex(text), ReferenceMd5Hex(text)) << "len " << len << " round " << round;
        }
    }
}

TEST(MD5Hex, MatchesOpenSslOnLargeInputs) {
    std::mt19937 rng(20240601);
    const std::size_t mib = std::size_t{1} << 20;
    // One MiB is exactly 16384 blocks; the additions put the same padding edges after a long run.
    for (std::size_t len : {mib, mib + 55, mib + 56, mib + 119}) {
        const std::string text = RandomBytes(rng, len);
        const std::string ours = MD5Hex(text);
        EXPECT_TRUE(IsLowerHex32(ours)) << ours;
        EXPECT_EQ(ours, ReferenceMd5Hex(text)) << "len " << len;
    }
    // Code that measured the text as a C string would see nothing here.
    const std::string zeros(mib, '\0');
    EXPECT_EQ(MD5Hex(zeros), ReferenceMd5Hex(zeros));
}

} // namespace
