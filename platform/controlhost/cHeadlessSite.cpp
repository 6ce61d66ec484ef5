#include "cHeadlessSite.h"

#include "MessageBoxes.h"

cHeadlessSite::cHeadlessSite(cTimerService* timers, TextEngine* text)
    : m_timers(timers ? timers : &m_manualTimers), m_text(text ? text : &m_fakeText) {}

int32_t cHeadlessSite::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    Messages.push_back({prompt, style, title});
    return defaultAnswer(style);
}
