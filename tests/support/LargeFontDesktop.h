#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

// A desktop whose font is large: the test program's application runs on an X server of its own (Xvfb) with
// the application font at the given size, so windows are shown as an operator with a large desktop font
// meets them and read back from the screen. Call it before anything makes the application; a program whose
// application exists already (on another platform) gets false, and its tests should skip.
bool LargeFontDesktop(double points);

// The texts a shown window cuts: every visible label, button, check box, option, group box title and tab
// whose text needs more room (its size hint; a wrapped label's height for its width) than it has, or that
// its parents or the window cut off. Each entry names the widget and its text.
std::vector<std::string> CutTexts(QWidget* window);

// Writes what the screen shows of the window to a PNG file under the test's temporary folder, for a person
// to look at; the path, or "" when it could not be written.
std::string SaveScreenshot(QWidget* window, const QString& name);
