#pragma once

#include "platform/controlhost/cDataObject.h"

class QMimeData;

// The data object over a Qt drag's data (none: an empty drag, as a drag that leaves gives).
class cMimeDataObject : public ComObject<_DataObject> {
public:
    explicit cMimeDataObject(const QMimeData* data) : m_data(data) {}

    bool GetFormat(int16_t format) const override;
    std::string GetText() const override;
    std::vector<std::string> Files() const override;

private:
    const QMimeData* m_data;
};
