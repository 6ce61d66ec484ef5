#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Every message box of the programs goes through MsgBox. A presenter shows it (a Qt dialog when there is a
// display); with none installed the box is headless: its text goes to the sink and the default button answers.
namespace MsgBoxStyle {
enum : int32_t {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
}

namespace MsgBoxResult {
enum : int32_t { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };
}

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int32_t present(const std::string& prompt, int32_t style, const std::string& title) = 0;
};

int32_t MsgBox(const std::string& prompt, int32_t style = MsgBoxStyle::vbOKOnly, const std::string& title = "");

// The buttons of a style, in order, and the one a headless box answers with.
int32_t defaultAnswer(int32_t style);

// nullptr makes message boxes headless.
void setMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter);
bool hasMessageBoxPresenter();
void setHeadlessMessageSink(std::function<void(const std::string& prompt, int32_t style)> sink);
