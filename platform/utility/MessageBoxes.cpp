/*
 * Routes message boxes to an installed presenter, or answers them without a display. The presenter
 * and sink are shared by all threads under one mutex.
 */
#include "platform/utility/MessageBoxes.h"

#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
std::shared_ptr<MessageBoxPresenter> g_presenter;
std::function<void(const std::string&, int32_t)> g_sink;

std::vector<int32_t> buttonsOf(int32_t style) {
    using namespace MsgBoxResult;
    // The low three bits choose the button set; values without a case get OK alone.
    switch (style & 7) {
    case MsgBoxStyle::vbOKCancel: return {vbOK, vbCancel};
    case MsgBoxStyle::vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case MsgBoxStyle::vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case MsgBoxStyle::vbYesNo: return {vbYes, vbNo};
    case MsgBoxStyle::vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

} // namespace

// Yes/No with vbDefaultButton2 picks index 1, vbNo. With vbDefaultButton3 index 2 is past the end,
// so the first button, vbYes, answers.
int32_t defaultAnswer(int32_t style) {
    const auto buttons = buttonsOf(style);
    size_t index = 0;
    if (style & MsgBoxStyle::vbDefaultButton3) {
        index = 2;
    } else if (style & MsgBoxStyle::vbDefaultButton2) {
        index = 1;
    }
    return buttons[index < buttons.size() ? index : 0];
}

int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    std::shared_ptr<MessageBoxPresenter> presenter;
    std::function<void(const std::string&, int32_t)> sink;
    {
        // Copied under the lock but called after it is released: a box may stay open long, and a
        // callback that used these setters would otherwise deadlock. The copy also keeps a
        // presenter alive if it is replaced meanwhile.
        std::lock_guard lock(g_mutex);
        presenter = g_presenter;
        sink = g_sink;
    }
    if (presenter) {
        return presenter->present(prompt, style, title);
    }
    if (sink) {
        sink(prompt, style);
    }
    return defaultAnswer(style);
}

void setMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter) {
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

bool hasMessageBoxPresenter() {
    std::lock_guard lock(g_mutex);
    return g_presenter != nullptr;
}

void setHeadlessMessageSink(std::function<void(const std::string&, int32_t)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}
