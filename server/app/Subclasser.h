#pragma once

#include <QObject>

#include <cstdint>
#include <set>

class QWidget;

// The window messages a sink can ask for; Qt's events of a window are delivered as these.
constexpr uint32_t WM_SIZE = 5;
constexpr uint32_t WM_GETMINMAXINFO = 36;
constexpr uint32_t WM_SIZING = 532;
// wParam of WM_SIZE.
constexpr intptr_t SIZE_RESTORED = 0;
constexpr intptr_t SIZE_MINIMIZED = 1;
constexpr intptr_t SIZE_MAXIMIZED = 2;

// Receives the registered messages of a subclassed window.
class ISubclassingSink {
public:
    virtual ~ISubclassingSink() = default;
    virtual void Before(bool& handled, int32_t& returnValue, QWidget* window, uint32_t message,
                        intptr_t wParam, intptr_t lParam) = 0;
    virtual void After(int32_t& returnValue, QWidget* window, uint32_t message, intptr_t wParam,
                       intptr_t lParam) = 0;
};

// Delivers a window's registered messages to a sink. A resize of the window arrives as WM_SIZE, with
// SIZE_RESTORED for a window in its normal state.
class Subclasser : public QObject {
public:
    void AddMessage(uint32_t message, bool before, int32_t flags);
    void Attach(QWidget* window, ISubclassingSink* sink, bool enable);
    void Detach();
    ~Subclasser() override;

    // Hands a message to the sink as the window would; the result when the sink handled it, else 0.
    int32_t send(uint32_t message, intptr_t wParam, intptr_t lParam, bool* handled = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::set<uint32_t> m_messages;
    QWidget* m_window = nullptr;
    ISubclassingSink* m_sink = nullptr;
};
