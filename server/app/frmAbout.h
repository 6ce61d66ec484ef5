#pragma once

#include "platform/utility/cRegistryUtility.h"

#include <QDialog>

#include <memory>
#include <string>

class LogoSound;
class QLabel;
class QPushButton;

// The program's About box: version, legal notice, support links, the system-information button and the
// optional logo sound.
class frmAbout : public QDialog {
public:
    static inline const std::string Disclaimer =
        "This program is protected by copyright law. Copying or distributing it, or any part of it, without "
        "Korrin's written permission is not allowed and may be prosecuted.";

    explicit frmAbout(QWidget* owner = nullptr);
    ~frmAbout() override;

    void StartSysInfo();
    // A string value of the store; false with "" when the key or value is missing or longer than 1023
    // characters.
    bool GetKeyValue(RegistryHive KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                     std::string& KeyVal);

    void picLogo_Click();
    void lblSupportWeb_Click();
    void lblSupportEmail_Click();
    bool logoSoundPlaying() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_picLogo = nullptr;
    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblSupportWeb = nullptr;
    QLabel* m_lblSupportEmail = nullptr;
    std::unique_ptr<LogoSound> m_sound;
};
