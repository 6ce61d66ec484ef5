#pragma once

#include <QRect>
#include <QStyle>
#include <QWidget>

// A part designed at a place from its parent's left edge; right to left it stands at the mirror image of that
// place, as a layout would put it.
inline QRect Mirrored(const QWidget* parent, const QRect& designed) {
    return QStyle::visualRect(parent->layoutDirection(), parent->rect(), designed);
}
