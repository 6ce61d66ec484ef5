#pragma once

#include <QCoreApplication>

// Lets the event loop run while a long piece of work waits, as the channels do between their steps.

// The events waiting now, once.
inline void pumpOnce() {
    QCoreApplication::processEvents();
}

// The events that come for up to the given time, or until none waits.
inline void pumpFor(int maxMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
}
