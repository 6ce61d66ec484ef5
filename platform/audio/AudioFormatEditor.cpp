#include "platform/audio/AudioFormatEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

struct TypeChoice {
    int32_t type;
    const char* name;
};
constexpr std::array<TypeChoice, 5> kTypes = {{
    {aftWAV, "WAV"},
    {aftMP3, "MP3"},
    {aftOGG, "Ogg Vorbis"},
    {aftWMA, "WMA"},
    {aftMP2, "MP2"},
}};

// Only the rates the copy engine and each encoder take (docs/linux.md, Rates); WMA is chosen by profile.
std::vector<int32_t> ratesOf(int32_t type) {
    switch (type) {
    case aftWAV:
        return {8000, 11025, 22050, 32000, 44100, 48000, 96000};
    case aftMP3:
        return {8000, 11025, 22050, 32000, 44100, 48000};
    case aftMP2:
        return {22050, 32000, 44100, 48000};
    default:
        return {22050, 32000, 44100, 48000};
    }
}

std::vector<int32_t> bitRatesOf(int32_t type) {
    switch (type) {
    case aftMP3:
        return {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    case aftMP2:
        return {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    case aftOGG:
        return {64, 80, 96, 112, 128, 160, 192};
    default:
        return {};
    }
}

constexpr int32_t kDefaultRate = 44100;
constexpr int32_t kDefaultBitRate = 128;

int32_t selected(const QComboBox* combo, int32_t fallback) {
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : fallback;
}

// Fills the list and selects the first of the wanted values that it holds.
void fill(QComboBox* combo, const std::vector<int32_t>& values, const char* unit,
          std::initializer_list<int32_t> wanted) {
    combo->clear();
    for (int32_t v : values) {
        combo->addItem(QString::number(v) + unit, v);
    }
    for (int32_t w : wanted) {
        const int index = combo->findData(w);
        if (index >= 0) {
            combo->setCurrentIndex(index);
            return;
        }
    }
}

} // namespace

AudioFormatEditor::AudioFormatEditor(const AudioFormat& format, int32_t typeMask, QWidget* parent)
    : QDialog(parent), m_format(format), m_profiles(readWMAProfiles(format.ProfileFile())),
      m_form(new QFormLayout), m_cboType(new QComboBox(this)), m_cboEncoding(new QComboBox(this)),
      m_cboSampleRate(new QComboBox(this)), m_cboChannels(new QComboBox(this)),
      m_cboBitRate(new QComboBox(this)), m_cboProfile(new QComboBox(this)), m_lblNote(new QLabel(this)),
      m_cmdOK(nullptr) {
    setWindowTitle("Audio Format");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_cboType->setObjectName("cboType");
    m_cboEncoding->setObjectName("cboEncoding");
    m_cboSampleRate->setObjectName("cboSampleRate");
    m_cboChannels->setObjectName("cboChannels");
    m_cboBitRate->setObjectName("cboBitRate");
    m_cboProfile->setObjectName("cboProfile");
    m_lblNote->setObjectName("lblNote");

    bool anyKnown = false;
    for (const auto& t : kTypes) {
        anyKnown = anyKnown || (typeMask & t.type) != 0;
    }
    for (const auto& t : kTypes) {
        if (!anyKnown || (typeMask & t.type) != 0) {
            m_cboType->addItem(t.name, t.type);
        }
    }
    m_cboEncoding->addItem("PCM 16-bit", wftPCM);
    m_cboEncoding->addItem("IMA ADPCM", wftIMAADPCM);
    m_cboEncoding->setCurrentIndex(format.FormatTag() == wftIMAADPCM ? 1 : 0);
    m_cboChannels->addItem("Mono", 1);
    m_cboChannels->addItem("Stereo", 2);
    m_cboChannels->setCurrentIndex(format.Channels() == 1 ? 0 : 1);
    for (const auto& p : m_profiles) {
        const QString text =
            p.Description.empty()
                ? QString("%1 kbit/s, %2 Hz, %3 channel(s)").arg(p.BitRate).arg(p.SampleRate).arg(p.Channels)
                : QString::fromStdString(p.Description);
        m_cboProfile->addItem(QString::number(p.Number) + ": " + text, p.Number);
    }
    const int profileIndex = m_cboProfile->findData(format.WMAProfileNumber());
    m_cboProfile->setCurrentIndex(profileIndex >= 0 ? profileIndex : 0);
    m_lblNote->setWordWrap(true);
    m_lblNote->setText(
        QString("No WMA profiles were found in \"%1\".").arg(QString::fromStdString(format.ProfileFile())));

    m_form->addRow("Format:", m_cboType);
    m_form->addRow("Encoding:", m_cboEncoding);
    m_form->addRow("WMA profile:", m_cboProfile);
    m_form->addRow("Sample rate:", m_cboSampleRate);
    m_form->addRow("Channels:", m_cboChannels);
    m_form->addRow("Bit rate:", m_cboBitRate);
    m_form->addRow(m_lblNote);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_cmdOK = buttons->button(QDialogButtonBox::Ok);
    m_cmdOK->setObjectName("cmdOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cmdCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(buttons);

    int typeIndex = m_cboType->findData(format.FormatType());
    m_cboType->setCurrentIndex(typeIndex >= 0 ? typeIndex : 0);
    typeChosen();
    connect(m_cboType, &QComboBox::currentIndexChanged, this, &AudioFormatEditor::typeChosen);
}

int32_t AudioFormatEditor::chosenType() const {
    return selected(m_cboType, m_format.FormatType());
}

void AudioFormatEditor::typeChosen() {
    const int32_t type = chosenType();
    const bool wma = type == aftWMA;
    const bool wav = type == aftWAV;
    // Keep what the operator chose so far, then the format's own values, then the usual ones.
    const int32_t rate = selected(m_cboSampleRate, m_format.SampleRate());
    const int32_t bitRate = selected(m_cboBitRate, m_format.BitRate());
    if (!wma) {
        fill(m_cboSampleRate, ratesOf(type), " Hz", {rate, m_format.SampleRate(), kDefaultRate});
        fill(m_cboBitRate, bitRatesOf(type), " kbit/s", {bitRate, m_format.BitRate(), kDefaultBitRate});
    }
    m_form->setRowVisible(m_cboEncoding, wav);
    m_form->setRowVisible(m_cboProfile, wma);
    m_form->setRowVisible(m_cboSampleRate, !wma);
    m_form->setRowVisible(m_cboChannels, !wma);
    m_form->setRowVisible(m_cboBitRate, !wma && !wav);
    m_form->setRowVisible(m_lblNote, wma && m_profiles.empty());
    m_cmdOK->setEnabled(!wma || !m_profiles.empty());
}

AudioFormat AudioFormatEditor::edited() const {
    AudioFormat f = m_format;
    const int32_t type = chosenType();
    f.FormatType(type);
    if (type == aftWMA) {
        f.WMAProfileNumber(selected(m_cboProfile, f.WMAProfileNumber()));
        return f;
    }
    f.WMAProfileNumber(0);
    f.SampleRate(selected(m_cboSampleRate, f.SampleRate()));
    f.Channels(selected(m_cboChannels, f.Channels()));
    if (type == aftWAV) {
        f.FormatTag(selected(m_cboEncoding, wftPCM));
        int32_t bits = 16;
        f.BitsPerSample(bits);
        f.BitRate(static_cast<int32_t>(int64_t{f.SampleRate()} * f.Channels() * bits / 1000));
    } else {
        f.FormatTag(wftPCM);
        f.BitRate(selected(m_cboBitRate, f.BitRate()));
    }
    return f;
}

bool AudioFormatEditor::edit(AudioFormat& format, int32_t typeMask, QWidget* parent) {
    AudioFormatEditor editor(format, typeMask, parent);
    if (editor.exec() != QDialog::Accepted) {
        return false;
    }
    const AudioFormat result = editor.edited();
    if (result.Serialise() == format.Serialise()) {
        return false;
    }
    format = result;
    return true;
}

void AudioFormatEditor::install() {
    AudioFormat::setEditor([](AudioFormat& format, int32_t typeMask) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return false;
        }
        return AudioFormatEditor::edit(format, typeMask, QApplication::activeWindow());
    });
}
