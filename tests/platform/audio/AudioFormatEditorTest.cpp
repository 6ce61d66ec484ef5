/*
 * Drives the audio format dialog through its named child widgets and checks the format that
 * results. Most tests build the editor directly and read edited(); the last one goes through
 * AudioFormat::EditFormat, where the dialog runs modally and a timer queued beforehand operates
 * it. The shared starting point is a WMA format on profile 2 of hub.prx in the application folder.
 * Profiles 2, 4 and 6 of that file are used here, so changes to them affect the expected values.
 */
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioFormatEditor.h"
#include "platform/utility/cApplication.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class FormatEditor : public ::testing::Test {
protected:
    // The Qt application has to exist before a test creates its first widget.
    void SetUp() override {
        ensureQtApp(true);
        wma.FormatType(aftWMA);
        wma.ProfileFile(App().Path + "/hub.prx");
        wma.WMAProfileNumber(2);
    }
    // The installed editor is global state; clearing it keeps one test from affecting the next.
    void TearDown() override { AudioFormat::setEditor(nullptr); }

    static QComboBox* combo(QWidget& editor, const char* name) { return editor.findChild<QComboBox*>(name); }
    static QStringList items(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) {
            out << c->itemText(i);
        }
        return out;
    }
    // Selects by the stored value rather than the visible text. A missing value fails the test,
    // but the assertion only leaves this function, so the caller carries on with the old
    // selection.
    static void choose(QComboBox* c, int value) {
        const int index = c->findData(value);
        ASSERT_GE(index, 0) << value;
        c->setCurrentIndex(index);
    }
    // Acts on the editor once it is shown modally, then presses OK or Cancel.
    static void whenShown(std::function<void(AudioFormatEditor&)> act, bool accept) {
        // Must be called before EditFormat, which blocks until the dialog closes. The timer fires
        // inside the dialog's own event loop, and act is copied because this function has returned
        // by then.
        QTimer::singleShot(0, [act, accept] {
            auto* editor = qobject_cast<AudioFormatEditor*>(QApplication::activeModalWidget());
            if (!editor) {
                ADD_FAILURE() << "no format editor shown";
                return;
            }
            act(*editor);
            editor->findChild<QPushButton*>(accept ? "cmdOK" : "cmdCancel")->click();
        });
    }

    AudioFormat wma;
};

TEST_F(FormatEditor, OffersOnlyTheTypesInTheMask) {
    struct Case {
        int32_t mask;
        QStringList types;
    };
    // The mask adds up one bit per type: 16 alone offers WMA, and 18 adds the 2 of WAV.
    for (const Case& c : {Case{16, {"WMA"}}, Case{18, {"WAV", "WMA"}},
                          Case{2 | 4 | 8 | 16 | 32, {"WAV", "MP3", "Ogg Vorbis", "WMA", "MP2"}}}) {
        SCOPED_TRACE(c.mask);
        AudioFormatEditor editor(wma, c.mask);
        EXPECT_EQ(items(combo(editor, "cboType")), c.types);
    }
}

TEST_F(FormatEditor, WmaChoosesAProfileOfTheProfilesFile) {
    AudioFormatEditor editor(wma, 16);
    // Widgets report themselves visible only once their window is shown, which the visibility
    // checks below need.
    editor.show();
    QComboBox* profiles = combo(editor, "cboProfile");
    EXPECT_EQ(profiles->count(), static_cast<int>(readWMAProfiles(wma.ProfileFile()).size()));
    EXPECT_EQ(profiles->currentData().toInt(), 2) << "the format's own profile is selected";
    EXPECT_FALSE(combo(editor, "cboSampleRate")->isVisible()) << "a profile sets the rate";
    EXPECT_TRUE(profiles->isVisible());

    // Rate, bit rate and channels are not chosen here; they must follow from profile 6.
    choose(profiles, 6);
    const AudioFormat edited = editor.edited();
    EXPECT_EQ(edited.FormatType(), aftWMA);
    EXPECT_EQ(edited.WMAProfileNumber(), 6);
    EXPECT_EQ(edited.BitRate(), 160) << "the profile's values";
    EXPECT_EQ(edited.SampleRate(), 44100);
    EXPECT_EQ(edited.Channels(), 2);
}

TEST_F(FormatEditor, WithoutProfilesWmaCannotBeAccepted) {
    TempFolder folder;
    // Works on a copy whose profiles file does not exist. The mask 18 leaves WAV as a type that
    // can still be accepted.
    AudioFormat f = wma;
    f.ProfileFile(folder.file("missing.prx"));
    AudioFormatEditor editor(f, 18);
    editor.show();
    EXPECT_FALSE(editor.findChild<QPushButton*>("cmdOK")->isEnabled());
    EXPECT_TRUE(editor.findChild<QLabel*>("lblNote")->isVisible());
    choose(combo(editor, "cboType"), aftWAV);
    EXPECT_TRUE(editor.findChild<QPushButton*>("cmdOK")->isEnabled()) << "WAV needs no profile";
}

TEST_F(FormatEditor, WavTakesEncodingRateAndChannels) {
    AudioFormatEditor editor(wma, 18);
    // The type comes first because the values on offer depend on it.
    choose(combo(editor, "cboType"), aftWAV);
    choose(combo(editor, "cboEncoding"), wftIMAADPCM);
    choose(combo(editor, "cboSampleRate"), 22050);
    choose(combo(editor, "cboChannels"), 1);
    const AudioFormat edited = editor.edited();
    EXPECT_EQ(edited.FormatType(), aftWAV);
    EXPECT_EQ(edited.FormatTag(), wftIMAADPCM);
    int32_t bits = 0;
    edited.BitsPerSample(bits);
    // Four bits follow from the ADPCM encoding; the test never sets them.
    EXPECT_EQ(bits, 4);
    EXPECT_EQ(edited.SampleRate(), 22050);
    EXPECT_EQ(edited.Channels(), 1);
}

TEST_F(FormatEditor, EncodedTypesOfferOnlyRatesTheirEncodersTake) {
    AudioFormatEditor editor(wma, 2 | 4 | 8 | 16 | 32);
    choose(combo(editor, "cboType"), aftMP2);
    // findData returns -1 for a value that is not in the list.
    EXPECT_EQ(combo(editor, "cboSampleRate")->findData(8000), -1);
    EXPECT_EQ(combo(editor, "cboSampleRate")->findData(11025), -1);
    // Changing the type must renew the list of rates in the same open editor.
    choose(combo(editor, "cboType"), aftMP3);
    EXPECT_EQ(combo(editor, "cboSampleRate")->findData(96000), -1);
    choose(combo(editor, "cboSampleRate"), 32000);
    choose(combo(editor, "cboBitRate"), 96);
    const AudioFormat edited = editor.edited();
    EXPECT_EQ(edited.FormatType(), aftMP3);
    EXPECT_EQ(edited.SampleRate(), 32000);
    EXPECT_EQ(edited.BitRate(), 96);
}

TEST_F(FormatEditor, EditFormatChangesTheFormatOnlyWhenAcceptedWithAChange) {
    // Registers the dialog as the editor that EditFormat opens.
    AudioFormatEditor::install();
    // The serialised text stands for the whole format, so a change to any field it contains would
    // show after cancelling.
    const std::string before = wma.Serialise();

    whenShown([](AudioFormatEditor& e) { choose(combo(e, "cboProfile"), 4); }, false);
    EXPECT_FALSE(wma.EditFormat(16, 32767)) << "cancelled";
    EXPECT_EQ(wma.Serialise(), before);

    // OK alone is not enough: the result is true only if the format really differs.
    whenShown([](AudioFormatEditor&) {}, true);
    EXPECT_FALSE(wma.EditFormat(16, 32767)) << "accepted without a change";

    whenShown([](AudioFormatEditor& e) { choose(combo(e, "cboProfile"), 4); }, true);
    EXPECT_TRUE(wma.EditFormat(16, 32767));
    EXPECT_EQ(wma.WMAProfileNumber(), 4);
    // The bit rate of profile 4, taken over along with its number.
    EXPECT_EQ(wma.BitRate(), 96);
}

} // namespace
