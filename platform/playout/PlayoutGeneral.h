/*
 * Holds a debug level and shares ownership of the library object, which stays null until the
 * setter form of Library stores one.
 */
#pragma once

#include <cstdint>
#include <memory>

class TavonaLibraries;

// The general view of the playout object.
class PlayoutGeneral {
public:
    virtual ~PlayoutGeneral() = default;

    int32_t DebugLevel = 0;

    void Library(std::shared_ptr<TavonaLibraries> library) { m_library = std::move(library); }
    std::shared_ptr<TavonaLibraries> Library() const { return m_library; }

private:
    std::shared_ptr<TavonaLibraries> m_library;
};
