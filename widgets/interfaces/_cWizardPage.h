#pragma once

#include "platform/com/ComPtr.h"
#include "platform/controlhost/cStdPicture.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* WizardPageProgId = "krWidgets3.cWizardPage";

// A page's container as the wizard moves it: twips in its parent's coordinates. The host makes one for each
// of its page frames (cWidgetFrame over a widget beside the wizard in the host's window).
class _WizardFrame : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._WizardFrame";

    virtual double Left() = 0;
    virtual void LetLeft(double value) = 0;
    virtual double Top() = 0;
    virtual void LetTop(double value) = 0;
    virtual double Width() = 0;
    virtual double Height() = 0;
    virtual bool Visible() = 0;
    virtual void LetVisible(bool value) = 0;
    // Brings the frame to the front of its siblings.
    virtual void ZOrder() = 0;
    // The object the frame lies in: the wizard for its own welcome and finish frames, none for a frame on the
    // host's form (the form is no object of the library's).
    virtual ComPtr<IUnknown> Parent() = 0;

protected:
    ~_WizardFrame() = default;
};

class _cWizardPage;

// One page of a wizard: its frame, the host's keys for it, its headline and the looks of the navigation
// buttons while it shows. Data only; the wizard reads it each time it shows the page.
class _cWizardPage : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cWizardPage";

    virtual ComPtr<_WizardFrame> PageFrame() = 0;
    virtual void SetPageFrame(const ComPtr<_WizardFrame>& value) = 0;
    virtual int32_t PageReference() = 0;
    virtual void LetPageReference(int32_t value) = 0;
    virtual std::string UserData() = 0;
    virtual void LetUserData(const std::string& value) = 0;
    virtual bool BackVisible() = 0;
    virtual void LetBackVisible(bool value) = 0;
    virtual bool BackEnabled() = 0;
    virtual void LetBackEnabled(bool value) = 0;
    virtual std::string BackCaption() = 0;
    virtual void LetBackCaption(const std::string& value) = 0;
    virtual bool BackDefault() = 0;
    virtual void LetBackDefault(bool value) = 0;
    virtual bool BackCancel() = 0;
    virtual void LetBackCancel(bool value) = 0;
    virtual bool NextVisible() = 0;
    virtual void LetNextVisible(bool value) = 0;
    virtual bool NextEnabled() = 0;
    virtual void LetNextEnabled(bool value) = 0;
    virtual std::string NextCaption() = 0;
    virtual void LetNextCaption(const std::string& value) = 0;
    virtual bool NextDefault() = 0;
    virtual void LetNextDefault(bool value) = 0;
    virtual bool NextCancel() = 0;
    virtual void LetNextCancel(bool value) = 0;
    virtual bool CancelVisible() = 0;
    virtual void LetCancelVisible(bool value) = 0;
    virtual bool CancelEnabled() = 0;
    virtual void LetCancelEnabled(bool value) = 0;
    virtual std::string CancelCaption() = 0;
    virtual void LetCancelCaption(const std::string& value) = 0;
    virtual bool CancelDefault() = 0;
    virtual void LetCancelDefault(bool value) = 0;
    virtual bool CancelCancel() = 0;
    virtual void LetCancelCancel(bool value) = 0;
    virtual std::string Headline() = 0;
    virtual void LetHeadline(const std::string& value) = 0;
    virtual std::string SubHeadline() = 0;
    virtual void LetSubHeadline(const std::string& value) = 0;
    virtual ComPtr<_StdPicture> PageIcon() = 0;
    virtual void SetPageIcon(const ComPtr<_StdPicture>& value) = 0;
    // A new record with the same fields, the frame and icon shared, belonging to no wizard.
    virtual ComPtr<_cWizardPage> Copy() = 0;

protected:
    ~_cWizardPage() = default;
};

} // namespace krWidgets3
