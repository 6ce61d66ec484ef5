/*
 * Drives the about box through widgets found by object name and checks what reaches the desktop,
 * the message boxes and the cursor. The fixture puts a known name, path and version into the
 * global application object, so expected captions and file names follow from them, and restores
 * the earlier object afterwards. Registry values and the sound file are written before the dialog
 * that uses them is built. The last test does without the fixture and opens the box from the main
 * window's menu.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/utility/RegistryStore.h"
#include "platform/utility/cApplication.h"
#include "server/app/ProgramLinks.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmAbout.h"
#include "server/app/frmMain.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempRegistry.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Sends only the button release, straight to the widget, so the handler under test is the release
// one. sendEvent delivers before it returns, which lets the event live on the stack.
void click(QWidget* w) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Half a second of silence, 8 kHz mono 8-bit.
void writeWav(const std::string& path) {
    // One byte per sample, so this number also serves as the data size in bytes.
    const uint32_t samples = 4000;
    std::string wav = "RIFF";
    // Appends the lowest byte first, as WAV wants: 8000 (0x1F40) becomes 40 1F 00 00.
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wav += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    auto u16 = [&wav](uint16_t v) {
        wav += static_cast<char>(v & 0xFF);
        wav += static_cast<char>(v >> 8);
    };
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data header make 36, so 4036 here.
    u32(36 + samples);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    wav += "data";
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the middle value 0x80 and not zero.
    wav += std::string(samples, '\x80');
    std::ofstream(path, std::ios::binary) << wav;
}

class About : public ::testing::Test {
protected:
    About() {
        ensureQtApp(true);
        setMessageBoxPresenter(boxes);
        // The copy must be taken before the assignments below, or the destructor would put the
        // test's values back.
        saved = App();
        App().Path = folder.path();
        // Also names the logo's sound, which the logo test writes as TavonaHub3.abt in the same
        // folder.
        App().EXEName = "TavonaHub3";
        App().Major = 3;
        App().Minor = 0;
        App().Revision = 34;
    }
    ~About() override {
        App() = saved;
        // The presenter is global; leaving it set would send later tests' prompts into this
        // fixture's list.
        setMessageBoxPresenter(nullptr);
    }
    QLabel* label(frmAbout& about, const char* name) { return about.findChild<QLabel*>(name); }

    TempRegistry registry;
    TempFolder folder;
    std::shared_ptr<ScriptedBoxes> boxes = std::make_shared<ScriptedBoxes>();
    cApplication saved;
};

TEST_F(About, ShowsTheVersionWithoutLeadingZeros) {
    // 7 is the case that would show padding: the caption must read 3.0.7. The dialog is built anew
    // after each change of revision.
    for (const int revision : {34, 7}) {
        App().Revision = revision;
        frmAbout about;
        EXPECT_EQ(label(about, "lblVersion")->text().toStdString(),
                  "Version 3.0." + std::to_string(revision));
        EXPECT_EQ(about.windowTitle().toStdString(), "About Tavona v3 Voice Hub");
        EXPECT_EQ(label(about, "lblCopyright")->text().toStdString(), LegalCopyright);
    }
    // Pins the wording itself, since the comparison in the loop would pass with any text.
    EXPECT_EQ(LegalCopyright, "Copyright \u00A9 2026 Korrin. All rights reserved.");
}

TEST_F(About, SupportLinksGoToTheDesktopAsWebAndMailAddresses) {
    // Must exist before the clicks, so that the addresses land here and no browser or mail program
    // starts.
    UrlRecorder recorder({"http", "https", "mailto"});
    frmAbout about;
    click(label(about, "lblSupportWeb"));
    click(label(about, "lblSupportEmail"));
    ASSERT_EQ(recorder.urls.size(), 2u);
    EXPECT_EQ(recorder.urls[0].toString().toStdString(), "http://" + ProgramLinks::SupportWeb);
    EXPECT_EQ(recorder.urls[1].scheme().toStdString(), "mailto");
    EXPECT_EQ(recorder.urls[1].path().toStdString(), ProgramLinks::SupportEmail);
    // Decoded in full, so the spaces compare as plain text. The version comes from the fixture's
    // 3, 0 and 34.
    EXPECT_EQ(recorder.urls[1].query(QUrl::FullyDecoded).toStdString(),
              "subject=Tavona v3 Voice Hub Version 3.0.34");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Text that makes no web or mail address is refused, not handed to anything.
    label(about, "lblSupportWeb")->setText("not a host");
    label(about, "lblSupportEmail")->setText("");
    click(label(about, "lblSupportWeb"));
    click(label(about, "lblSupportEmail"));
    EXPECT_EQ(recorder.urls.size(), 2u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(About, SystemInformationIsUnavailable) {
    // Registers a command that would create the file "ran"; its absence below shows that nothing
    // was started.
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                               "PATH", "/bin/touch " + folder.file("ran"));
    frmAbout about;
    about.StartSysInfo();
    EXPECT_EQ(boxes->prompts, std::vector<std::string>{"System Information Is Unavailable At This Time"});
    EXPECT_FALSE(std::ifstream(folder.file("ran")).good());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(About, GetKeyValueReadsStringsUpToTheBuffer) {
    const std::string key = "SOFTWARE\\Korrin\\AboutTest";
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, key, "plain", "C:\\Tools\\msinfo");
    // The explicit length keeps the stored zero byte, which the reader must strip to give "abc".
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, key, "ended", std::string("abc\0", 4));
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, key, "longest", std::string(1023, 'x'));
    // With 1023 characters found and 1024 refused, these two values mark the limit from both
    // sides.
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, key, "too long", std::string(1024, 'x'));
    RegistryStore::writeString(RegistryStore::Hive::CurrentUser, key, "user", "u");
    const struct {
        RegistryHive hive;
        const char* name;
        bool found;
        std::string value;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "plain", true, "C:\\Tools\\msinfo"},
        {HKEY_LOCAL_MACHINE, "ended", true, "abc"},
        {HKEY_LOCAL_MACHINE, "longest", true, std::string(1023, 'x')},
        {HKEY_LOCAL_MACHINE, "too long", false, ""},
        {HKEY_LOCAL_MACHINE, "missing", false, ""},
        {HKEY_LOCAL_MACHINE, "user", false, ""},
        {HKEY_CURRENT_USER, "user", true, "u"},
    };
    frmAbout about;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a failed read empties the value and doesn't leave the old
        // text.
        std::string value = "previous";
        EXPECT_EQ(about.GetKeyValue(c.hive, key, c.name, value), c.found);
        EXPECT_EQ(value, c.value);
    }
    std::string value = "previous";
    EXPECT_FALSE(about.GetKeyValue(HKEY_LOCAL_MACHINE, key + "\\None", "plain", value));
    EXPECT_EQ(value, "");
}

TEST_F(About, LogoIsInertWithoutItsSound) {
    {
        frmAbout about;
        QLabel* logo = label(about, "picLogo");
        EXPECT_FALSE(logo->testAttribute(Qt::WA_SetCursor));
        click(logo);
        EXPECT_FALSE(about.logoSoundPlaying());
    }
    writeWav(folder.file("TavonaHub3.abt"));
    frmAbout about;
    QLabel* logo = label(about, "picLogo");
    EXPECT_EQ(logo->cursor().shape(), Qt::PointingHandCursor);
    // Without an audio output this stays silent; with one, closing stops it.
    click(logo);
    about.done(QDialog::Accepted);
    EXPECT_FALSE(about.logoSoundPlaying());
}

TEST(AboutMenu, ShowsTheBoxModally) {
    AppStation app;
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    std::string seen;
    // Queued before the trigger, which blocks in the dialog's own event loop. The timer fires
    // inside that loop, and closing the box lets the trigger return.
    QTimer::singleShot(0, [&seen] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->objectName().toStdString();
            modal->close();
        }
    });
    window.findChild<QAction*>("mnuHelpAbout")->trigger();
    EXPECT_EQ(seen, "frmAbout");
    window.Form_Unload();
}

} // namespace
