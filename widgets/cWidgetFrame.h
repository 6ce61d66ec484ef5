#pragma once

// A host's page frame for the wizard: a widget beside the wizard in the host's window, moved, shown and
// raised in twips. Host-side and header-only, so a host uses it without linking the library.
#include "platform/com/ComObject.h"
#include "platform/utility/Twips.h"
#include "widgets/interfaces/_cWizardPage.h"

#include <QPointer>
#include <QWidget>

#include <cmath>

namespace krWidgets3 {

class cWidgetFrame final : public ComObject<_WizardFrame> {
public:
    explicit cWidgetFrame(QWidget* widget) : m_widget(widget) {}

    double Left() override { return m_widget ? m_widget->x() * kTwipsPerPixel : 0; }
    void LetLeft(double value) override {
        if (m_widget) {
            m_widget->move(pixels(value), m_widget->y());
        }
    }
    double Top() override { return m_widget ? m_widget->y() * kTwipsPerPixel : 0; }
    void LetTop(double value) override {
        if (m_widget) {
            m_widget->move(m_widget->x(), pixels(value));
        }
    }
    double Width() override { return m_widget ? m_widget->width() * kTwipsPerPixel : 0; }
    double Height() override { return m_widget ? m_widget->height() * kTwipsPerPixel : 0; }
    // What the frame itself asks for: a frame in a window not shown yet still counts as visible.
    bool Visible() override { return m_widget && !m_widget->isHidden(); }
    void LetVisible(bool value) override {
        if (m_widget) {
            m_widget->setVisible(value);
        }
    }
    void ZOrder() override {
        if (m_widget) {
            m_widget->raise();
        }
    }
    ComPtr<IUnknown> Parent() override { return nullptr; }

private:
    static int pixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

    QPointer<QWidget> m_widget;
};

} // namespace krWidgets3
