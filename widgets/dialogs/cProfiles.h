/*
 * Declares the object through which callers read, choose and manage profiles. It remembers one
 * profile name per object, while the multiple-profile switch lives in the registry store and is
 * therefore shared by all objects using that store.
 */
#pragma once

#include "platform/com/ComObject.h"
#include "widgets/interfaces/_cProfiles.h"

namespace krWidgets3 {

// The creatable profiles object ("krWidgets3.cProfiles").
class cProfiles : public ComObject<_cProfiles> {
public:
    std::string ProfileName() override;
    void LetProfileName(const std::string& name) override;
    std::string GetProfileName(const std::string& DataLocationRegKey,
                               const ComPtr<IUnknown>& ParentForm) override;
    void ManageProfiles(const std::string& DataLocationRegKey, const ComPtr<IUnknown>& ParentForm) override;
    int16_t NumberProfiles() override;
    bool MultipleProfilesEnabled() override;
    void LetMultipleProfilesEnabled(bool enabled) override;
    std::string GetProfileDescription(const std::string& ProfileName) override;

private:
    // Same text as ProfileRegistry::kFirstProfile, which LetProfileName() puts here for an empty
    // name; keep the two equal.
    std::string m_profileName = "Profile1";
};

} // namespace krWidgets3
