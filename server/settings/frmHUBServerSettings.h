#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class AudioFormat;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class cHUBServerSettings;
class uFilePathBrowse;

// The modal dialog in which the operator edits the server settings. The settings change only when OK is
// pressed and every check passes; the two formats are edited on copies so that Cancel leaves them alone.
class frmHUBServerSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmHUBServerSettings(QWidget* parent = nullptr);
    ~frmHUBServerSettings() override;

    // Shows the dialog filled from clsSettings; true when the operator left it with OK (the values are then
    // written into clsSettings), false after Cancel or the close box, and false at once without settings.
    bool DisplaySettings(cHUBServerSettings* clsSettings, bool bEnableOK);

    // What DisplaySettings does before it shows the dialog: fill from the settings and hold them.
    void fill(cHUBServerSettings& clsSettings, bool bEnableOK);
    // True once OK has written the values back.
    bool okFlag() const { return m_okFlag; }

    // Makes cHUBServerSettings::DisplaySettings show this dialog and AudioFormat::EditFormat its editor. The
    // cart range is checked against the program-wide gPlayoutAudio; without it no range is accepted.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape and the close box act as Cancel.
    void reject() override;

private:
    void buildNetworkTab(QWidget* page);
    void buildAudioTab(QWidget* page);
    void buildOtherTab(QWidget* page);
    QLineEdit* numberBox(QWidget* parent, const char* name, int maxLength);
    QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption);

    void changed();
    void chkIdleTimeout_Click();
    void chkAllowCaching_Click();
    void chkOverrideVoiceLinkRange_Click();
    void editFormat(std::shared_ptr<AudioFormat>& copy, int32_t typeMask, QLabel* label);
    void refreshFormatLabels();
    void cmdOK_Click();
    void cmdCancel_Click();
    bool checkFolder(uFilePathBrowse* path, int tab, const char* missing, const char* uncreatable);
    bool refuse(const char* message, int tab, QWidget* focus);

    cHUBServerSettings* m_settings = nullptr;
    std::shared_ptr<AudioFormat> m_downloadFormat;
    std::shared_ptr<AudioFormat> m_uploadFormat;
    bool m_okFlag = false;
    // Set once OK has refused the cache folder: its box then stays open whatever the caching box says.
    bool m_cacheFolderNeeded = false;

    QTabWidget* tbsSettings;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLineEdit* txtCmdPort;
    QLineEdit* txtDataPort;
    QCheckBox* chkIdleTimeout;
    QLineEdit* txtIdleTimeout;
    QCheckBox* chkAllowCaching;
    QGroupBox* fraCaching;
    uFilePathBrowse* uFilePathBrowse1;
    QCheckBox* chkAllowClientToClearCache;
    QLabel* lblDownloadFormat;
    QToolButton* cmdEditDLFormat;
    QLabel* lblUploadFormat;
    QToolButton* cmdEditULFormat;
    QCheckBox* chkNormaliseLink;
    QLineEdit* txtNormalise;
    QCheckBox* chkOverrideVoiceLinkRange;
    QGroupBox* fraLinkRange;
    QLabel* lblVoiceCartRangeDesc[2];
    QLineEdit* txtVoiceLinkStartCart;
    QLineEdit* txtVoiceLinkEndcart;
    QCheckBox* chkAllowBlankPasswords;
    uFilePathBrowse* uFilePathBrowse2;
    QCheckBox* chkMinimiseToTray;
};
