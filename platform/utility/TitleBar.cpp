/*
 * Adds a quarter to the bold title's width, then the decorations: 200 pixels give 410.
 */
#include "platform/utility/TitleBar.h"

#include <QFontMetrics>
#include <QWidget>

int TitleBarWidth(const QWidget& window) {
    QFont titleFont = window.font();
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) * 5 / 4 + kTitleBarDecorations;
}
