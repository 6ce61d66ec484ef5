#pragma once

class QWidget;

// Room a window manager's title bar takes beside the title (icon, buttons, margins), in pixels.
constexpr int kTitleBarDecorations = 160;

// The width a window needs for its title bar to show its title whole: the title in the bold of the window's
// font, with room to spare for a window manager's own title font, and the decorations.
int TitleBarWidth(const QWidget& window);
