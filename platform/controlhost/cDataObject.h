#pragma once

#include "platform/com/ComObject.h"

#include <string>
#include <vector>

// Clipboard formats a drop can carry, numbered as hosts know them.
enum enClipboardFormat : int16_t { vbCFText = 1, vbCFBitmap = 2, vbCFFiles = 15 };

// Drop effects and drag-over states of the OLE drag events.
enum enOLEDropEffect : int32_t { vbDropEffectNone = 0, vbDropEffectCopy = 1, vbDropEffectMove = 2 };
enum enDragOverState : int16_t { vbEnter = 0, vbLeave = 1, vbOver = 2 };
enum enOLEDropMode : int16_t { vbOLEDropNone = 0, vbOLEDropManual = 1 };

// What is being dragged onto a control, as its OLE drag events hand it on.
class _DataObject : public IUnknown {
public:
    static constexpr const char* IID = "controlhost._DataObject";

    virtual bool GetFormat(int16_t format) const = 0;
    // The text for vbCFText; empty for any other format or when there is none.
    virtual std::string GetText() const = 0;
    // The dropped files' paths for vbCFFiles.
    virtual std::vector<std::string> Files() const = 0;

protected:
    ~_DataObject() = default;
};
