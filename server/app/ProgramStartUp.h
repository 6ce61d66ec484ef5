#pragma once

#include <memory>

class QTimer;
class frmMain;
class frmSplash;

// The operator program's start-up, step by step as the main window's load handler runs it: one instance,
// the splash, the playout system, the server settings, the window's limits, the command channel and the
// station database, listening, the help entries and the first showing. A start that cannot go on says why
// and ends here, through the window's unload handler.
class ProgramStartUp {
public:
    // The splash is the window's, so that its unload handler takes it down wherever the start-up ended.
    ProgramStartUp(frmMain& window, std::unique_ptr<frmSplash>& splash);
    ~ProgramStartUp();
    ProgramStartUp(const ProgramStartUp&) = delete;
    ProgramStartUp& operator=(const ProgramStartUp&) = delete;

    // True when the program is up and its window shown; false when it ended (the unload handler has run).
    bool run();
    // A request to end (a signal): every dialog that is or comes open is closed as cancelled, and the
    // start-up ends at its next step.
    void requestEnd();

private:
    bool steps();
    bool onlyInstance();
    void tellPreviousInstance();
    void openSplash();
    bool connectPlayout();
    bool loadServerSettings();
    void limitWindow();
    void wire();
    bool listen();
    void nameLeftOutDatabases();
    void showWindow();
    // Ends a start-up that cannot go on; always false.
    bool end(const char* line);
    void cancelDialog();

    frmMain& m_window;
    std::unique_ptr<frmSplash>& m_splash;
    std::unique_ptr<QTimer> m_dialogCloser;
    bool m_endRequested = false;
};
