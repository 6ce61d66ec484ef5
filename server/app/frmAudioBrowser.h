#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QtAudioBrowser;

// The modal picker of an audio reference: a window around the audio store's browser that adds the caption,
// the size limits of each browser layout, the cancel and the result. Hidden, not destroyed, between uses, so
// the browser keeps its place in the store.
class frmAudioBrowser : public QDialog {
public:
    explicit frmAudioBrowser(QWidget* owner = nullptr);
    ~frmAudioBrowser() override;

    // True when the picker was closed without a choice.
    bool Cancelled = false;

    std::string description() const { return m_description; }
    void description(const std::string& text);

    std::string HDReference() const;
    void HDReference(const std::string& reference);

    QtAudioBrowser* ctlBrowser() const { return m_browser; }

    // Size limits in twips (the window's minimum and maximum size).
    int32_t MinWidth() const { return m_minWidth; }
    int32_t MaxWidth() const { return m_maxWidth; }
    int32_t MinHeight() const { return m_minHeight; }
    int32_t MaxHeight() const { return m_maxHeight; }

    // Ends the instance for good (its owner closes): no longer a cancel that only hides it.
    void Unload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChanged(int32_t layout);
    void applyLimits();
    void cancel();

    QtAudioBrowser* m_browser = nullptr;
    std::string m_description;
    int32_t m_minWidth = 5610;
    int32_t m_minHeight = 2000;
    int32_t m_maxWidth = 90000;
    int32_t m_maxHeight = 90000;
    bool m_unloading = false;
};
