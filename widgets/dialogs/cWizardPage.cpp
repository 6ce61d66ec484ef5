/*
 * Duplicates a wizard page record field by field. The texts and flags become independent, while
 * the page frame and icon pointers are copied as pointers, so both records refer to the same
 * objects.
 */
#include "widgets/dialogs/cWizardPage.h"

namespace krWidgets3 {

// m_pageIndex is left out on purpose of its meaning: the copy keeps -1 and belongs to no page list
// yet. A field added to the record needs a line here too.
ComPtr<_cWizardPage> cWizardPage::Copy() {
    auto copy = MakeObject<cWizardPage>();
    copy->m_pageFrame = m_pageFrame;
    copy->m_pageIcon = m_pageIcon;
    copy->m_pageReference = m_pageReference;
    copy->m_userData = m_userData;
    copy->m_backVisible = m_backVisible;
    copy->m_backEnabled = m_backEnabled;
    copy->m_backCaption = m_backCaption;
    copy->m_backDefault = m_backDefault;
    copy->m_backCancel = m_backCancel;
    copy->m_nextVisible = m_nextVisible;
    copy->m_nextEnabled = m_nextEnabled;
    copy->m_nextCaption = m_nextCaption;
    copy->m_nextDefault = m_nextDefault;
    copy->m_nextCancel = m_nextCancel;
    copy->m_cancelVisible = m_cancelVisible;
    copy->m_cancelEnabled = m_cancelEnabled;
    copy->m_cancelCaption = m_cancelCaption;
    copy->m_cancelDefault = m_cancelDefault;
    copy->m_cancelCancel = m_cancelCancel;
    copy->m_headline = m_headline;
    copy->m_subHeadline = m_subHeadline;
    return ComPtr<_cWizardPage>(copy.get());
}

} // namespace krWidgets3
