#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cStdPicture.h"
#include "widgets/interfaces/_cWizardPage.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* WizardProgId = "krWidgets3.uWizard";

enum enWizDirection : int32_t { Forward = 0, Backward = 1 };

// The wizard's events, each raised with a handler's error ignored. Every argument is by reference.
struct __uWizard {
    Event<> HelpClicked;
    // A handler may set Cancel, hand in another NextPage (or none) and change Direction.
    Event<ComPtr<_cWizardPage>&, ComPtr<_cWizardPage>&, enWizDirection&, bool&> PageChanging;
    Event<ComPtr<_cWizardPage>&, enWizDirection&> PageChanged;
    Event<bool&> Finished;
};

// A wizard frame: welcome page, the host's pages in the order added, finish page. Left and Top are the
// control's place in its container (twips, the extender's), where the host's page frames rest while shown.
class _uWizard : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uWizard";

    virtual bool DisplayPage(ComPtr<_cWizardPage>& clsPage, enWizDirection& Direction) = 0;
    virtual bool AddPage(ComPtr<_cWizardPage>& clsPage) = 0;
    virtual ComPtr<_cWizardPage> FindPage(int32_t PageReference, std::string& UserData) = 0;
    // The error of a stored "SkipIntro" outside 0 to 2 (380) reaches the caller after the sizing.
    virtual void StartWizard() = 0;
    virtual void MoveBackPage() = 0;
    virtual void MoveNextPage() = 0;
    virtual void ClearPages() = 0;
    virtual std::string WelcomeHeadline() = 0;
    virtual void LetWelcomeHeadline(const std::string& value) = 0;
    virtual std::string WelcomeSubHeadline() = 0;
    virtual void LetWelcomeSubHeadline(const std::string& value) = 0;
    virtual std::string FinishHeadline() = 0;
    virtual void LetFinishHeadline(const std::string& value) = 0;
    virtual std::string FinishSubHeadline() = 0;
    virtual void LetFinishSubHeadline(const std::string& value) = 0;
    virtual ComPtr<_StdPicture> DefaultPageIcon() = 0;
    virtual void SetDefaultPageIcon(const ComPtr<_StdPicture>& value) = 0;
    virtual ComPtr<_cWizardPage> CurrentPage() = 0;
    virtual ComPtr<_cWizardPage> GetFirstPage() = 0;
    virtual ComPtr<_cWizardPage> GetLastPage() = 0;
    virtual bool HelpVisible() = 0;
    virtual void LetHelpVisible(bool value) = 0;
    virtual std::string SkipIntroRegKey() = 0;
    virtual void LetSkipIntroRegKey(const std::string& value) = 0;
    virtual bool CancelEnabled() = 0;
    virtual void LetCancelEnabled(bool value) = 0;
    virtual bool NextEnabled() = 0;
    virtual void LetNextEnabled(bool value) = 0;
    virtual bool BackEnabled() = 0;
    virtual void LetBackEnabled(bool value) = 0;
    virtual ComPtr<_StdPicture> StartSideBanner() = 0;
    virtual void SetStartSideBanner(const ComPtr<_StdPicture>& value) = 0;
    virtual ComPtr<_StdPicture> FinishSideBanner() = 0;
    virtual void SetFinishSideBanner(const ComPtr<_StdPicture>& value) = 0;
    // The control's place in its container, twips.
    virtual double Left() = 0;
    virtual void LetLeft(double value) = 0;
    virtual double Top() = 0;
    virtual void LetTop(double value) = 0;
    virtual __uWizard& Events() = 0;

protected:
    ~_uWizard() = default;
};

} // namespace krWidgets3
