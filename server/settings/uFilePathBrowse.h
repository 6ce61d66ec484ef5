#pragma once

#include "platform/utility/Twips.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;

// Edits one path: a caption, the path's text box and a browse button that opens a file-open, file-save or
// folder dialog. Sizes and positions are worked out in twips (15 to a pixel) as the forms are laid out.
class uFilePathBrowse : public QWidget {
    Q_OBJECT
public:
    // The forms that hold a path box lay out in whole numbers: twips to the nearest pixel.
    static constexpr int32_t kTwipsPerPixel = static_cast<int32_t>(::kTwipsPerPixel);
    static constexpr int Pixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

    explicit uFilePathBrowse(QWidget* parent = nullptr);

    // 1 = caption above the path, anything else = caption to the left.
    int32_t Orientation() const { return m_orientation; }
    void Orientation(int32_t value);
    // 0 = file to open, 1 = file to save, 2 = folder; other values make the button do nothing.
    int32_t BrowserType() const { return m_browserType; }
    void BrowserType(int32_t value);
    std::string Caption() const;
    void Caption(const std::string& value);
    std::string FilePath() const;
    void FilePath(const std::string& value);
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void Enabled(bool value);
    // OLE colours (&HBBGGRR, system colours with the high bit set).
    int32_t BackColour() const { return m_backColour; }
    void BackColour(int32_t value);
    int32_t ForeColour() const { return m_foreColour; }
    void ForeColour(int32_t value);

    // The persisted properties, read through their setters and written in this order; a value equal to its
    // default is not stored. Bag is the container's property bag (ReadProperty/WriteProperty by name).
    template <typename Bag> void ReadProperties(const Bag& bag);
    template <typename Bag> void WriteProperties(Bag& bag) const;

    // What the browse button does.
    void browse();

    // Lays the caption, text box and button out again for the present size and orientation.
    void layOut();
    // Room for the caption and a box tall enough for the path's text, in the control's font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The names under which the properties are persisted, with their defaults.
    static constexpr int32_t kDefaultOrientation = 1;
    static constexpr int32_t kDefaultBrowserType = 0;
    static constexpr int32_t kDefaultBackColour = static_cast<int32_t>(0x8000000F);
    static constexpr int32_t kDefaultForeColour = static_cast<int32_t>(0x80000012);

signals:
    void Changed();
    void GetFileBrowserInfo(std::string& DiagTitle, std::string& DefExt, std::string& Filter, int32_t& Flags,
                            std::string& InitFile, std::string& InitDir);
    void GetFolderBrowserInfo(bool& NewStyle, std::string& DiagTitle, std::string& InitDir);

protected:
    void resizeEvent(QResizeEvent* event) override;
    int boxHeight() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColours();

    QLabel* m_lblCaption;
    QLineEdit* m_txtPath;
    QToolButton* m_cmdBrowse;
    int32_t m_orientation = kDefaultOrientation;
    int32_t m_browserType = kDefaultBrowserType;
    int32_t m_backColour = kDefaultBackColour;
    int32_t m_foreColour = kDefaultForeColour;
};

template <typename Bag> void uFilePathBrowse::ReadProperties(const Bag& bag) {
    Orientation(bag.template Read<int32_t>("Orientation", kDefaultOrientation));
    BrowserType(bag.template Read<int32_t>("BrowserType", kDefaultBrowserType));
    Caption(bag.template Read<std::string>("Caption", std::string()));
    Enabled(bag.template Read<bool>("Enabled", true));
    BackColour(bag.template Read<int32_t>("BackColour", kDefaultBackColour));
    ForeColour(bag.template Read<int32_t>("ForeColour", kDefaultForeColour));
}

template <typename Bag> void uFilePathBrowse::WriteProperties(Bag& bag) const {
    bag.WriteProperty("Orientation", m_orientation, kDefaultOrientation);
    bag.WriteProperty("BrowserType", m_browserType, kDefaultBrowserType);
    bag.WriteProperty("Caption", Caption(), std::string());
    bag.WriteProperty("Enabled", Enabled(), true);
    bag.WriteProperty("BackColour", m_backColour, kDefaultBackColour);
    bag.WriteProperty("ForeColour", m_foreColour, kDefaultForeColour);
}
