#pragma once

#include <string>

class QSystemTrayIcon;
class QWidget;

// The program's icon in the notification area: a click on it brings the window back, shown, raised and
// active.
class NotificationAreaIcon {
public:
    explicit NotificationAreaIcon(QWidget& window);

    // Adds the icon with the tip ("" for the program's name), cut to what the area's record holds; without a
    // notification area there is none, and a trace line says so.
    void SetSysTray(const std::string& strTooltip);
    void ClearSysTray();
    bool shown() const;

private:
    QWidget& m_window;
    // A child of the window, deleted by ClearSysTray.
    QSystemTrayIcon* m_icon = nullptr;
};
