#pragma once

#include "QtTextEngine.h"
#include "QtTimerService.h"
#include "cAmbientProperties.h"
#include "cControlSite.h"
#include "cExtender.h"

#include <QWidget>

#include <memory>

class cDrawnControl;

// Hosts one drawn control in a real window: hands it its size, paint, mouse, key and focus notifications,
// and shows its surface. The extender's positions are twips (15 to the pixel).
class cControlHostWidget : public QWidget, public cControlSite {
    Q_OBJECT
public:
    static constexpr double kTwipsPerPixel = 15.0;

    explicit cControlHostWidget(std::unique_ptr<cDrawnControl> control, QWidget* parent = nullptr);
    ~cControlHostWidget() override;

    cDrawnControl& Control() { return *m_control; }

    const cAmbientProperties& Ambient() const override { return m_ambient; }
    cAmbientProperties& AmbientValues() { return m_ambient; }
    cExtender* Extender() override;
    void PropertyChanged(const std::string& name) override;
    void Refresh() override;
    std::vector<cDrawnControl*> ParentControls() override;
    cTimerService& Timers() override { return m_timers; }
    TextEngine& Text() override { return m_text; }

signals:
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class WidgetExtender;

    std::unique_ptr<cDrawnControl> m_control;
    std::unique_ptr<WidgetExtender> m_extender;
    cAmbientProperties m_ambient;
    QtTimerService m_timers;
    QtTextEngine m_text;
};
