// MD5() is deprecated in OpenSSL 3 but is the fair one-shot baseline to measure against.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "modCrypt.h"

#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

const std::string& Buffer() {
    static const std::string buffer = [] {
        std::string s(kBufferSize, '\0');
        std::uint32_t x = 2463534242u;
        for (char& c : s) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return s;
    }();
    return buffer;
}

void BM_MD5Hex_1MiB(benchmark::State& state) {
    const std::string& buffer = Buffer();
    for (auto _ : state) {
        std::string hex = MD5Hex(buffer);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBufferSize));
}
BENCHMARK(BM_MD5Hex_1MiB);

void BM_OpenSSL_MD5_1MiB(benchmark::State& state) {
    const std::string& buffer = Buffer();
    unsigned char md[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size(), md);
        benchmark::DoNotOptimize(md);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBufferSize));
}
BENCHMARK(BM_OpenSSL_MD5_1MiB);

} // namespace
