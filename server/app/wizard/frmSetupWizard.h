#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ClipdeckInterface;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TavonaSettings;
class cWizardManager;

// The setup wizard: prepares the chosen playout profile for the way this computer is used (station and
// computer names, data, directory and audio-store folders, and one of four roles), then applies it.
class frmSetupWizard : public QDialog {
public:
    static constexpr int32_t kPageGeneral = 1;
    static constexpr int32_t kPageDataLocations = 2;
    static constexpr int32_t kPageRoles = 3;
    static constexpr int32_t kPageSummary = 4;

    explicit frmSetupWizard(QWidget* owner = nullptr);
    ~frmSetupWizard() override;

    // Fills and shows the wizard modally; true when it was finished, false when it was cancelled or could
    // not start (no playout library, or settings without a profile).
    bool DisplaySetupWizard();
    // The filling part of DisplaySetupWizard: false when the wizard cannot start.
    bool LoadWizard();
    bool Cancelled() const { return m_cancelled; }

    // The summary of page 4, lines ended by CR LF.
    const std::string& SummaryText() const { return m_summary; }
    cWizardManager* Wizard() const { return m_wizard; }
    ClipdeckInterface* Clipdeck() const { return m_clipdeck.get(); }

    // The font character set of the process's localisation; while it is 0 the station-name box takes only
    // name characters. Without a source it is 0.
    static void setLocaleCharsetSource(std::function<int32_t()> source);
    static int32_t localeCharset();
    // What the station-name box makes of one key (ANSI code): the key, another key, or 0 to drop it.
    static int32_t filterStationNameKey(int32_t keyAscii);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPages();
    void wizardLeavingPage(int32_t page, int32_t direction, bool& cancel);
    void wizardPageShown(int32_t page, int32_t direction);
    void wizardClosed(bool finished);
    void finishWizard();
    bool ApplyWizardSettings();
    void ShowClipdeckLocation();
    void takeClipdeckLocation();
    void buildSummary();
    void stationNameEdited(const QString& text);
    void browse(QLineEdit* box, const std::string& title);
    int32_t selectedRole() const;
    std::string profileName() const;
    bool warnFolder(const std::string& folder);

    bool m_cancelled = false;
    bool m_finished = false;
    // The page an apply failure returns to; 0 for the page before the finish page.
    int32_t m_returnPage = 0;
    std::string m_defaultDrive;
    std::string m_summary;
    QString m_stationNameShown;
    std::shared_ptr<TavonaSettings> m_settings;
    std::unique_ptr<ClipdeckInterface> m_clipdeck;

    cWizardManager* m_wizard = nullptr;
    QWidget* fraGeneral = nullptr;
    QWidget* fraDataLocations = nullptr;
    QWidget* fraRoles = nullptr;
    QWidget* fraSummary = nullptr;
    QLineEdit* txtStationName = nullptr;
    QLineEdit* txtComputerName = nullptr;
    QRadioButton* optSingleStation = nullptr;
    QRadioButton* optMultiStation = nullptr;
    QLineEdit* txtDataLocation = nullptr;
    QLineEdit* txtKRDirectoryLocation = nullptr;
    QLineEdit* txtClipdeckLocation = nullptr;
    QPushButton* cmdDataLocation = nullptr;
    QPushButton* cmdKRDirectoryLocation = nullptr;
    QPushButton* cmdClipdeckLocation = nullptr;
    QPushButton* cmdAdvancedClipdeckLocation = nullptr;
    QButtonGroup* m_roles = nullptr;
    QPlainTextEdit* txtSummary = nullptr;
};
