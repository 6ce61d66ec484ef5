/*
 * Implements the profiles object on top of the shared registry rules and the two profile dialogs.
 * The object itself holds just the current profile name; the switch, the list and the descriptions
 * are read from the store at each call. Members that show a dialog first check that Qt can show
 * one, then pass on the caller's registry key and run the dialog modally or through its own call.
 */
#include "widgets/dialogs/cProfiles.h"

#include "platform/com/ComError.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/QtMessageBoxPresenter.h"
#include "widgets/dialogs/ProfileRegistry.h"
#include "widgets/dialogs/frmProfileManagement.h"
#include "widgets/dialogs/frmProfiles.h"

#include <QApplication>
#include <QCursor>

#include <memory>

namespace krWidgets3 {

namespace {

// The dialogs need the host's application object; without one Qt would end the process.
void needDialogs(const char* member) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw ComError(ceInvalidCall, std::string("cProfiles.") + member,
                       "Invalid procedure call or argument");
    }
    // A presenter that the host has already set is left in place.
    if (!hasMessageBoxPresenter() && QtMessageBoxPresenter::displayAvailable()) {
        setMessageBoxPresenter(std::make_shared<QtMessageBoxPresenter>());
    }
}

} // namespace

std::string cProfiles::ProfileName() {
    return m_profileName;
}

void cProfiles::LetProfileName(const std::string& name) {
    // An empty name selects the first profile; whether the profile exists in the store is not
    // checked.
    m_profileName = name.empty() ? ProfileRegistry::kFirstProfile : name;
}

std::string cProfiles::GetProfileName(const std::string& DataLocationRegKey, const ComPtr<IUnknown>&) {
    // With the switch off there is nothing to choose: no dialog appears, and the answer is the
    // first profile whatever m_profileName holds.
    if (!ProfileRegistry::MultipleProfilesEnabled()) {
        return ProfileRegistry::kFirstProfile;
    }
    needDialogs("GetProfileName");
    const bool hadCursor = QApplication::overrideCursor() != nullptr;
    // Copied by value, because the pointer refers to Qt's own override cursor, which may change
    // while the chooser is up.
    const QCursor cursor = hadCursor ? *QApplication::overrideCursor() : QCursor();
    std::string result;
    {
        auto chooser = std::make_unique<frmProfiles>();
        // An empty key leaves the dialog's own default in force.
        if (!DataLocationRegKey.empty()) {
            chooser->DataLocationRegKey = DataLocationRegKey;
        }
        // The current name is handed to the chooser, and its answer is returned without being
        // stored here; LetProfileName() does that.
        result = chooser->GetProfileName(m_profileName);
        QApplication::processEvents();
    }
    if (hadCursor) {
        // Replaces the top override cursor instead of pushing another one, so the caller's restore
        // calls still balance.
        QApplication::changeOverrideCursor(cursor);
    }
    return result;
}

void cProfiles::ManageProfiles(const std::string& DataLocationRegKey, const ComPtr<IUnknown>&) {
    needDialogs("ManageProfiles");
    auto manager = std::make_unique<frmProfileManagement>();
    if (!DataLocationRegKey.empty()) {
        manager->DataLocationRegKey = DataLocationRegKey;
    }
    manager->UpdateDisplay();
    manager->setWindowModality(Qt::ApplicationModal);
    manager->exec();
}

int16_t cProfiles::NumberProfiles() {
    if (!ProfileRegistry::MultipleProfilesEnabled()) {
        return 1;
    }
    // The profiles the chooser and the manager list: a sub-key they leave out is no profile to count.
    const auto count = ProfileRegistry::Names().size();
    // Reports one profile without creating it, unlike NamesCreatingFirst().
    if (count == 0) {
        return 1;
    }
    // Capped because the count is 16 bits wide: 40000 would otherwise come out as -25536.
    return static_cast<int16_t>(std::min<size_t>(count, 32767));
}

bool cProfiles::MultipleProfilesEnabled() {
    return ProfileRegistry::MultipleProfilesEnabled();
}

void cProfiles::LetMultipleProfilesEnabled(bool enabled) {
    ProfileRegistry::SetMultipleProfilesEnabled(enabled);
}

std::string cProfiles::GetProfileDescription(const std::string& ProfileName) {
    // Falls back to the bare name, where the dialogs would show "Profile2 Profile".
    return ProfileRegistry::Description(ProfileName, ProfileName);
}

} // namespace krWidgets3
