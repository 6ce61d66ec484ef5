#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A whole file's bytes; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
// Writes the bytes as the whole file.
void writeFileBytes(const std::string& path, const std::string& bytes);
