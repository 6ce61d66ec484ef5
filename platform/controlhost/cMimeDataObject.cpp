/*
 * Answers format, text and file queries from a borrowed QMimeData, which must outlive this object
 * while it is queried.
 */
#include "platform/controlhost/cMimeDataObject.h"

#include <QMimeData>
#include <QUrl>

bool cMimeDataObject::GetFormat(int16_t format) const {
    if (!m_data) {
        return false;
    }
    switch (format) {
    case vbCFText:
        return m_data->hasText();
    case vbCFBitmap:
        return m_data->hasImage();
    case vbCFFiles:
        // Having URLs is not enough: a drag that holds only web links yields no local files, so it
        // does not offer vbCFFiles.
        return !Files().empty();
    default:
        return false;
    }
}

std::string cMimeDataObject::GetText() const {
    return m_data && m_data->hasText() ? m_data->text().toStdString() : std::string();
}

std::vector<std::string> cMimeDataObject::Files() const {
    std::vector<std::string> files;
    if (!m_data) {
        return files;
    }
    for (const QUrl& url : m_data->urls()) {
        if (url.isLocalFile()) {
            files.push_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}
