#include "QtTestApp.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

void ensureQtApp(bool withGui) {
    if (QCoreApplication::instance()) {
        return;
    }
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (withGui) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    } else {
        new QCoreApplication(argc, argv);
    }
}
