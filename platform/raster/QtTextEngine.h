#pragma once

#include "platform/raster/TextEngine.h"

#include <QtCore/qnamespace.h>

#include <memory>
#include <optional>
#include <vector>

class QFont;
class QString;

// Real fonts through Qt, drawn without anti-aliasing so that text keeps the colours it is given. Needs a
// QGuiApplication. A line measured and then drawn is shaped once: the engine keeps the last few lines it
// shaped.
class QtTextEngine : public TextEngine {
public:
    QtTextEngine();
    ~QtTextEngine() override;
    QtTextEngine(const QtTextEngine&) = delete;
    QtTextEngine& operator=(const QtTextEngine&) = delete;

    TextMetrics Metrics(const TextFont& font) override;
    TextSize Measure(const TextFont& font, const std::string& text) override;
    void Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
              const std::string& text, bool prefix = false, const tyRECT* clip = nullptr) override;

    static QFont ToQFont(const TextFont& font);
    // The direction lines take: the window's that shows them; the application's until one is set.
    void SetDirection(Qt::LayoutDirection direction) { m_direction = direction; }

private:
    struct Font;
    struct Line;
    const Font& fontFor(const TextFont& font);
    const Line* lineFor(const Font& font, const QString& text);
    Qt::LayoutDirection direction() const;

    std::optional<Qt::LayoutDirection> m_direction;
    std::unique_ptr<Font> m_font;
    // Newest first.
    std::vector<std::unique_ptr<Line>> m_lines;
};
