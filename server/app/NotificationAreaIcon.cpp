/*
 * Puts an icon with a tool tip into the notification area and routes its activation back to the
 * window. SetSysTray makes the icon, ClearSysTray deletes it, and m_icon, null while there is
 * none, is the state that both of them and shown() work on. The window must outlive this object,
 * which keeps a reference to it.
 */
#include "server/app/NotificationAreaIcon.h"

#include "platform/utility/AnsiText.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/general/krGeneral.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// The tip field of the notification-area record holds 64 bytes, the last always 0.
constexpr size_t kMaxTipLength = 63;

} // namespace

NotificationAreaIcon::NotificationAreaIcon(QWidget& window) : m_window(window) {}

void NotificationAreaIcon::SetSysTray(const std::string& strTooltip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        DebugLog("No notification area: no icon added", dbmDefault, krNoIndent);
        return;
    }
    // A blank tip gives the program's name. The cut is made on the converted text and not on the
    // UTF-8 bytes, so it splits no UTF-8 sequence.
    std::string tip = AnsiText::trim(strTooltip).empty() ? ProductName : strTooltip;
    tip = AnsiText::toUtf8(AnsiText::fromUtf8(tip).substr(0, kMaxTipLength));
    m_icon = new QSystemTrayIcon(m_window.windowIcon(), &m_window);
    m_icon->setToolTip(QString::fromStdString(tip));
    QObject::connect(m_icon, &QSystemTrayIcon::activated, &m_window,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                             m_window.showNormal();
                             m_window.raise();
                         }
                         // Other known reasons, such as the context menu, only activate the
                         // window.
                         if (reason != QSystemTrayIcon::Unknown) {
                             m_window.activateWindow();
                         }
                     });
    m_icon->show();
}

void NotificationAreaIcon::ClearSysTray() {
    if (m_icon) {
        m_icon->hide();
        delete m_icon;
        m_icon = nullptr;
    }
}

bool NotificationAreaIcon::shown() const {
    return m_icon && m_icon->isVisible();
}
