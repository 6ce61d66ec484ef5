#pragma once

#include <functional>
#include <string>
#include <vector>

// The configuration profiles in the registry store (HKEY_LOCAL_MACHINE) and the rules that the profiles
// object, the chooser and the manager share: the multiple-profile switch, the list, the first profile, the
// displayed description and the icon of a profile's data location.
namespace ProfileRegistry {

inline const std::string kProfilesKey = "SOFTWARE\\Korrin\\Profiles";
inline const std::string kFirstProfile = "Profile1";

// The per-profile trees that deleting a profile removes, in order: the profile key itself, the audio
// store's settings and the playout profile.
inline const std::vector<std::string> kProfileTrees = {"SOFTWARE\\Korrin\\Profiles\\",
                                                       "SOFTWARE\\Korrin\\Clipdeck\\Profiles\\",
                                                       "SOFTWARE\\Korrin\\Tavona v3\\Profiles\\"};

bool MultipleProfilesEnabled();
void SetMultipleProfilesEnabled(bool enabled);

// The key of a profile; throws ComError ceInvalidCall for a name that would not address exactly one key
// below the profiles key (empty, "\" or control characters).
std::string ProfileKey(const std::string& name);
// The profiles key's sub-key names in order of creation, without names that no profile key can have.
std::vector<std::string> Names();
// Names(); when there are none, first writes "Standard Profile" as the description of "Profile1".
std::vector<std::string> NamesCreatingFirst();

// The stored description with leading and trailing spaces removed; the fallback when nothing is left or the
// name can address no profile key.
std::string Description(const std::string& name, const std::string& fallback);
// The description the dialogs show: the name followed by " Profile" when none is stored.
std::string DisplayedDescription(const std::string& name);

// The first non-blank of the data-location values below root\name; "AudioLocation1" only when asked for.
std::string DataLocation(const std::string& root, const std::string& name, bool withAudioLocation);
// "network", "server", "networkdrive" or "localdrive" for a data location.
std::string IconKey(const std::string& location);

// Whether the drive named by the first two characters of a location ("X:") is a remote drive. There are no
// drive letters here, so the probe installed at start finds none; tests install their own.
using RemoteDriveProbe = std::function<bool(const std::string& drive)>;
void SetRemoteDriveProbe(RemoteDriveProbe probe);

std::string TrimSpaces(const std::string& text);

} // namespace ProfileRegistry
