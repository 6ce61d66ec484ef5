#pragma once

#include "platform/utility/AnsiText.h"
#include "platform/utility/Twips.h"

#include <QString>

#include <string>

// Texts of the store and of the library's interfaces are ANSI bytes; Qt shows Unicode.
inline QString qtext(const std::string& ansi) {
    return QString::fromStdString(AnsiText::toUtf8(ansi));
}

inline std::string ansi(const QString& text) {
    return AnsiText::fromUtf8(text.toStdString());
}

// Twips of a design in whole pixels, the rest dropped.
constexpr int px(int twips) {
    return static_cast<int>(twips / kTwipsPerPixel);
}
