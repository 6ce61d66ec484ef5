/*
 * Holds the description of one wizard page: its frame and icon, the headline texts, the caller's
 * own reference and data, and the state of the Back, Next and Cancel buttons. The accessors just
 * store and return values, so setting one has no effect on another and draws nothing by itself. A
 * new record starts with the usual button set-up, and Copy() yields a second record that is not
 * yet placed in a wizard.
 */
#pragma once

#include "platform/com/ComObject.h"
#include "widgets/interfaces/_cWizardPage.h"

namespace krWidgets3 {

// The wizard page record ("krWidgets3.cWizardPage"): data only.
class cWizardPage final : public ComObject<_cWizardPage> {
public:
    ComPtr<_WizardFrame> PageFrame() override { return m_pageFrame; }
    // Shares the frame with the caller instead of copying it; a null pointer is stored like any
    // other value.
    void SetPageFrame(const ComPtr<_WizardFrame>& value) override { m_pageFrame = value; }
    int32_t PageReference() override { return m_pageReference; }
    void LetPageReference(int32_t value) override { m_pageReference = value; }
    std::string UserData() override { return m_userData; }
    void LetUserData(const std::string& value) override { m_userData = value; }
    bool BackVisible() override { return m_backVisible; }
    void LetBackVisible(bool value) override { m_backVisible = value; }
    bool BackEnabled() override { return m_backEnabled; }
    void LetBackEnabled(bool value) override { m_backEnabled = value; }
    std::string BackCaption() override { return m_backCaption; }
    void LetBackCaption(const std::string& value) override { m_backCaption = value; }
    bool BackDefault() override { return m_backDefault; }
    // The default flags of the three buttons are independent: setting this one leaves
    // m_nextDefault true until the caller clears it. The same goes for the cancel flags.
    void LetBackDefault(bool value) override { m_backDefault = value; }
    bool BackCancel() override { return m_backCancel; }
    void LetBackCancel(bool value) override { m_backCancel = value; }
    bool NextVisible() override { return m_nextVisible; }
    void LetNextVisible(bool value) override { m_nextVisible = value; }
    bool NextEnabled() override { return m_nextEnabled; }
    void LetNextEnabled(bool value) override { m_nextEnabled = value; }
    std::string NextCaption() override { return m_nextCaption; }
    void LetNextCaption(const std::string& value) override { m_nextCaption = value; }
    bool NextDefault() override { return m_nextDefault; }
    void LetNextDefault(bool value) override { m_nextDefault = value; }
    bool NextCancel() override { return m_nextCancel; }
    void LetNextCancel(bool value) override { m_nextCancel = value; }
    bool CancelVisible() override { return m_cancelVisible; }
    void LetCancelVisible(bool value) override { m_cancelVisible = value; }
    bool CancelEnabled() override { return m_cancelEnabled; }
    void LetCancelEnabled(bool value) override { m_cancelEnabled = value; }
    std::string CancelCaption() override { return m_cancelCaption; }
    void LetCancelCaption(const std::string& value) override { m_cancelCaption = value; }
    bool CancelDefault() override { return m_cancelDefault; }
    void LetCancelDefault(bool value) override { m_cancelDefault = value; }
    bool CancelCancel() override { return m_cancelCancel; }
    void LetCancelCancel(bool value) override { m_cancelCancel = value; }
    std::string Headline() override { return m_headline; }
    void LetHeadline(const std::string& value) override { m_headline = value; }
    std::string SubHeadline() override { return m_subHeadline; }
    void LetSubHeadline(const std::string& value) override { m_subHeadline = value; }
    ComPtr<_StdPicture> PageIcon() override { return m_pageIcon; }
    void SetPageIcon(const ComPtr<_StdPicture>& value) override { m_pageIcon = value; }
    // Gives the new record the same frame and icon objects but not the page index.
    ComPtr<_cWizardPage> Copy() override;

    // Inside the library: the record's place in one wizard's page list, -1 while it belongs to none.
    int32_t PageIndex() const { return m_pageIndex; }
    // The value is stored unchecked, so the code that keeps the page list must update it whenever
    // the record's place changes and set it back to -1 on removal.
    void LetPageIndex(int32_t value) { m_pageIndex = value; }

private:
    // Null until a frame is assigned, so a reader has to allow for a page without one.
    ComPtr<_WizardFrame> m_pageFrame;
    int32_t m_pageReference = 0;
    std::string m_userData = "";
    bool m_backVisible = true;
    bool m_backEnabled = true;
    // The ampersand marks the access key, here Alt+B; a literal ampersand in a caption has to be
    // doubled.
    std::string m_backCaption = "< &Back";
    bool m_backDefault = false;
    bool m_backCancel = false;
    bool m_nextVisible = true;
    bool m_nextEnabled = true;
    std::string m_nextCaption = "&Next >";
    // Next starts as the default button, the one Enter presses.
    bool m_nextDefault = true;
    bool m_nextCancel = false;
    bool m_cancelVisible = true;
    bool m_cancelEnabled = true;
    std::string m_cancelCaption = "&Cancel";
    bool m_cancelDefault = false;
    // Cancel starts as the button that Escape presses.
    bool m_cancelCancel = true;
    std::string m_headline = "";
    std::string m_subHeadline = "";
    // Null means that the page brings no icon of its own.
    ComPtr<_StdPicture> m_pageIcon;
    // Tells whether the record is in a page list, so it must start at -1: 0 would look like the
    // place of a first page.
    int32_t m_pageIndex = -1;
};

} // namespace krWidgets3
