// TavonaHub3: the server program.
#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/QtMessageBoxPresenter.h"
#include "platform/utility/cApplication.h"
#include "server/app/SetupWizardSeam.h"
#include "server/app/UnixSignals.h"
#include "server/app/frmMain.h"
#include "server/general/krGeneral.h"
#include "server/settings/frmHUBServerSettings.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    // Before anything slow: from here on SIGTERM and SIGINT end the program through its orderly unload.
    UnixSignals::CatchEarly();
    // Without a display the same program runs headless, on Qt's offscreen platform.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    KeepFreedHeap();
    QApplication application(argc, argv);
    // Qt takes the user's locale for everything; numbers on the wire and in files must not follow its
    // decimal separator, so the C library keeps "." for them.
    std::setlocale(LC_NUMERIC, "C");
    // The program ends when its main window unloads, not when the splash (the first window) closes.
    QApplication::setQuitOnLastWindowClosed(false);

    cApplication& app = App();
    app.initialise(argc, argv);
    app.Major = TAVONA_VERSION_MAJOR;
    app.Minor = TAVONA_VERSION_MINOR;
    app.Revision = TAVONA_VERSION_PATCH;

    if (QtMessageBoxPresenter::displayAvailable()) {
        setMessageBoxPresenter(std::make_shared<QtMessageBoxPresenter>());
        PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
        // Headless, the settings dialog would wait for an answer that never comes.
        frmHUBServerSettings::install();
#ifdef TAVONA_HAVE_SETUP_WIZARD
        // Headless the wizard cannot be shown: start-up then treats it as not completed.
        registerSetupWizard();
#endif
    } else {
        // Headless, a message box is a trace line and a line on standard error, and answers with its default
        // button.
        setHeadlessMessageSink([](const std::string& prompt, int32_t) {
            DebugLog("Message box (no display): " + prompt, dbmNormal, krNoIndent);
            std::cerr << App().Title << ": " << prompt << std::endl;
        });
        // The offscreen platform warns of each window-system feature it lacks (size hints for a window
        // manager, say); a headless run needs none, and the warnings would stand among the history's rows.
        static const QtMessageHandler qtHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.startsWith(QLatin1String("This plugin does not support"))) {
                qtHandler(type, context, text);
            }
        });
    }

    frmMain window;
    window.setEchoHistory(!QtMessageBoxPresenter::displayAvailable());
    window.Ended = [](int code) { QCoreApplication::exit(code); };
    UnixSignals unixSignals([&window](int) { window.requestUnload(); });
    if (!window.Form_Load()) {
        return window.exitCode();
    }
    return QApplication::exec();
}
