#pragma once

#include <QFont>
#include <QString>

#include <gtest/gtest.h>

// Sets font to the family at the size in points; a failure naming the family when the system lacks it and
// Qt would measure a stand-in. Tests that measure texts in the fonts the system ships need those very fonts
// (tools/install-packages.sh installs them).
::testing::AssertionResult ShippedFont(const QString& family, double points, QFont& font);
