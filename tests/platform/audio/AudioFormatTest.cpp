/*
 * Checks how AudioFormat takes its values from a WMA profile file or from direct settings, and how
 * it travels as text. The fixture writes a small profile file for each test; a format finds its
 * rates there once it has both the file's path and a profile number. Serialise and Deserialise are
 * tested against each other, by comparing texts and by reading single values back. The editor
 * callback belongs to the class and not to an object, so the test that sets it also clears it.
 */
#include "platform/audio/AudioFormat.h"
#include "platform/utility/cGeneralUtility.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class AudioFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary stream closes the file at the end of the statement, so a test reads
        // complete contents. The lines differ on purpose: a heading, one ending in CR LF, one in
        // LF alone, and one without numbers.
        std::ofstream(m_dir.file("hub.prx")) << "# number rate kHz channels description\n"
                                                "2 64 44100 2 Preview\r\n"
                                                "8 128 48000 1 Link\n"
                                                "bad line\n";
    }
    std::string profiles() const { return m_dir.file("hub.prx"); }
    TempFolder m_dir;
};

TEST_F(AudioFormatTest, NumberedProfileGivesItsValues) {
    AudioFormat f;
    f.FormatType(aftWMA);
    f.ProfileFile(profiles());
    f.WMAProfileNumber(8);
    EXPECT_EQ(f.BitRate(), 128);
    EXPECT_EQ(f.SampleRate(), 48000);
    EXPECT_EQ(f.Channels(), 1);
    EXPECT_EQ(f.WMAProfileText(), "bitrate=128 samplerate=48000 channels=1");
    f.WMAProfileNumber(5); // not in the file
    EXPECT_EQ(f.WMAProfileText(), "");
}

TEST_F(AudioFormatTest, OwnWMAValuesReplaceTheProfile) {
    AudioFormat f;
    int32_t spare = 0;
    f.SetWMAParameters(48, 22050, 1, spare);
    EXPECT_EQ(f.FormatType(), aftWMA);
    // Own values leave no profile chosen, which reads as -1.
    EXPECT_EQ(f.WMAProfileNumber(), -1);
    EXPECT_EQ(f.WMAProfileText(), "bitrate=48 samplerate=22050 channels=1");
}

TEST_F(AudioFormatTest, SerialiseRoundTripsEverySetting) {
    AudioFormat f;
    f.FormatType(aftWAV);
    f.FormatTag(wftIMAADPCM);
    f.SampleRate(22050);
    f.Channels(1);
    // Quotes, an equals sign and a line end could be mistaken for the syntax of the serialised
    // text, so they must come back unchanged.
    f.Description("Voice \"links\" = 1\r\n");
    AudioFormat g;
    g.Deserialise(f.Serialise());
    EXPECT_EQ(g.Serialise(), f.Serialise());
    int32_t bits = 0;
    g.BitsPerSample(bits);
    // Nothing here sets the sample size: 4 bits follow from the IMA ADPCM tag.
    EXPECT_EQ(bits, 4);
    EXPECT_EQ(g.Description(), "Voice \"links\" = 1\r\n");

    // A serialised format travels as one quoted value of parameter text.
    const std::string list = GeneralUtility.AddParameter("count=1", "format1", f.Serialise(), "=", true, " ");
    std::string t = list, n = "format1";
    AudioFormat h;
    h.Deserialise(GeneralUtility.Unquote(cGeneralUtility::readParameter(t, n, "=", " ")));
    EXPECT_EQ(h.Serialise(), f.Serialise());
}

TEST_F(AudioFormatTest, ProfileFormatsFollowTheirFile) {
    AudioFormat f;
    f.FormatType(aftWMA);
    f.ProfileFile(profiles());
    f.WMAProfileNumber(2);
    const std::string stored = f.Serialise();
    // Opening for output empties the file, so profile 2 now means 96 at 32000 Hz. g must give
    // these and not the 64 and 44100 that held when f was serialised.
    std::ofstream(profiles()) << "2 96 32000 2 Preview\n";
    AudioFormat g;
    g.ProfileFile(profiles());
    g.Deserialise(stored);
    EXPECT_EQ(g.BitRate(), 96);
    EXPECT_EQ(g.SampleRate(), 32000);
}

TEST_F(AudioFormatTest, CloneIsIndependent) {
    AudioFormat f;
    auto c = f.Clone();
    c->SampleRate(8000);
    EXPECT_EQ(f.SampleRate(), 44100);
}

TEST_F(AudioFormatTest, EditFormatWithoutAnEditorChangesNothing) {
    AudioFormat f;
    EXPECT_FALSE(f.EditFormat(16, 32767));
    AudioFormat::setEditor([](AudioFormat& format, int32_t mask) {
        // 32767 has its low 15 bits set, so the mask contains aftWMA and the editor picks WMA.
        format.FormatType(mask & aftWMA ? aftWMA : aftWAV);
        return true;
    });
    EXPECT_TRUE(f.EditFormat(16, 32767));
    EXPECT_EQ(f.FormatType(), aftWMA);
    // The editor is static: left in place, it would answer EditFormat in later tests of the same
    // process.
    AudioFormat::setEditor(nullptr);
}

TEST(WMAProfiles, ShippedFileHasTheDefaultProfiles) {
    const auto profiles = readWMAProfiles(std::string(TAVONA_SOURCE_DIR) + "/platform/audio/hub.prx");
    ASSERT_GE(profiles.size(), 8u);
    bool has2 = false, has8 = false;
    for (const auto& p : profiles) {
        has2 |= p.Number == 2;
        has8 |= p.Number == 8;
        EXPECT_LE(p.SampleRate, 48000) << "wmav2 takes no higher rate";
    }
    EXPECT_TRUE(has2 && has8);
}

} // namespace
