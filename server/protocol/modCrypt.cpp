/*
 * Computes the MD5 digest of a string's bytes and returns it as text. The public function hands
 * the buffer to Md5Hex, which first runs ProcessBlocks over the whole 64-byte blocks where they
 * lie, then over a padded copy of what is left. Both runs advance the same Md5State, so their
 * order is part of the result. All state is local to the call, so calls on several threads do not
 * disturb each other.
 */
#include "server/protocol/modCrypt.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The running digest. The starting values are the ones MD5 prescribes, so each message needs a
// fresh state.
struct Md5State {
    std::uint32_t a = 0x67452301;
    std::uint32_t b = 0xefcdab89;
    std::uint32_t c = 0x98badcfe;
    std::uint32_t d = 0x10325476;
};

// Words are little-endian regardless of the host; memcpy keeps unaligned loads legal.
inline std::uint32_t LoadLe32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    // The bytes 01 02 03 04 load as 0x01020304 on a big-endian host and are turned round to
    // 0x04030201, the value a little-endian host reads directly.
    if constexpr (std::endian::native == std::endian::big) {
        v = (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
    }
    return v;
}

// F and G in their select forms, one operation shorter than the textbook ones.
inline void R1(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
               std::uint32_t t, int s) {
    // Takes the bit of c where b has a 1 and the bit of d where it has a 0. The unsigned sum wraps
    // at 32 bits, as MD5 requires.
    a = b + std::rotl(a + (d ^ (b & (c ^ d))) + x + t, s);
}

// The same choice with d as the selector: the bit of b where d is 1, of c where it is 0.
inline void R2(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
               std::uint32_t t, int s) {
    a = b + std::rotl(a + (c ^ (d & (b ^ c))) + x + t, s);
}

inline void R3(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
               std::uint32_t t, int s) {
    a = b + std::rotl(a + (b ^ c ^ d) + x + t, s);
}

inline void R4(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
               std::uint32_t t, int s) {
    a = b + std::rotl(a + (c ^ (b | ~d)) + x + t, s);
}

// Needs blocks * 64 readable bytes at p. With zero blocks it reads nothing and leaves the state as
// it was.
void ProcessBlocks(Md5State& st, const unsigned char* p, std::size_t blocks) {
    std::uint32_t a = st.a;
    std::uint32_t b = st.b;
    std::uint32_t c = st.c;
    std::uint32_t d = st.d;

    for (; blocks != 0; --blocks, p += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = LoadLe32(p + 4 * i);
        }
        // The values before the block are added back after its 64 steps; without that the digest
        // would not be MD5's.
        const std::uint32_t aa = a;
        const std::uint32_t bb = b;
        const std::uint32_t cc = c;
        const std::uint32_t dd = d;

        // Each step changes one word and the next step uses it, which is why the arguments rotate
        // and the lines cannot be reordered. This round takes the message words in order.
        R1(a, b, c, d, x[0], 0xd76aa478, 7);
        R1(d, a, b, c, x[1], 0xe8c7b756, 12);
        R1(c, d, a, b, x[2], 0x242070db, 17);
        R1(b, c, d, a, x[3], 0xc1bdceee, 22);
        R1(a, b, c, d, x[4], 0xf57c0faf, 7);
        R1(d, a, b, c, x[5], 0x4787c62a, 12);
        R1(c, d, a, b, x[6], 0xa8304613, 17);
        R1(b, c, d, a, x[7], 0xfd469501, 22);
        R1(a, b, c, d, x[8], 0x698098d8, 7);
        R1(d, a, b, c, x[9], 0x8b44f7af, 12);
        R1(c, d, a, b, x[10], 0xffff5bb1, 17);
        R1(b, c, d, a, x[11], 0x895cd7be, 22);
        R1(a, b, c, d, x[12], 0x6b901122, 7);
        R1(d, a, b, c, x[13], 0xfd987193, 12);
        R1(c, d, a, b, x[14], 0xa679438e, 17);
        R1(b, c, d, a, x[15], 0x49b40821, 22);

        // The word index now moves by 5 modulo 16: 1, 6, 11, 0 and so on.
        R2(a, b, c, d, x[1], 0xf61e2562, 5);
        R2(d, a, b, c, x[6], 0xc040b340, 9);
        R2(c, d, a, b, x[11], 0x265e5a51, 14);
        R2(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        R2(a, b, c, d, x[5], 0xd62f105d, 5);
        R2(d, a, b, c, x[10], 0x02441453, 9);
        R2(c, d, a, b, x[15], 0xd8a1e681, 14);
        R2(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        R2(a, b, c, d, x[9], 0x21e1cde6, 5);
        R2(d, a, b, c, x[14], 0xc33707d6, 9);
        R2(c, d, a, b, x[3], 0xf4d50d87, 14);
        R2(b, c, d, a, x[8], 0x455a14ed, 20);
        R2(a, b, c, d, x[13], 0xa9e3e905, 5);
        R2(d, a, b, c, x[2], 0xfcefa3f8, 9);
        R2(c, d, a, b, x[7], 0x676f02d9, 14);
        R2(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Here the index starts at 5 and moves by 3 modulo 16: 5, 8, 11, 14, 1.
        R3(a, b, c, d, x[5], 0xfffa3942, 4);
        R3(d, a, b, c, x[8], 0x8771f681, 11);
        R3(c, d, a, b, x[11], 0x6d9d6122, 16);
        R3(b, c, d, a, x[14], 0xfde5380c, 23);
        R3(a, b, c, d, x[1], 0xa4beea44, 4);
        R3(d, a, b, c, x[4], 0x4bdecfa9, 11);
        R3(c, d, a, b, x[7], 0xf6bb4b60, 16);
        R3(b, c, d, a, x[10], 0xbebfbc70, 23);
        R3(a, b, c, d, x[13], 0x289b7ec6, 4);
        R3(d, a, b, c, x[0], 0xeaa127fa, 11);
        R3(c, d, a, b, x[3], 0xd4ef3085, 16);
        R3(b, c, d, a, x[6], 0x04881d05, 23);
        R3(a, b, c, d, x[9], 0xd9d4d039, 4);
        R3(d, a, b, c, x[12], 0xe6db99e5, 11);
        R3(c, d, a, b, x[15], 0x1fa27cf8, 16);
        R3(b, c, d, a, x[2], 0xc4ac5665, 23);

        // Here it starts at 0 and moves by 7 modulo 16: 0, 7, 14, 5.
        R4(a, b, c, d, x[0], 0xf4292244, 6);
        R4(d, a, b, c, x[7], 0x432aff97, 10);
        R4(c, d, a, b, x[14], 0xab9423a7, 15);
        R4(b, c, d, a, x[5], 0xfc93a039, 21);
        R4(a, b, c, d, x[12], 0x655b59c3, 6);
        R4(d, a, b, c, x[3], 0x8f0ccc92, 10);
        R4(c, d, a, b, x[10], 0xffeff47d, 15);
        R4(b, c, d, a, x[1], 0x85845dd1, 21);
        R4(a, b, c, d, x[8], 0x6fa87e4f, 6);
        R4(d, a, b, c, x[15], 0xfe2ce6e0, 10);
        R4(c, d, a, b, x[6], 0xa3014314, 15);
        R4(b, c, d, a, x[13], 0x4e0811a1, 21);
        R4(a, b, c, d, x[4], 0xf7537e82, 6);
        R4(d, a, b, c, x[11], 0xbd3af235, 10);
        R4(c, d, a, b, x[2], 0x2ad7d2bb, 15);
        R4(b, c, d, a, x[9], 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }

    st.a = a;
    st.b = b;
    st.c = c;
    st.d = d;
}

// Writes exactly eight characters and no terminator, lowest byte first but the high digit of each
// byte first: 0x67452301 becomes "01234567".
void AppendHexLe(char* out, std::uint32_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i, v >>= 8) {
        out[2 * i] = kDigits[(v >> 4) & 0xf];
        out[2 * i + 1] = kDigits[v & 0xf];
    }
}

std::string Md5Hex(const unsigned char* data, std::size_t size) {
    Md5State st;
    const std::size_t full = size / 64;
    ProcessBlocks(st, data, full);

    // The tail plus the 0x80 marker and 8-byte length spills into a second block when over 55 bytes.
    unsigned char tail[128] = {};
    const std::size_t rest = size % 64;
    // With no bytes left over there is nothing to copy; for empty input this also means that data
    // is not read at all.
    if (rest != 0) {
        std::memcpy(tail, data + full * 64, rest);
    }
    tail[rest] = 0x80;
    // With 55 bytes left the marker sits at index 55 and the length fills 56 to 63. With 56 the
    // marker takes index 56, so the length moves to 120 to 127.
    const std::size_t tailLen = rest < 56 ? 64 : 128;
    // The length is counted in bits and stored lowest byte first: 3 bytes of input give 24, so the
    // first length byte is 0x18 and the others are 0.
    std::uint64_t bits = static_cast<std::uint64_t>(size) << 3;
    for (std::size_t i = tailLen - 8; i < tailLen; ++i, bits >>= 8) {
        tail[i] = static_cast<unsigned char>(bits);
    }
    ProcessBlocks(st, tail, tailLen / 64);

    std::string hex(32, '\0');
    AppendHexLe(hex.data(), st.a);
    AppendHexLe(hex.data() + 8, st.b);
    AppendHexLe(hex.data() + 16, st.c);
    AppendHexLe(hex.data() + 24, st.d);
    return hex;
}

} // namespace

std::string MD5Hex(const std::string& text) {
    return Md5Hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
