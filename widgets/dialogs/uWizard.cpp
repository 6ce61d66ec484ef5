/*
 * Runs a multi-page wizard control: it keeps the ordered page list, decides which page is on view
 * and holds the state of the buttons, labels and pictures around it. Page changes run through
 * DisplayPage, which asks the host by an event, parks the old frame, places the new one, copies
 * the page's settings to the buttons and reports the change. The list starts with the welcome page
 * and ends with the finish page, and host pages go in between, so it has at least two entries.
 * State is changed first and sync() then hands it to the view; without a view the control works on
 * its state alone. Pages are to be added before StartWizard, which sizes the wizard to their
 * frames.
 */
#include "widgets/dialogs/uWizard.h"

#include "platform/com/ComError.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cExtender.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/utility/cRegistryUtility.h"
#include "widgets/dialogs/WizardPictures.h"
#include "widgets/dialogs/cWizardView.h"

#include <algorithm>
#include <utility>

namespace krWidgets3 {

namespace {

constexpr int32_t kInvalidPropertyValue = 380;
constexpr int32_t kOverflow = 6;
// A frame not on view rests this far left of its place, hidden.
constexpr double kParked = 10000;
// The design size of the welcome and finish frames, which cover the headline band's place too.
constexpr double kBuiltInWidth = 7155;
constexpr double kBuiltInHeight = 4455;

// The welcome and finish frames: they belong to the wizard and stand in its own coordinates. Each change
// reaches the wizard, which shows it on the frame's widget in a window.
class cOwnFrame final : public ComObject<_WizardFrame> {
public:
    explicit cOwnFrame(uWizard* owner) : m_owner(owner) {}

    double Left() override { return m_left; }
    void LetLeft(double value) override {
        m_left = value;
        changed();
    }
    double Top() override { return m_top; }
    void LetTop(double value) override {
        m_top = value;
        changed();
    }
    double Width() override { return m_width; }
    double Height() override { return m_height; }
    bool Visible() override { return m_visible; }
    void LetVisible(bool value) override {
        m_visible = value;
        changed();
    }
    void ZOrder() override {
        if (m_owner) {
            m_owner->FrameRaised(this);
        }
    }
    ComPtr<IUnknown> Parent() override {
        return m_owner ? ComPtr<_uWizard>(m_owner).query<IUnknown>() : nullptr;
    }

    // The layout brings the view up to date itself, once it has placed everything.
    void Resize(double width, double height) {
        m_width = width;
        m_height = height;
    }
    // The wizard has ended: a host that still holds the frame reaches nothing through it.
    void Orphan() { m_owner = nullptr; }

private:
    // During the wizard's constructor this already reaches FrameChanged, which does nothing as
    // long as there is no view.
    void changed() {
        if (m_owner) {
            m_owner->FrameChanged();
        }
    }

    // Not a counted reference: the wizard holds its frames, so one back to it would keep both
    // alive. Orphan clears it when the wizard ends.
    uWizard* m_owner;
    double m_left = 0;
    double m_top = 0;
    double m_width = kBuiltInWidth;
    double m_height = kBuiltInHeight;
    bool m_visible = true;
};

// Gives null for a null pointer and for a page that is some other implementation of the interface.
// Callers that take a page from outside test for that; the loops over m_pages need not, since an
// entry got there through AddPage's test or was made by the constructor.
cWizardPage* record(const ComPtr<_cWizardPage>& page) {
    return dynamic_cast<cWizardPage*>(page.get());
}

} // namespace

uWizard::uWizard() : cControl("uWizard") {
    SetBackColour(static_cast<int32_t>(0x80000005));
    // The values follow NavButton's order: caption, visible, enabled, default, cancel, left,
    // width. So Help starts hidden, Return belongs to Next and Esc to Cancel.
    m_cmdHelp = {"Help", false, true, false, false, 120, 1200};
    m_cmdBack = {"< &Back", true, true, false, false, 3300, 1200};
    m_cmdNext = {"&Next >", true, true, true, false, 4560, 1200};
    m_cmdCancel = {"&Cancel", true, true, false, true, 5880, 1195};

    m_defaultPageIcon = WizardDesignPicture(WizardPicture::PageIcon);
    m_imgPageIcon = m_defaultPageIcon;
    m_startSideBanner = WizardDesignPicture(WizardPicture::StartBanner);
    m_finishSideBanner = WizardDesignPicture(WizardPicture::FinishBanner);

    m_firstFrame = MakeObject<cOwnFrame>(this);
    m_lastFrame = MakeObject<cOwnFrame>(this);
    auto welcome = MakeObject<cWizardPage>();
    welcome->SetPageFrame(m_firstFrame);
    welcome->LetBackEnabled(false);
    m_firstFrame->LetLeft(-kParked);
    m_firstFrame->LetVisible(false);
    welcome->LetPageIndex(0);
    auto finish = MakeObject<cWizardPage>();
    // FindPage matches the finish page by this number together with its UserData.
    finish->LetPageReference(65535);
    finish->SetPageFrame(m_lastFrame);
    finish->LetBackEnabled(false);
    finish->LetNextCaption("&Finish");
    finish->LetCancelEnabled(false);
    m_lastFrame->LetLeft(-kParked);
    m_lastFrame->LetVisible(false);
    finish->LetPageIndex(1);
    // From here on an entry's PageIndex equals its place in the list, and -1 marks a page that is
    // in no list. AddPage and removePage keep this up, and DisplayPage relies on it.
    m_pages = {ComPtr<_cWizardPage>(welcome), ComPtr<_cWizardPage>(finish)};
}

uWizard::~uWizard() {
    // The view was built on a reference to this wizard, so it goes before the state it shows is
    // taken apart.
    m_view.reset();
    static_cast<cOwnFrame*>(m_firstFrame.get())->Orphan();
    static_cast<cOwnFrame*>(m_lastFrame.get())->Orphan();
    // ClearPages frees the host's pages only; the loop after it frees the welcome and finish
    // records, which a host may still hold.
    ClearPages();
    for (const auto& page : m_pages) {
        record(page)->LetPageIndex(-1);
    }
}

void uWizard::SiteChanged() {
    // The old view goes before a new one is made, so two never stand side by side. A site without
    // a host widget leaves the wizard without a view.
    m_view.reset();
    if (Site() && Site()->HostWidget()) {
        m_view = std::make_unique<cWizardView>(*this, Site()->HostWidget());
        m_view->Sync();
    }
}

void uWizard::sync() {
    if (m_view) {
        m_view->Sync();
    }
}

void uWizard::FrameChanged() {
    sync();
}

void uWizard::FrameRaised(_WizardFrame* frame) {
    if (m_view) {
        // Only the two built-in frames call this, so a frame that is not the first must be the
        // last.
        m_view->Raise(frame == m_firstFrame.get() ? cWizardView::fraFirstFrame : cWizardView::fraLastFrame);
    }
}

bool uWizard::visible() const {
    // With no window to ask, the container's last Show or Hide decides.
    return m_view ? m_view->Visible() : m_shown;
}

// A frame whose parent is this control is one of its own; any other lies beside it on the host's form.
bool uWizard::ownFrame(const ComPtr<_WizardFrame>& frame) const {
    return frame && SameObject(frame->Parent(), ComPtr<_uWizard>(const_cast<uWizard*>(this)));
}

// The left position of a frame on view, in the frame's own coordinates. A built-in frame lies
// inside the wizard and rests at 0; a host's frame lies on the same form as the wizard and rests
// at the wizard's Left. With the wizard at 300, parking gives -10000 for the former and -9700 for
// the latter.
double uWizard::restingLeft(const ComPtr<_WizardFrame>& frame) {
    return ownFrame(frame) ? 0 : Left();
}

double uWizard::Left() {
    cExtender* extender = Site() ? Site()->Extender() : nullptr;
    return extender ? extender->Left : m_left;
}

void uWizard::LetLeft(double value) {
    // Stored even when an extender takes the move, so that Left has a value to give once there is
    // no extender.
    m_left = value;
    if (cExtender* extender = Site() ? Site()->Extender() : nullptr) {
        extender->Move(value, extender->Top, extender->Width, extender->Height);
    }
}

double uWizard::Top() {
    cExtender* extender = Site() ? Site()->Extender() : nullptr;
    return extender ? extender->Top : m_top;
}

void uWizard::LetTop(double value) {
    m_top = value;
    if (cExtender* extender = Site() ? Site()->Extender() : nullptr) {
        extender->Move(extender->Left, value, extender->Width, extender->Height);
    }
}

// Shows a page of this wizard, or returns false and leaves the current page as it was. Both
// parameters are references: clsPage comes back holding the page the PageChanging handler settled
// on, also when the result is false. Callers therefore pass a local copy, never an element of
// m_pages, which this would overwrite.
bool uWizard::DisplayPage(ComPtr<_cWizardPage>& clsPage, enWizDirection& Direction) {
    if (!clsPage) {
        return false;
    }
    // An event handler may let go of the last reference to the wizard; this holds it until the
    // method returns.
    const auto keep = KeepAlive();
    ComPtr<_cWizardPage> nextPage = clsPage;
    bool cancel = false;
    m_events.PageChanging.RaiseGuarded(m_currentPage, nextPage, Direction, cancel);
    clsPage = nextPage;
    // Only this wizard's own entry is shown: a free record, or one of another wizard, would bring an index
    // that means nothing here.
    cWizardPage* next = record(nextPage);
    // The order matters: the record and its range are tested before the index is used on the list.
    // A free page fails on its -1, a page of another wizard on the comparison with the entry at
    // that place.
    if (!nextPage || cancel || !next || next->PageIndex() < 0 ||
        next->PageIndex() >= static_cast<int32_t>(m_pages.size()) ||
        m_pages[static_cast<size_t>(next->PageIndex())].get() != nextPage.get()) {
        return false;
    }
    // m_currentIndex has 16 bits, so a larger index would not fit. The test stands before the
    // first change of state, so the page on view stays as it was.
    if (next->PageIndex() > 32767) {
        throw ComError(kOverflow, "uWizard.DisplayPage", "Overflow");
    }

    // The frame on view goes, also where its page is no longer the entry at the current index (a page
    // cleared while it was shown).
    try {
        // The member is emptied before the frame is touched. If the host's frame throws, the error
        // is dropped, the new page still comes up and the old frame is not tried again.
        if (const auto frame = std::exchange(m_frameOnView, nullptr)) {
            frame->LetLeft(restingLeft(frame) - kParked);
            frame->LetVisible(false);
        }
    } catch (...) {
    }

    m_currentIndex = static_cast<int16_t>(next->PageIndex());
    m_currentPage = nextPage;

    if (const auto frame = nextPage->PageFrame()) {
        frame->LetLeft(restingLeft(frame));
        frame->LetVisible(true);
        frame->ZOrder();
        m_frameOnView = frame;
    }
    // The first and last page cover the headline band's place with their own frame. With four
    // pages the band shows for indexes 1 and 2.
    m_headlineVisible = m_currentIndex != 0 && m_currentIndex != static_cast<int32_t>(m_pages.size()) - 1;

    // The order decides ties, because apply takes the default and cancel flags from the other
    // buttons: if a page marks both Back and Next as default, Next keeps it, being applied last.
    apply(m_cmdCancel, nextPage->CancelCancel(), nextPage->CancelCaption(), nextPage->CancelDefault(),
          nextPage->CancelEnabled(), nextPage->CancelVisible());
    apply(m_cmdBack, nextPage->BackCancel(), nextPage->BackCaption(), nextPage->BackDefault(),
          nextPage->BackEnabled(), nextPage->BackVisible());
    apply(m_cmdNext, nextPage->NextCancel(), nextPage->NextCaption(), nextPage->NextDefault(),
          nextPage->NextEnabled(), nextPage->NextVisible());

    m_lblCurrentHeadline = nextPage->Headline();
    m_lblCurrentSubHeadline = nextPage->SubHeadline();
    m_imgPageIcon = nextPage->PageIcon() ? nextPage->PageIcon() : m_defaultPageIcon;

    // One update after all parts are set, so the view shows the new page's texts and buttons
    // together, before the focus is moved and PageChanged is raised.
    sync();
    if (visible()) {
        const char* given = nullptr;
        // Going back offers the focus to Back alone; if Back is hidden or disabled the focus stays
        // where it was. Going forward tries Next and then Cancel, so the finish page, whose Cancel
        // is disabled, gives it to the button captioned Finish.
        if (Direction != Forward) {
            if (m_cmdBack.Enabled && m_cmdBack.Visible) {
                given = "cmdBack";
            }
        } else if (m_cmdNext.Enabled && m_cmdNext.Visible) {
            given = "cmdNext";
        } else if (m_cmdCancel.Enabled && m_cmdCancel.Visible) {
            given = "cmdCancel";
        }
        if (given) {
            m_focus = given;
            if (m_view) {
                m_view->Focus(m_focus);
            }
        }
    }

    m_events.PageChanged.RaiseGuarded(m_currentPage, Direction);
    return true;
}

// Copies one button's settings from a page. Help is never the target, yet it takes part in the
// loops, since it could hold a flag that has to be given up.
void uWizard::apply(NavButton& button, bool cancel, const std::string& caption, bool isDefault, bool enabled,
                    bool visible) {
    // A form has one default and one cancel button: setting the flag takes it from the others.
    if (cancel) {
        for (NavButton* other : {&m_cmdHelp, &m_cmdBack, &m_cmdNext, &m_cmdCancel}) {
            other->Cancel = false;
        }
    }
    button.Cancel = cancel;
    button.Caption = caption;
    if (isDefault) {
        for (NavButton* other : {&m_cmdHelp, &m_cmdBack, &m_cmdNext, &m_cmdCancel}) {
            other->Default = false;
        }
    }
    button.Default = isDefault;
    button.Enabled = enabled;
    button.Visible = visible;
}

// Puts a free page in front of the finish page. It refuses a page without a frame and one that
// already has an index, so a page stands in one list and only once. From welcome and finish at 0
// and 1, adding a page gives it index 1 and moves finish to 2.
bool uWizard::AddPage(ComPtr<_cWizardPage>& clsPage) {
    cWizardPage* page = record(clsPage);
    if (!page || !page->PageFrame() || page->PageIndex() != -1) {
        return false;
    }
    const auto frame = page->PageFrame();
    frame->LetLeft(restingLeft(frame) - kParked);
    // The top is set here and DisplayPage moves only the left. A host's frame with the wizard's
    // Top at 200 lands at 1055, just below the headline band.
    frame->LetTop((ownFrame(frame) ? 0 : Top()) + HeadlineHeight);
    frame->LetVisible(false);

    // A copy, because the next line overwrites the slot that holds the finish page.
    ComPtr<_cWizardPage> finish = m_pages.back();
    m_pages.back() = clsPage;
    page->LetPageIndex(static_cast<int32_t>(m_pages.size()) - 1);
    m_pages.push_back(finish);
    record(finish)->LetPageIndex(static_cast<int32_t>(m_pages.size()) - 1);
    return true;
}

bool uWizard::removePage(const ComPtr<_cWizardPage>& page) {
    cWizardPage* entry = record(page);
    const int32_t last = static_cast<int32_t>(m_pages.size()) - 1;
    // Index 0 and the last index are refused, so the welcome and finish pages cannot be removed
    // and front(), back() and m_pages[1] stay valid.
    if (!entry || entry->PageIndex() <= 0 || entry->PageIndex() >= last ||
        m_pages[static_cast<size_t>(entry->PageIndex())].get() != page.get()) {
        return false;
    }
    // ClearPages passes a reference to the list's own element. After the erase that reference
    // names the next page, and the list's hold on the removed one is gone; this copy keeps entry
    // alive to the end.
    const ComPtr<_cWizardPage> keep = page;
    m_pages.erase(m_pages.begin() + entry->PageIndex());
    // The removed page still carries its old index here, which is where the pages that moved down
    // begin. It is set to -1 only after the loop has started from it.
    for (size_t i = static_cast<size_t>(entry->PageIndex()); i < m_pages.size(); ++i) {
        record(m_pages[i])->LetPageIndex(static_cast<int32_t>(i));
    }
    entry->LetPageIndex(-1);
    return true;
}

void uWizard::ClearPages() {
    // Runs from the back, so each removal renumbers only the finish page and the indexes still to
    // come stay right. From four pages it removes 2, then 1, and finish ends at 1.
    for (int32_t i = static_cast<int32_t>(m_pages.size()) - 2; i >= 1; --i) {
        removePage(m_pages[static_cast<size_t>(i)]);
    }
    // The page shown last keeps its place in m_currentPage and m_frameOnView; the next DisplayPage
    // that goes through parks its frame.
    m_currentIndex = 0;
}

// Both the number and the text must match. With duplicates the earliest page wins, and null means
// none was found.
ComPtr<_cWizardPage> uWizard::FindPage(int32_t PageReference, std::string& UserData) {
    for (const auto& page : m_pages) {
        if (page->PageReference() == PageReference && page->UserData() == UserData) {
            return page;
        }
    }
    return nullptr;
}

// Sizes the wizard to the largest host frame in each direction, then shows the first page. Frames
// of 6000 by 3000 and 7000 by 2500 give a page area of 7000 by 3000, and with the two bands an
// outer height of 855 + 3000 + 570 = 4425.
void uWizard::StartWizard() {
    const auto keep = KeepAlive();
    double width = 0;
    double height = 0;
    for (size_t i = 1; i + 1 < m_pages.size(); ++i) {
        // A page whose frame the host cleared after adding it has nothing to size to; it shows an empty area.
        if (const auto frame = m_pages[i]->PageFrame()) {
            width = std::max(width, frame->Width());
            height = std::max(height, frame->Height());
        }
    }
    // Without a host page to size to, the page area keeps the size the built-in pages were laid out for.
    if (width <= 0) {
        width = kBuiltInWidth;
    }
    if (height <= 0) {
        height = kBuiltInHeight - HeadlineHeight;
    }
    // No border: the outer size is the inner size.
    Layout(width, HeadlineHeight + height + NavHeight);
    // Layout has stored the exact twips by now, so a Resize that reports the same pixels leaves
    // them alone.
    SetSizeTwips(m_width, m_height);

    enWizDirection forward = Forward;
    if (!m_skipIntroRegKey.empty()) {
        m_skipIntroVisible = true;
        sync();
        const int32_t stored = RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, m_skipIntroRegKey, "SkipIntro", 0);
        // The value must be one of the three check box states. Anything else ends the start with
        // an error before a page is shown, with the box already visible.
        if (stored < 0 || stored > 2) {
            throw ComError(kInvalidPropertyValue, "uWizard.StartWizard", "Invalid property value");
        }
        m_skipIntroValue = stored;
        sync();
        // Only a checked box skips the welcome page; 0 and 2 show it. Entry 1 is the first host
        // page, or the finish page if none was added.
        if (stored == 1) {
            ComPtr<_cWizardPage> first = m_pages[1];
            DisplayPage(first, forward);
            return;
        }
    } else {
        m_skipIntroVisible = false;
        sync();
    }
    // With the box unchecked the welcome page shows again, as without a key.
    ComPtr<_cWizardPage> welcome = m_pages[0];
    DisplayPage(welcome, forward);
}

void uWizard::MoveBackPage() {
    const auto keep = KeepAlive();
    if (m_currentIndex > 0 && static_cast<size_t>(m_currentIndex) < m_pages.size()) {
        // A local copy, since DisplayPage writes the page chosen by the handler back into its
        // argument.
        ComPtr<_cWizardPage> previous = m_pages[static_cast<size_t>(m_currentIndex) - 1];
        enWizDirection backward = Backward;
        DisplayPage(previous, backward);
    }
}

void uWizard::MoveNextPage() {
    const auto keep = KeepAlive();
    const int32_t last = static_cast<int32_t>(m_pages.size()) - 1;
    // On the finish page there is nothing to move to: Finished is raised with false, where
    // ClickCancel raises it with true. The page stays on view, and what follows is up to the host.
    if (m_currentIndex == last) {
        bool cancelledEarly = false;
        m_events.Finished.RaiseGuarded(cancelledEarly);
    } else if (m_currentIndex < last) {
        ComPtr<_cWizardPage> next = m_pages[static_cast<size_t>(m_currentIndex) + 1];
        enWizDirection forward = Forward;
        DisplayPage(next, forward);
    }
}

void uWizard::ClickBack() {
    if (Enabled()) {
        MoveBackPage();
    }
}

void uWizard::ClickNext() {
    if (Enabled()) {
        MoveNextPage();
    }
}

void uWizard::ClickCancel() {
    if (!Enabled()) {
        return;
    }
    const auto keep = KeepAlive();
    bool cancelledEarly = true;
    m_events.Finished.RaiseGuarded(cancelledEarly);
}

void uWizard::ClickHelp() {
    if (!Enabled()) {
        return;
    }
    const auto keep = KeepAlive();
    m_events.HelpClicked.RaiseGuarded();
}

// Tells the buttons apart by address, so it must be given the members themselves and not copies.
// Unlike the Click methods it also tests the button's own state, as there may be no widget to hold
// back a press on a hidden or disabled button.
void uWizard::press(const NavButton& button) {
    if (!button.Visible || !button.Enabled || !Enabled()) {
        return;
    }
    if (&button == &m_cmdBack) {
        MoveBackPage();
    } else if (&button == &m_cmdNext) {
        MoveNextPage();
    } else if (&button == &m_cmdCancel) {
        ClickCancel();
    } else {
        ClickHelp();
    }
}

void uWizard::PressReturn() {
    for (const NavButton* button : {&m_cmdHelp, &m_cmdBack, &m_cmdNext, &m_cmdCancel}) {
        // The search ends at the first default button even if press then refuses it: a disabled
        // default button makes Return do nothing and passes it to no other.
        if (button->Default) {
            press(*button);
            return;
        }
    }
}

void uWizard::PressEscape() {
    for (const NavButton* button : {&m_cmdHelp, &m_cmdBack, &m_cmdNext, &m_cmdCancel}) {
        if (button->Cancel) {
            press(*button);
            return;
        }
    }
}

std::string uWizard::WelcomeHeadline() {
    return m_pages.front()->Headline();
}
void uWizard::LetWelcomeHeadline(const std::string& value) {
    // The text lives in two places: the page record, which the getter reads, and the frame's label
    // text, which the view shows. Both are set before sync. The other three headline setters work
    // the same way.
    m_pages.front()->LetHeadline(value);
    m_frameTexts.lblCapIntroduction = value;
    sync();
    PropertyChanged("WelcomeHeadline");
}
std::string uWizard::WelcomeSubHeadline() {
    return m_pages.front()->SubHeadline();
}
void uWizard::LetWelcomeSubHeadline(const std::string& value) {
    m_pages.front()->LetSubHeadline(value);
    m_frameTexts.lblIntroduction = value;
    sync();
    PropertyChanged("WelcomeSubHeadline");
}
std::string uWizard::FinishHeadline() {
    return m_pages.back()->Headline();
}
void uWizard::LetFinishHeadline(const std::string& value) {
    m_pages.back()->LetHeadline(value);
    m_frameTexts.lblFinishedCap = value;
    sync();
    PropertyChanged("FinishHeadline");
}
std::string uWizard::FinishSubHeadline() {
    return m_pages.back()->SubHeadline();
}
void uWizard::LetFinishSubHeadline(const std::string& value) {
    m_pages.back()->LetSubHeadline(value);
    m_frameTexts.lblFinishedDesc = value;
    sync();
    PropertyChanged("FinishSubHeadline");
}

// Lasts across page changes, because DisplayPage applies no page setting to Help's visibility.
void uWizard::LetHelpVisible(bool value) {
    m_cmdHelp.Visible = value;
    sync();
}
// Holds until the next page is shown: DisplayPage then sets the button from that page's own
// settings. The same goes for Next and Back below.
void uWizard::LetCancelEnabled(bool value) {
    m_cmdCancel.Enabled = value;
    sync();
}
void uWizard::LetNextEnabled(bool value) {
    m_cmdNext.Enabled = value;
    sync();
}
void uWizard::LetBackEnabled(bool value) {
    m_cmdBack.Enabled = value;
    sync();
}
void uWizard::SetStartSideBanner(const ComPtr<_StdPicture>& value) {
    m_startSideBanner = value;
    sync();
}
void uWizard::SetFinishSideBanner(const ComPtr<_StdPicture>& value) {
    m_finishSideBanner = value;
    sync();
}

namespace {

// A design picture's bytes give the design picture itself; none gives none.
ComPtr<_StdPicture> pictureOf(const PropertyBytes& bytes, WizardPicture design) {
    if (bytes.empty()) {
        return nullptr;
    }
    return bytes == WizardDesignBytes(design) ? WizardDesignPicture(design) : cStdPicture::Load(bytes);
}

} // namespace

// The headlines and the help button are loaded through their properties. The pictures are written and read
// against one fixed default each, the design picture, so that a custom picture survives a save and load and
// a cleared one stays cleared.
const cPropertyTable<uWizard>& uWizard::Properties() {
    using W = uWizard;
    using P = cPropertyTable<W>;
    // Builds the table entry for one picture, comparing and storing it as bytes. The inner
    // functions capture by value because they live on in the static table after this helper has
    // returned.
    auto designPicture = [](const char* key, auto get, auto set, WizardPicture design) {
        return P::Access(
                   key, [get](W& wizard) { return cStdPicture::Save(std::invoke(get, wizard)); },
                   [design](const W&) { return WizardDesignBytes(design); })
            .Store([set, design](W& wizard, const PropertyBytes& bytes) {
                std::invoke(set, wizard, pictureOf(bytes, design));
            })
            .NoNew();
    };
    static const P table{
        P::Access("WelcomeHeadline", &W::WelcomeHeadline, "Introduction").Let(&W::LetWelcomeHeadline),
        P::Access("WelcomeSubHeadline", &W::WelcomeSubHeadline, "")
            .Let(&W::LetWelcomeSubHeadline)
            .New("An Introduction to Korrin Wizarding"),
        P::Access("FinishHeadline", &W::FinishHeadline, "Finished").Let(&W::LetFinishHeadline),
        P::Access("FinishSubHeadline", &W::FinishSubHeadline, "You have completed the Korrin Wizard")
            .Let(&W::LetFinishSubHeadline),
        // A new wizard's default icon is the one on view (InitProperties).
        designPicture("BannerIcon", &W::DefaultPageIcon, &W::SetDefaultPageIcon, WizardPicture::PageIcon),
        designPicture("StartSideBanner", &W::StartSideBanner, &W::SetStartSideBanner,
                      WizardPicture::StartBanner),
        designPicture("FinishSideBanner", &W::FinishSideBanner, &W::SetFinishSideBanner,
                      WizardPicture::FinishBanner),
        P::Access("HelpVisible", &W::HelpVisible, false).Let(&W::LetHelpVisible),
    };
    return table;
}

void uWizard::InitProperties() {
    Properties().Init(*this);
    // Must come before DisplayPage, which replaces m_imgPageIcon with the page's icon where it has
    // one.
    m_defaultPageIcon = m_imgPageIcon;
    ComPtr<_cWizardPage> welcome = m_pages.front();
    enWizDirection forward = Forward;
    DisplayPage(welcome, forward);
}

void uWizard::ReadProperties(const cPropertyBag& bag) {
    // Loaded first, because setting the default icon does not change the one on view; DisplayPage
    // then picks it up for a welcome page without an icon of its own.
    Properties().Read(*this, bag);
    ComPtr<_cWizardPage> welcome = m_pages.front();
    enWizDirection forward = Forward;
    DisplayPage(welcome, forward);
}

void uWizard::ClickSkipIntro(int32_t state) {
    if (!Enabled()) {
        return;
    }
    // Kept for this run even without a registry key. With a key, the next StartWizard reads the
    // stored state back and skips the welcome page if it is 1.
    m_skipIntroValue = state;
    if (!m_skipIntroRegKey.empty()) {
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, m_skipIntroRegKey, "SkipIntro", state, 0);
    }
}

void uWizard::Resize() {
    // The container sizes in pixels; keep the twips it was given while they round to the same pixels.
    if (static_cast<int32_t>(m_width / kTwipsPerPixel + 0.5) != ScaleWidth() ||
        static_cast<int32_t>(m_height / kTwipsPerPixel + 0.5) != ScaleHeight()) {
        Layout(ScaleWidth() * kTwipsPerPixel, ScaleHeight() * kTwipsPerPixel);
    }
}

void uWizard::Layout(double width, double height) {
    m_width = width;
    m_height = height;
    Places& p = m_places;
    // The bands follow the width by their alignment: the headline band at the top, the navigation band at
    // the bottom.
    p.picHeadline = {0, 0, width, HeadlineHeight};
    p.picNav = {0, std::max(0.0, height - NavHeight), width, NavHeight};
    p.lineBottomX2 = width;

    // Placed from the right edge inwards, so Cancel must come first and Back last. At a width of
    // 7155 Cancel stands at 5852, Next at 4544 and Back at 3344, touching Next without a gap.
    m_cmdCancel.Left = width - m_cmdCancel.Width - 108;
    m_cmdNext.Left = m_cmdCancel.Left - m_cmdNext.Width - 108;
    m_cmdBack.Left = m_cmdNext.Left - m_cmdBack.Width;
    m_cmdHelp.Left = 108;
    p.lineTopX2 = width;
    // The gap to the right edge equals the icon's distance from the top: 7155 - 675 - 90 = 6390.
    // The label widths below depend on it.
    p.imgPageIcon.Left = width - p.imgPageIcon.Width - p.imgPageIcon.Top;
    // Below the bands' own sizes the labels keep no negative width.
    p.lblCurrentHeadline.Width = std::max(0.0, p.imgPageIcon.Left - p.lblCurrentHeadline.Left - 60);
    p.lblCurrentSubHeadline.Width = std::max(0.0, p.imgPageIcon.Left - p.lblCurrentSubHeadline.Left - 60);

    // The built-in frames reach from the wizard's top edge to the navigation band. At a height of
    // 5025 that is 4455, which puts the skip box at 4080. It cannot be negative, since the band's
    // top is held at 0 or more.
    const double pageHeight = p.picNav.Top;
    p.imgStart.Height = pageHeight;
    p.chkSkipIntro.Top = pageHeight - 375;
    p.lblCapIntroduction.Width = std::max(0.0, width - p.lblCapIntroduction.Left - 120);
    p.lblIntroduction.Width = std::max(0.0, width - p.lblIntroduction.Left - 120);
    p.imgFinish.Height = pageHeight;
    p.lblFinishedCap.Width = std::max(0.0, width - p.lblFinishedCap.Left - 120);
    p.lblFinishedDesc.Width = std::max(0.0, width - p.lblFinishedDesc.Left - 120);
    static_cast<cOwnFrame*>(m_firstFrame.get())->Resize(width, pageHeight);
    static_cast<cOwnFrame*>(m_lastFrame.get())->Resize(width, pageHeight);
    sync();
}

} // namespace krWidgets3
