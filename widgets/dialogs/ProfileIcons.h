#pragma once

#include <QIcon>
#include <QImage>

#include <string>

// The pictures of the profile icon keys ("network", "server", "networkdrive", "localdrive"), drawn here on
// the mask colour &HC0C0C0; any other key gives the local drive's picture.
namespace ProfileIcons {

inline constexpr int32_t kMaskColour = 0xC0C0C0;

// size 32 for the chooser's tiles, 16 for the manager's rows.
QImage Picture(const std::string& key, int size);
// The picture with its mask colour transparent.
QIcon Icon(const std::string& key, int size);
// The manager's buttons: "add", "rename", "delete".
QIcon ButtonIcon(const std::string& name);

} // namespace ProfileIcons
