#pragma once

#include "tests/support/TempFolder.h"

#include <string>

// Points the registry store (and the program's data folder) at private temporary folders for the life of
// the object, and restores the environment after.
class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();

    const std::string& folder() const { return m_folder.path(); }
    std::string dataFolder() const { return m_data.path(); }

private:
    TempFolder m_folder;
    TempFolder m_data;
    std::string m_oldRegistry;
    std::string m_oldData;
    bool m_hadRegistry = false;
    bool m_hadData = false;
};
