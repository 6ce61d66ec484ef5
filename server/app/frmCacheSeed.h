#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class cHUBServerSettings;
class frmAudioBrowser;

// The pre-seed dialog: the range of audio references to cache (typed or picked), whether to clear the
// cached copies first, and the disk-space estimate. One window for the life of the program: the range
// confirmed with OK is proposed again next time while it is still valid.
class frmCacheSeed : public QDialog {
public:
    explicit frmCacheSeed(QWidget* owner = nullptr);
    ~frmCacheSeed() override;

    // The range chosen with OK; StartCart is "" after Cancel (or the close box), which starts nothing.
    std::string StartCart;
    std::string EndCart;
    bool DeleteExistingCache = false;
    cHUBServerSettings* Settings = nullptr;

    // The picker while the dialog is open.
    frmAudioBrowser* audioBrowser() const { return m_browser.get(); }

    void cmdBrowseStart_Click();
    void cmdBrowseEnd_Click();
    void cmdCalcDiskSpace_Click();
    void cmdSeed_Click();
    void cmdClose_Click();

    QLineEdit* txtStartRef() const { return m_txtStartRef; }
    QLineEdit* txtEndRef() const { return m_txtEndRef; }
    QCheckBox* chkForceReCache() const { return m_chkForceReCache; }

    void done(int result) override;
    void reject() override { cmdClose_Click(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void browse(QLineEdit* box);
    bool rangeChecked(const std::string& start, const std::string& end);

    QLineEdit* m_txtStartRef = nullptr;
    QLineEdit* m_txtEndRef = nullptr;
    QCheckBox* m_chkForceReCache = nullptr;
    std::unique_ptr<frmAudioBrowser> m_browser;
};
