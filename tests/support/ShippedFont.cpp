/*
 * Sets the font, then asks QFontInfo which family Qt really uses, since QFont::family() keeps the
 * requested name even when another font is substituted.
 */
#include "tests/support/ShippedFont.h"

#include <QFontInfo>

::testing::AssertionResult ShippedFont(const QString& family, double points, QFont& font) {
    font = QFont(family);
    font.setPointSizeF(points);
    const QString resolved = QFontInfo(font).family();
    if (resolved != family) {
        return ::testing::AssertionFailure()
               << family.toStdString() << " is not installed (" << resolved.toStdString()
               << " stands in); tools/install-packages.sh installs it";
    }
    return ::testing::AssertionSuccess();
}
