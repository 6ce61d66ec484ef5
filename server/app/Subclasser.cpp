/*
 * Watches one window through a Qt event filter and turns its resize events into WM_SIZE for a
 * sink. Messages pass only if AddMessage registered them; registrations outlast Detach.
 */
#include "server/app/Subclasser.h"

#include <QEvent>
#include <QWidget>

Subclasser::~Subclasser() {
    Detach();
}

void Subclasser::AddMessage(uint32_t message, bool /*before*/, int32_t /*flags*/) {
    m_messages.insert(message);
}

void Subclasser::Attach(QWidget* window, ISubclassingSink* sink, bool enable) {
    // Detaching first keeps a single window filtered; with enable false, or a null argument, the
    // call amounts to Detach.
    Detach();
    if (!enable || !window || !sink) {
        return;
    }
    m_window = window;
    m_sink = sink;
    m_window->installEventFilter(this);
}

void Subclasser::Detach() {
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = nullptr;
    m_sink = nullptr;
}

int32_t Subclasser::send(uint32_t message, intptr_t wParam, intptr_t lParam, bool* handledOut) {
    bool handled = false;
    int32_t result = 0;
    if (m_sink && m_messages.count(message)) {
        m_sink->Before(handled, result, m_window, message, wParam, lParam);
        if (!handled) {
            // Drops whatever Before left in the result; After may set a new one, which is returned
            // although handled stays false.
            result = 0;
            m_sink->After(result, m_window, message, wParam, lParam);
        }
    }
    if (handledOut) {
        *handledOut = handled;
    }
    return result;
}

bool Subclasser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        const Qt::WindowStates state = m_window->windowState();
        // Minimised is tested first, so a window with both flags set reports SIZE_MINIMIZED.
        const intptr_t kind = (state & Qt::WindowMinimized)   ? SIZE_MINIMIZED
                              : (state & Qt::WindowMaximized) ? SIZE_MAXIMIZED
                                                              : SIZE_RESTORED;
        send(WM_SIZE, kind, 0);
    }
    return QObject::eventFilter(watched, event);
}
