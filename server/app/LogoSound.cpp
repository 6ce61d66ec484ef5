/*
 * Plays one sound file through an effect object that is created at the first successful play() and
 * reused afterwards, so stop() and playing() must allow for its absence.
 */
#include "server/app/LogoSound.h"

#include "platform/utility/cFileUtility.h"
#include "server/general/krGeneral.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

LogoSound::LogoSound(std::string path) : m_path(std::move(path)) {}

LogoSound::~LogoSound() {
    stop();
}

bool LogoSound::available() const {
    return FileUtility.FileLength(m_path) > 0;
}

void LogoSound::play() {
    if (!available()) {
        return;
    }
    // Checked before the effect is created, and again at each call, so an output plugged in later
    // is used.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        DebugLog("No audio output: the logo sound is not played", dbmDefault, krNoIndent);
        return;
    }
    if (!m_effect) {
        m_effect = std::make_unique<QSoundEffect>();
        m_effect->setSource(QUrl::fromLocalFile(QString::fromStdString(m_path)));
    }
    // Stopping first makes a repeated call start the sound from its beginning.
    m_effect->stop();
    m_effect->play();
}

void LogoSound::stop() {
    if (m_effect) {
        m_effect->stop();
    }
}

bool LogoSound::playing() const {
    return m_effect && m_effect->isPlaying();
}
