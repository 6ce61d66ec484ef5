#pragma once

#include "widgets/control/cControl.h"
#include "widgets/dialogs/cWizardPage.h"
#include "widgets/interfaces/_uWizard.h"

#include <memory>
#include <string>
#include <vector>

namespace krWidgets3 {

class cWizardView;

// The wizard ("krWidgets3.uWizard"): a welcome page, the host's pages and a finish page, shown one at a time
// over the page area between the headline band and the navigation band. Measures are twips. The control
// holds the state of its constituent parts; in a window, its view (cWizardView) shows them as real widgets
// and hover buttons and hands it their clicks.
class uWizard final : public cControl<uWizard, _uWizard> {
public:
    // What the wizard sets on one of its navigation buttons: the caption and the extender's states.
    struct NavButton {
        std::string Caption;
        bool Visible = true;
        bool Enabled = true;
        bool Default = false;
        bool Cancel = false;
        double Left = 0;
        double Width = 1200;
    };
    struct Box {
        double Left = 0;
        double Top = 0;
        double Width = 0;
        double Height = 0;
    };
    // The places of the constituent parts, each in its container's coordinates. The page frames carry their
    // own (FirstFrame, LastFrame); the buttons theirs (NavButton, all at Top 120, 375 high).
    struct Places {
        Box picHeadline{0, 0, 7155, 855};
        Box lblCurrentHeadline{540, 120, 5715, 255};
        Box lblCurrentSubHeadline{780, 390, 5415, 255};
        Box imgPageIcon{6390, 90, 675, 675};
        Box picNav{0, 4455, 7155, 570};
        Box imgStart{0, 0, 1980, 4455};
        Box lblCapIntroduction{2100, 120, 4635, 405};
        Box lblIntroduction{2100, 600, 4725, 3210};
        Box chkSkipIntro{2100, 4080, 3810, 255};
        Box imgFinish{0, 0, 1980, 4455};
        Box lblFinishedCap{2280, 120, 4500, 405};
        Box lblFinishedDesc{2280, 660, 4485, 3690};
        // The right ends of the headline band's and the navigation band's lines.
        double lineTopX2 = 7155;
        double lineBottomX2 = 7155;
    };
    // The captions of the welcome and finish frames' labels.
    struct FrameTexts {
        std::string lblCapIntroduction = "Introduction";
        std::string lblIntroduction = "Introduction to Korrin Wizarding";
        std::string lblFinishedCap = "Finished";
        std::string lblFinishedDesc = "You have completed the Korrin Wizard";
    };

    uWizard();
    ~uWizard() override;

    static const cPropertyTable<uWizard>& Properties();

    bool DisplayPage(ComPtr<_cWizardPage>& clsPage, enWizDirection& Direction) override;
    bool AddPage(ComPtr<_cWizardPage>& clsPage) override;
    ComPtr<_cWizardPage> FindPage(int32_t PageReference, std::string& UserData) override;
    void StartWizard() override;
    void MoveBackPage() override;
    void MoveNextPage() override;
    void ClearPages() override;
    std::string WelcomeHeadline() override;
    void LetWelcomeHeadline(const std::string& value) override;
    std::string WelcomeSubHeadline() override;
    void LetWelcomeSubHeadline(const std::string& value) override;
    std::string FinishHeadline() override;
    void LetFinishHeadline(const std::string& value) override;
    std::string FinishSubHeadline() override;
    void LetFinishSubHeadline(const std::string& value) override;
    ComPtr<_StdPicture> DefaultPageIcon() override { return m_defaultPageIcon; }
    void SetDefaultPageIcon(const ComPtr<_StdPicture>& value) override { m_defaultPageIcon = value; }
    ComPtr<_cWizardPage> CurrentPage() override { return m_currentPage; }
    ComPtr<_cWizardPage> GetFirstPage() override { return m_pages.front(); }
    ComPtr<_cWizardPage> GetLastPage() override { return m_pages.back(); }
    bool HelpVisible() override { return m_cmdHelp.Visible; }
    void LetHelpVisible(bool value) override;
    std::string SkipIntroRegKey() override { return m_skipIntroRegKey; }
    void LetSkipIntroRegKey(const std::string& value) override { m_skipIntroRegKey = value; }
    bool CancelEnabled() override { return m_cmdCancel.Enabled; }
    void LetCancelEnabled(bool value) override;
    bool NextEnabled() override { return m_cmdNext.Enabled; }
    void LetNextEnabled(bool value) override;
    bool BackEnabled() override { return m_cmdBack.Enabled; }
    void LetBackEnabled(bool value) override;
    ComPtr<_StdPicture> StartSideBanner() override { return m_startSideBanner; }
    void SetStartSideBanner(const ComPtr<_StdPicture>& value) override;
    ComPtr<_StdPicture> FinishSideBanner() override { return m_finishSideBanner; }
    void SetFinishSideBanner(const ComPtr<_StdPicture>& value) override;
    // The extender's place when the container gives one, else the place the host last set.
    double Left() override;
    void LetLeft(double value) override;
    double Top() override;
    void LetTop(double value) override;
    __uWizard& Events() override { return m_events; }

    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    void Resize() override;
    void Show() override { m_shown = true; }
    void Hide() override { m_shown = false; }
    void SiteChanged() override;

    // The container disabled or enabled the wizard: its parts follow.
    void EnabledChanged() override { sync(); }

    // Inside the library: what the view hands on and what a test may read or drive of the constituent parts.
    // A wizard its container disabled (Enabled, the surface's state) takes none of the user's input.
    void ClickBack();
    void ClickNext();
    void ClickCancel();
    void ClickHelp();
    // Without a window: Return to the default button, Esc to the cancel button, as a window passes them on.
    void PressReturn();
    void PressEscape();
    // The user sets the skip box: 0 unchecked, 1 checked, 2 greyed.
    void ClickSkipIntro(int32_t state);
    int16_t CurrentIndex() const { return m_currentIndex; }
    int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
    const NavButton& CmdHelp() const { return m_cmdHelp; }
    const NavButton& CmdBack() const { return m_cmdBack; }
    const NavButton& CmdNext() const { return m_cmdNext; }
    const NavButton& CmdCancel() const { return m_cmdCancel; }
    // "cmdBack", "cmdNext", "cmdCancel" or "" while none of the wizard's buttons was given the focus.
    const std::string& Focus() const { return m_focus; }
    bool HeadlineVisible() const { return m_headlineVisible; }
    const std::string& CurrentHeadline() const { return m_lblCurrentHeadline; }
    const std::string& CurrentSubHeadline() const { return m_lblCurrentSubHeadline; }
    ComPtr<_StdPicture> ShownPageIcon() const { return m_imgPageIcon; }
    bool SkipIntroVisible() const { return m_skipIntroVisible; }
    int32_t SkipIntroValue() const { return m_skipIntroValue; }
    ComPtr<_WizardFrame> FirstFrame() const { return m_firstFrame; }
    ComPtr<_WizardFrame> LastFrame() const { return m_lastFrame; }
    // The outer size the wizard last gave itself or was given.
    double WidthTwips() const { return m_width; }
    double HeightTwips() const { return m_height; }
    // Lays the constituent parts out for an outer size.
    void Layout(double width, double height);
    const Places& Place() const { return m_places; }
    const Box& PageIconBox() const { return m_places.imgPageIcon; }
    double HeadlineWidth() const { return m_places.lblCurrentHeadline.Width; }
    const FrameTexts& FrameCaptions() const { return m_frameTexts; }
    cWizardView* View() const { return m_view.get(); }
    // An own frame moved, was shown or hidden, or resized; or was brought to the front.
    void FrameChanged();
    void FrameRaised(_WizardFrame* frame);

    static constexpr double HeadlineHeight = 855;
    static constexpr double NavHeight = 570;

private:
    bool removePage(const ComPtr<_cWizardPage>& page);
    bool ownFrame(const ComPtr<_WizardFrame>& frame) const;
    double restingLeft(const ComPtr<_WizardFrame>& frame);
    void apply(NavButton& button, bool cancel, const std::string& caption, bool isDefault, bool enabled,
               bool visible);
    void press(const NavButton& button);
    void sync();
    bool visible() const;

    std::vector<ComPtr<_cWizardPage>> m_pages;
    int16_t m_currentIndex = 0;
    ComPtr<_cWizardPage> m_currentPage;
    ComPtr<_StdPicture> m_defaultPageIcon;
    ComPtr<_StdPicture> m_startSideBanner;
    ComPtr<_StdPicture> m_finishSideBanner;
    std::string m_skipIntroRegKey;
    ComPtr<_WizardFrame> m_firstFrame;
    ComPtr<_WizardFrame> m_lastFrame;
    // The frame the last page shown brought on view.
    ComPtr<_WizardFrame> m_frameOnView;

    NavButton m_cmdHelp;
    NavButton m_cmdBack;
    NavButton m_cmdNext;
    NavButton m_cmdCancel;
    std::string m_focus;
    bool m_headlineVisible = true;
    std::string m_lblCurrentHeadline = "Current Headline";
    std::string m_lblCurrentSubHeadline = "Current Sub-Headline";
    Places m_places;
    FrameTexts m_frameTexts;
    ComPtr<_StdPicture> m_imgPageIcon;
    bool m_skipIntroVisible = true;
    int32_t m_skipIntroValue = 0;
    bool m_shown = true;
    double m_left = 0;
    double m_top = 0;
    double m_width = 7155;
    double m_height = 5025;
    __uWizard m_events;
    std::unique_ptr<cWizardView> m_view;
};

} // namespace krWidgets3
