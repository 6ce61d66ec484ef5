#pragma once

#include "platform/utility/cSystemInfoUtility.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QLabel;

// The window shown while the program starts: version, company, platform, the step in progress and a row of
// status icons with captions. Positions and sizes are twips, 15 to the pixel.
class frmSplash : public QWidget {
public:
    frmSplash();
    ~frmSplash() override;

    // Sets the caption of lblCurrentAction and lets the new text paint.
    void setCurrentAction(const std::string& text);
    std::string currentAction() const;

    int16_t NumberIcons() const { return m_numberIcons; }
    void NumberIcons(int16_t n);
    void SetIconInfo(int16_t IconIndex, const std::string& IconReference, const std::string& IconDescription);
    int32_t LastIconChangedIndex() const { return m_lastIconChangedIndex; }
    void LastIconChangedIndex(int32_t index) { m_lastIconChangedIndex = index; }

    // The platform caption for a version record; designText when the record names no version we know.
    static std::string platformCaption(const tyVersionInfo& info, const std::string& designText);

    // For tests: an element's place and state (twips) and the key of its picture ("" when it has none).
    struct IconView {
        int32_t iconLeft, iconTop, labelLeft, labelTop, labelWidth;
        bool visible;
        std::string picture;
        std::string caption;
    };
    IconView iconView(int16_t index) const;
    // The text a label shows (shrunk or cut to fit its box).
    std::string labelText(const char* name) const;

    // The smallest font a label shrinks to before its text is cut with "...".
    static constexpr double kMinimumPoints = 6.0;

protected:
    void closeEvent(class QCloseEvent* event) override;

private:
    struct Icon {
        QLabel* picture;
        QLabel* caption;
        std::string key;
        QString text;
        int32_t iconLeft = 0, iconTop = 0, labelLeft = 0, labelTop = 0, labelWidth = 0;
    };
    void ensureIcon(size_t index);
    QLabel* label(const std::string& text, int32_t left, int32_t top, int32_t width, int32_t height);
    // Shows text in the label's box in its design font, or the largest smaller one (down to kMinimumPoints)
    // that takes the whole text; what still does not fit is cut and ends in "...".
    static void fitText(QLabel* label, const QString& text, double designPoints);

    QLabel* lblCompany;
    QLabel* lblPlatform;
    QLabel* lblPlatformSP;
    QLabel* lblCurrentAction;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    std::map<std::string, QPixmap> imgIconList;
    std::string m_currentAction;
    // Element 0 unused; elements from 1 as the design numbers them.
    std::vector<Icon> m_icons;
    int16_t m_numberIcons = 0;
    int32_t m_lastIconChangedIndex = 0;
};
