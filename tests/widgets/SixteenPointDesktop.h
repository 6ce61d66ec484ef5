#pragma once

#include "tests/support/LargeFontDesktop.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QLocale>

// Every test's application runs on an X server of its own, at a 16-point desktop font; month names are
// English. Without an X server the tests skip.
class SixteenPointDesktop : public ::testing::Test {
protected:
    // The fixtures' windows need the application before the tests begin: without an X server an offscreen
    // one.
    static void SetUpTestSuite() {
        if (!LargeFontDesktop(16)) {
            ensureQtApp(true);
        }
    }
    void SetUp() override {
        if (!LargeFontDesktop(16)) {
            GTEST_SKIP() << "no Xvfb display";
        }
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
};
