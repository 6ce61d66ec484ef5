#include "cHeadlessSite.h"

cHeadlessSite::cHeadlessSite(cTimerService* timers, TextEngine* text)
    : m_timers(timers ? timers : &m_manualTimers), m_text(text ? text : &m_fakeText) {}
