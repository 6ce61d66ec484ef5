#pragma once

#include "TextEngine.h"

class QFont;

// Real fonts through Qt, drawn without anti-aliasing so that text keeps the colours it is given. Needs a
// QGuiApplication.
class QtTextEngine : public TextEngine {
public:
    TextMetrics Metrics(const TextFont& font) override;
    TextSize Measure(const TextFont& font, const std::string& text) override;
    void Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
              const std::string& text, bool prefix = false, const tyRECT* clip = nullptr) override;

    static QFont ToQFont(const TextFont& font);
};
