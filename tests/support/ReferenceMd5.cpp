/*
 * Hashes the text with a single OpenSSL call and spells the digest as hex; a failed call adds a
 * test failure and gives an empty string.
 */
#include "tests/support/ReferenceMd5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

std::string ReferenceMd5Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), md, &length, EVP_md5(), nullptr) != 1) {
        ADD_FAILURE() << "EVP_Digest failed";
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: 0x3a becomes "3a".
        hex += kDigits[md[i] >> 4];
        hex += kDigits[md[i] & 0xf];
    }
    return hex;
}
