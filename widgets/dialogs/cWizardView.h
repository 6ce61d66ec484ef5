#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/EventConnection.h"
#include "widgets/interfaces/_uHoverButton.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QWidget;
class cControlHostWidget;

namespace krWidgets3 {

class uWizard;

// The wizard's constituent parts as real widgets in its host widget: the headline band with its labels and
// icon, the navigation band with four hover buttons each in a cControlHostWidget, and the welcome and finish
// frames with their banners, labels and the skip box. It shows what the wizard holds (twips, 15 to the pixel)
// and hands the buttons' and the box's clicks to it. The buttons' form is the wizard: their option groups and
// the active-control question stay among its own parts.
class cWizardView : public QObject {
public:
    enum Frame { fraFirstFrame, fraLastFrame };
    enum Button { cmdHelp, cmdBack, cmdNext, cmdCancel };

    cWizardView(uWizard& wizard, QWidget* host);
    ~cWizardView() override;

    // Shows the wizard's state.
    void Sync();
    // Gives the named button ("cmdBack", "cmdNext", "cmdCancel") the focus.
    void Focus(const std::string& button);
    void Raise(Frame frame);
    // Whether the wizard's host widget is on view.
    bool Visible() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ButtonHostWidget;
    struct NavButtonParts {
        cControlHostWidget* host = nullptr;
        ComPtr<_uHoverButton> object;
    };

    void makeButton(Button button, const char* name, const std::string& caption, double left, double width,
                    bool noMargin);

    uWizard& m_wizard;
    QPointer<QWidget> m_host;
    // Owned by the host widget; deleted by the view when it ends first.
    std::vector<QPointer<QWidget>> m_parts;
    QWidget* m_picHeadline = nullptr;
    QWidget* m_picNav = nullptr;
    QWidget* m_frames[2] = {};
    QLabel* m_lblCurrentHeadline = nullptr;
    QLabel* m_lblCurrentSubHeadline = nullptr;
    QWidget* m_imgPageIcon = nullptr;
    QWidget* m_imgStart = nullptr;
    QWidget* m_imgFinish = nullptr;
    QLabel* m_lblCapIntroduction = nullptr;
    QLabel* m_lblIntroduction = nullptr;
    QLabel* m_lblFinishedCap = nullptr;
    QLabel* m_lblFinishedDesc = nullptr;
    QCheckBox* m_chkSkipIntro = nullptr;
    std::array<NavButtonParts, 4> m_buttons;
    std::vector<EventConnection> m_connections;
    bool m_syncing = false;
};

} // namespace krWidgets3
