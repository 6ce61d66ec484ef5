#pragma once

#include "platform/audio/AudioFormat.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

// The editor behind AudioFormat::EditFormat: type (limited to the types in the mask), then sample rate,
// channels and bit rate, the WAV encoding, or the WMA profile from the format's profiles file. It works on
// a copy; the format changes only when the operator accepts.
class AudioFormatEditor : public QDialog {
    Q_OBJECT
public:
    AudioFormatEditor(const AudioFormat& format, int32_t typeMask, QWidget* parent = nullptr);

    // The format as the editor's choices describe it.
    AudioFormat edited() const;

    // Shows the editor modally; true when the operator accepted and the format changed.
    static bool edit(AudioFormat& format, int32_t typeMask, QWidget* parent = nullptr);
    // Makes AudioFormat::EditFormat show this editor.
    static void install();

private:
    void typeChosen();
    int32_t chosenType() const;

    AudioFormat m_format;
    std::vector<WMAProfile> m_profiles;
    QFormLayout* m_form;
    QComboBox* m_cboType;
    QComboBox* m_cboEncoding;
    QComboBox* m_cboSampleRate;
    QComboBox* m_cboChannels;
    QComboBox* m_cboBitRate;
    QComboBox* m_cboProfile;
    QLabel* m_lblNote;
    QPushButton* m_cmdOK;
};
