// MD5 of a 1 MiB buffer: ours (MD5Hex) against OpenSSL's one-shot MD5 and hex of the same bytes.
// MD5() is deprecated in OpenSSL 3 but is the fair one-shot baseline to measure against. Checked once a run:
// both give the same hex text.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "bench/BenchRatio.h"
#include "server/protocol/modCrypt.h"

#include <openssl/md5.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr int kRepeats = 20;

volatile char gSink = 0;

std::string buffer() {
    std::string s(kBufferSize, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

} // namespace

// OpenSSL's digest of the bytes in lower-case hex.
std::string opensslHex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    unsigned char md[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    std::string hex(2 * MD5_DIGEST_LENGTH, '0');
    for (int b = 0; b < MD5_DIGEST_LENGTH; ++b) {
        hex[2 * b] = digits[md[b] >> 4];
        hex[2 * b + 1] = digits[md[b] & 15];
    }
    return hex;
}

void md5Bench(int rounds) {
    const std::string data = buffer();
    bench::check(MD5Hex(data) == opensslHex(data), "MD5Hex is OpenSSL's digest in hex");
    bench::report("MD5Hex of 1 MiB x 20", "OpenSSL MD5 + hex",
                  bench::pair(
                      rounds,
                      [&] {
                          for (int i = 0; i < kRepeats; ++i) {
                              gSink = MD5Hex(data)[0];
                          }
                      },
                      [&] {
                          for (int i = 0; i < kRepeats; ++i) {
                              gSink = opensslHex(data)[0];
                          }
                      }),
                  ">= 0.95 of OpenSSL's speed: ratio <= 1.05");
}
