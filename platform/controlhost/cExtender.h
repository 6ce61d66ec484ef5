#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The properties that the container adds to each control it holds. Positions and sizes are in the
// container's scale units (twips unless the container says otherwise).
class cExtender {
public:
    virtual ~cExtender() = default;

    std::string Name;
    // Empty for a control that is not part of a control array: reading its index fails.
    std::optional<int16_t> Index;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool Visible = true;
    bool Enabled = true;
    bool Default = false;
    bool Cancel = false;
    std::string Tag;

    virtual void Move(double left, double top, double width, double height);
    virtual void SetFocus() {}
};
