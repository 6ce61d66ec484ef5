#pragma once

#include <cstdint>
#include <string>

class QIcon;
class QWidget;

// Asks for one line of text in the library's input box. Returns 0 when the user confirmed (Answer holds the
// text, possibly empty) and -1 when the user cancelled (Answer is empty). MaxLength limits typing only (0:
// no limit); a longer Default is shown whole. The first character of PasswordChar masks the text. BackColour
// is an OLE colour. Without Icon the box takes the owner's icon, without an owner it keeps its own.
int32_t GoodInputBox(const std::string& Prompt, const std::string& Title, const std::string& Default,
                     int32_t MaxLength, std::string& Answer, QWidget* OwnerForm = nullptr,
                     const std::string& PasswordChar = "", bool Modal = true, int32_t BackColour = 0x8000000F,
                     const QIcon* Icon = nullptr);
