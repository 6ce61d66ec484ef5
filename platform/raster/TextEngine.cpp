#include "platform/raster/TextEngine.h"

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
