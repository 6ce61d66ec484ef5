/*
 * Makes a uniquely named folder that is removed with its contents when the object goes, and reads
 * and writes whole files as raw bytes.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

TempFolder::TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "tavona-test-XXXXXX").string();
    // mkdtemp() writes the final name over the X's, so it needs a writable buffer with a closing
    // zero.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = buffer.data();
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal is reported there instead of thrown out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, which flushes the bytes before
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
