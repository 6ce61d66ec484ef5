#pragma once

#include "platform/com/ComPtr.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* ProfilesProgId = "krWidgets3.cProfiles";

// Configuration profiles: which one a host uses, their manager, their count, the multiple-profile switch and
// a profile's description. ParentForm is accepted and not used; the dialogs are shown without an owner.
class _cProfiles : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cProfiles";

    // "Profile1" for a new object; an empty name is stored as "Profile1".
    virtual std::string ProfileName() = 0;
    virtual void LetProfileName(const std::string& name) = 0;
    // "Profile1" while the switch is off; otherwise the chosen name, "" when the user cancelled.
    virtual std::string GetProfileName(const std::string& DataLocationRegKey = "",
                                       const ComPtr<IUnknown>& ParentForm = {}) = 0;
    virtual void ManageProfiles(const std::string& DataLocationRegKey = "",
                                const ComPtr<IUnknown>& ParentForm = {}) = 0;
    virtual int16_t NumberProfiles() = 0;
    virtual bool MultipleProfilesEnabled() = 0;
    virtual void LetMultipleProfilesEnabled(bool enabled) = 0;
    // The stored description without outer spaces; the name itself when none is stored.
    virtual std::string GetProfileDescription(const std::string& ProfileName) = 0;

protected:
    ~_cProfiles() = default;
};

} // namespace krWidgets3
