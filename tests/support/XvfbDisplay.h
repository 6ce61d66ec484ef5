#pragma once

#include <QProcess>

#include <string>

// An X server of the test's own, for what needs a real display: a program showing its real dialogs, a real
// drag between windows. It ends with the object.
class XvfbDisplay {
public:
    XvfbDisplay(int width, int height);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":<number>", or empty when the server did not come up.
    const std::string& name() const { return m_name; }
    // True once a window whose title is exactly title exists on the display.
    bool hasWindow(const std::string& title) const;

private:
    QProcess m_server;
    std::string m_name;
};
