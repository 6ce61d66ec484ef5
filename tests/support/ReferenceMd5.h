#pragma once

#include <string>

// The lower-case hex of the text's MD5, computed by OpenSSL: a reference made apart from the server's own
// digest, to check that one and to make login digests below the server.
std::string ReferenceMd5Hex(const std::string& text);
