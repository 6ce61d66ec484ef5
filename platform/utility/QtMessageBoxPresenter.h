#pragma once

#include "platform/utility/MessageBoxes.h"

// Shows message boxes as Qt dialogs; install it only where there is a display.
class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    int32_t present(const std::string& prompt, int32_t style, const std::string& title) override;
    // True when the running Qt platform can show windows to a person.
    static bool displayAvailable();
};
