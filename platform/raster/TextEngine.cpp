#include "platform/raster/TextEngine.h"

#include <QString>

#include <vector>

namespace {

// The dots continue the text in the direction of its last strong character: after right-to-left text a
// right-to-left mark keeps them at its reading end (the left), where they would otherwise take the line's
// left-to-right direction and stand at the text's reading start.
std::string dotsAfter(const std::string& head) {
    const QString text = QString::fromStdString(head);
    for (auto it = text.crbegin(); it != text.crend(); ++it) {
        switch (it->direction()) {
        case QChar::DirL:
            return "...";
        case QChar::DirR:
        case QChar::DirAL:
            return "...\xE2\x80\x8F";
        default:
            break;
        }
    }
    return "...";
}

} // namespace

std::string TextEngine::Elided(const TextFont& font, const std::string& text, int32_t width) {
    if (Measure(font, text).Width <= width) {
        return text;
    }
    // Cut only where a UTF-8 character starts.
    std::vector<size_t> ends;
    for (size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ends.push_back(i);
        }
    }
    auto kept = [&](size_t n) {
        std::string head = text.substr(0, n == 0 ? 0 : ends[n - 1]);
        while (!head.empty() && head.back() == ' ') {
            head.pop_back();
        }
        return head + dotsAfter(head);
    };
    // The longest head that fits: a head's width grows with its length.
    size_t low = 0;
    size_t high = ends.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (Measure(font, kept(mid)).Width <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return kept(low);
}

std::u32string TextEngine::StripPrefix(const std::u32string& text, int32_t& underlined) {
    underlined = -1;
    std::u32string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != U'&') {
                underlined = static_cast<int32_t>(plain.size());
            }
        } else if (text[i] == U'&') {
            // A lone "&" at the end marks nothing.
            continue;
        }
        plain.push_back(text[i]);
    }
    return plain;
}
