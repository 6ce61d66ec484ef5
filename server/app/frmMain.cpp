/*
 * Builds the server's main window in code, lays it out in twips and passes window events on to the
 * helper objects that do the program's work. The constructor creates the helpers first and then
 * the controls; Form_Load runs the start-up, which calls back into the window step by step.
 * Form_Resize is the one place that positions controls, so whatever changes the space they need
 * sets its state and then calls it. Closing, a request to end, a failed start-up and the
 * destructor meet in Form_Unload, whose m_unloaded flag lets the shut-down run once. A pre-seed
 * reports through the progress row, which handles pending events as it draws, so other handlers
 * can run in the middle of it.
 */
#include "server/app/frmMain.h"

#include "platform/utility/DialogOwner.h"
#include "platform/utility/Twips.h"
#include "server/app/CachePreSeed.h"
#include "server/app/CommandPort.h"
#include "server/app/HistoryWriter.h"
#include "server/app/MainWindowMenus.h"
#include "server/app/NotificationAreaIcon.h"
#include "server/app/ProgramShutDown.h"
#include "server/app/ProgramStartUp.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/WindowSizeLimiter.h"
#include "server/app/frmSplash.h"
#include "server/settings/cHUBServerSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace {

// A text cut to a width: whole words and "..." (one long word is cut at a character, a surrogate pair being
// one), so a cut caption never ends mid-word without saying that it goes on.
QString cutToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    // A text that fits comes back unchanged, which showCurrentFileCaption relies on to tell
    // whether it needs a tooltip.
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString more = QStringLiteral("...");
    QString kept = text;
    // Each round drops the last word and measures again with the dots added. "Title - Song name"
    // becomes "Title - Song..." and, if that is still too wide, "Title...". Once one word is left,
    // the rounds go on character by character.
    while (!kept.isEmpty()) {
        const int space = kept.lastIndexOf(' ');
        if (space > 0) {
            kept.truncate(space);
        } else {
            // Half a surrogate pair is not a valid character, so a trailing pair goes as two code
            // units.
            kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
        }
        // A cut after a separator drops the separator too ("Title - ..." reads as "Title...").
        while (kept.endsWith(' ') || kept.endsWith('-')) {
            kept.chop(1);
        }
        const QString shown = kept + more;
        if (metrics.horizontalAdvance(shown) <= width) {
            // A caption that already ends in "..." keeps a single one.
            return shown.endsWith(more + more) ? shown.left(shown.size() - more.size()) : shown;
        }
    }
    // Reached when nothing of the text fits: the dots are returned even if they are wider than the
    // width.
    return more;
}

// Drawn at run time, so the icon needs no image file. A QPixmap needs the application object,
// which therefore has to exist before the window is constructed.
QIcon programIcon() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x9F, 0xA8, 0xD1));
    p.setPen(QPen(QColor(0, 0x3D, 0x79), 2));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(11, 9, 11, 23);
    p.drawLine(21, 9, 21, 23);
    p.drawLine(11, 16, 21, 16);
    return QIcon(picture);
}

} // namespace

// The order matters: the pre-seed and the shut-down take references to objects made above them,
// and buildWindow hands the command port and the pre-seed to the menus. ServerSettings and
// m_splash are still null here, so the helpers get the smart pointers themselves, not what they
// will point to. The callbacks use labels and a history that buildWindow creates, so none may be
// called before it has run.
frmMain::frmMain() : QMainWindow(nullptr) {
    setObjectName("frmMain");
    setWindowTitle(QString::fromStdString(ProductName));
    setWindowIcon(programIcon());
    m_notificationIcon = std::make_unique<NotificationAreaIcon>(*this);
    m_commandPort = std::make_unique<CommandPort>(
        ServerSettings, SettingsKey, clsCmdchannel, [this](const std::string& text) { AddToHistory(text); },
        [this] { ResetConnection(false); });
    m_connection = std::make_unique<ConnectionWatch>(
        ServerSettings, clsCmdchannel, *m_commandPort,
        ConnectionWatch::View{
            [this](const std::string& text) { AddToHistory(text); },
            [this](const std::string& user, const std::string& since) { showUser(user, since); },
            [this] { showNoUser(); }});
    m_cachePreSeed = std::make_unique<CachePreSeed>(*this);
    m_shutDown = std::make_unique<ProgramShutDown>(*this, m_splash, *m_notificationIcon, *m_cachePreSeed);
    buildWindow();
    setMainDialogOwner(this);
}

// Covers a window destroyed without having been closed; after an earlier unload the call returns
// at once. The helpers are still alive here, since members are destroyed after this body. The
// dialog owner is cleared so that no later dialog gets a destroyed window as its owner.
frmMain::~frmMain() {
    Form_Unload();
    setMainDialogOwner(nullptr);
}

void frmMain::buildWindow() {
    resize(twipsToPixels(8475), twipsToPixels(5580));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xFF));
    setPalette(palette);

    // Every control sits where Form_Resize puts it, in twips, as the window's design places them.
    m_central = new QWidget(this);
    // Lets eventFilter see the inner area change size, which is the size the layout is computed
    // from.
    m_central->installEventFilter(this);
    const QString frameStyle = "QGroupBox { background: #9FA8D1; color: white; font: bold; }"
                               "QGroupBox QLabel { color: white; }";
    QFont panelFont("Arial", 12);
    panelFont.setBold(true);
    // The widgets are kept as raw pointers because each has a parent, and Qt deletes children with
    // their parent.
    auto makePanel = [&](const char* name) {
        auto* panel = new QFrame(m_central);
        panel->setObjectName(name);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(2);
        panel->setFont(panelFont);
        return panel;
    };
    auto makeFrame = [&](const char* caption, QWidget* panel, const char* name) {
        auto* frame = new QGroupBox(caption, panel);
        frame->setObjectName(name);
        // Without its own font the frame would inherit the panel's bold 12-point Arial, and its
        // labels with it.
        frame->setFont(QApplication::font());
        frame->setStyleSheet(frameStyle);
        return frame;
    };
    auto label = [](const char* text, QWidget* parent, const char* name) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        return l;
    };

    m_pnlCurrentUserInfo = makePanel("pnlCurrentUserInfo");
    m_fraCurrentUser = makeFrame("Currently Connected User ", m_pnlCurrentUserInfo, "fraCurrentUser");
    m_lblUsername = label("Username:", m_fraCurrentUser, "lblUsername");
    m_lblCurrentUser = label("", m_fraCurrentUser, "lblCurrentUser");
    m_lblConnectedAt = label("Connected at:", m_fraCurrentUser, "lblConnectedAt");
    m_lblConnectTime = label("", m_fraCurrentUser, "lblConnectTime");
    m_cmdCmdStatus = new QPushButton("Log Connection Status", m_fraCurrentUser);
    m_cmdCmdStatus->setObjectName("cmdCmdStatus");
    // As designed, or as large as its caption needs in the desktop's font.
    m_cmdCmdStatus->resize(
        QSize(twipsToPixels(2415), twipsToPixels(375)).expandedTo(m_cmdCmdStatus->sizeHint()));
    connect(m_cmdCmdStatus, &QPushButton::clicked, this, [this] { cmdCmdStatus_Click(); });

    m_pnlHistory = makePanel("pnlHistory");
    m_fraHistory = makeFrame("Event History", m_pnlHistory, "fraHistory");
    m_lvwHistory = new QTreeWidget(m_fraHistory);
    m_lvwHistory->setRootIsDecorated(false);
    m_lvwHistory->setUniformRowHeights(true);
    // The event text takes whatever width the time leaves; a text cut at the edge shows whole on hover.
    m_lvwHistory->header()->setStretchLastSection(true);
    // AddToHistory uses this object without a null check, so nothing may be logged before this
    // point.
    m_history = std::make_unique<HistoryWriter>(m_lvwHistory);

    m_lblCurrentFile = new QLabel(m_central);
    m_lblCurrentFile->setObjectName("lblCurrentFile");
    m_picPrg = new QFrame(m_central);
    m_picPrg->setObjectName("picPrg");
    m_picPrg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picPrg->setAutoFillBackground(true);
    QPalette progressPalette = m_picPrg->palette();
    progressPalette.setColor(QPalette::Window, QColor(0x9F, 0xA8, 0xD1));
    m_picPrg->setPalette(progressPalette);
    m_picPrg->installEventFilter(this);
    m_cmdCancel = new QPushButton("Cancel", m_central);
    m_cmdCancel->setObjectName("cmdCancel");
    // layoutInput reads this size back for the row's height and the button's width, so it has to
    // be set before the first Form_Resize.
    m_cmdCancel->resize(QSize(twipsToPixels(915), twipsToPixels(255)).expandedTo(m_cmdCancel->sizeHint()));
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    for (QWidget* w : {static_cast<QWidget*>(m_lblCurrentFile), static_cast<QWidget*>(m_picPrg),
                       static_cast<QWidget*>(m_cmdCancel)}) {
        w->hide();
    }
    // Comes after the controls are made: from here on the window may resize m_central, and the
    // Form_Resize that follows uses their pointers unchecked.
    setCentralWidget(m_central);

    m_menus = std::make_unique<MainWindowMenus>(*this, *m_commandPort, *m_cachePreSeed);
    // Qt holds back the resize events of a hidden window until it is shown, so the first placing
    // is done directly.
    Form_Resize();
}

// Measures in pixels and converts to twips, the unit MainWindowLayout computes in. The sizes come
// from the live controls, so another desktop font changes the layout without a change here.
MainWindowLayout::Input frmMain::layoutInput() const {
    MainWindowLayout::Input in;
    in.innerWidth = static_cast<int32_t>(m_central->width() * kTwipsPerPixel);
    in.innerHeight = static_cast<int32_t>(m_central->height() * kTwipsPerPixel);
    in.ProgressRowOpen = ProgressRowOpen;
    in.statusButtonWidth = static_cast<int32_t>(m_cmdCmdStatus->width() * kTwipsPerPixel);
    in.statusButtonHeight = static_cast<int32_t>(m_cmdCmdStatus->height() * kTwipsPerPixel);
    in.twipsPerPixel = kTwipsPerPixel;
    const auto twips = [](int pixels) { return static_cast<int32_t>(pixels * kTwipsPerPixel); };
    // The rows and captions as the desktop's font needs them; the design's sizes are the least.
    QFont title = m_fraCurrentUser->font();
    // The frame's style sheet draws its caption bold, so the height is measured in bold too.
    title.setBold(true);
    in.frameTitleHeight = twips(QFontMetrics(title).height());
    in.userRowHeight =
        twips(std::max(m_lblUsername->sizeHint().height(), m_lblCurrentUser->sizeHint().height()));
    in.userCaptionWidth =
        twips(std::max(m_lblUsername->sizeHint().width(), m_lblConnectedAt->sizeHint().width()));
    in.cancelWidth = twips(m_cmdCancel->width());
    in.progressHeight = twips(std::max(m_cmdCancel->height(), twipsToPixels(255)));
    in.currentFileHeight = twips(std::max(m_lblCurrentFile->sizeHint().height(), twipsToPixels(255)));
    // The widest time the clock can write (two-digit days and hours, every month's name, both halves of a
    // twelve-hour day: "10:48:48 PM" is wider than "8:48:48 PM"), plus the section's margins.
    int timeText = 0;
    for (int month = 1; month <= 12; ++month) {
        // Day 28 exists in each month, so the 24 sample dates are valid, and it has two digits.
        // Hours 10 and 22 give the same clock digits with the AM and the PM ending.
        for (const int hour : {10, 22}) {
            const QString sample = QString::fromStdString(
                HistoryWriter::generalDate(QDateTime(QDate(2000, month, 28), QTime(hour, 48, 48))));
            timeText = std::max(timeText, m_lvwHistory->fontMetrics().horizontalAdvance(sample));
        }
    }
    in.timeTextWidth = twips(timeText + 16);
    return in;
}

void frmMain::Form_Resize() {
    if (isMinimized()) {
        return;
    }
    const MainWindowLayout::Input in = layoutInput();
    // isHidden tells the button's own state. isVisible would be false as long as the window is not
    // shown, and a button switched on during start-up would get no room.
    const MainWindowLayout::Result r = MainWindowLayout::compute(in, !m_cmdCmdStatus->isHidden());
    auto place = [](QWidget* w, const MainWindowLayout::Rect& rect) {
        w->setGeometry(twipsToPixels(rect.left), twipsToPixels(rect.top), twipsToPixels(rect.width),
                       twipsToPixels(rect.height));
    };
    place(m_pnlCurrentUserInfo, r.pnlCurrentUserInfo);
    place(m_fraCurrentUser, r.fraCurrentUser);
    place(m_picPrg, r.picPrg);
    place(m_cmdCancel, r.cmdCancel);
    place(m_lblCurrentFile, r.lblCurrentFile);
    // Has to follow the placing of the label, because the caption is cut to the label's new width.
    showCurrentFileCaption();
    place(m_pnlHistory, r.pnlHistory);
    place(m_fraHistory, r.fraHistory);
    place(m_lvwHistory, r.lvwHistory);
    m_lvwHistory->header()->resizeSection(0, twipsToPixels(r.timeColumnWidth));
    m_lvwHistory->header()->resizeSection(1, twipsToPixels(r.eventColumnWidth));
    place(m_cmdCmdStatus, r.cmdCmdStatus);
    place(m_lblUsername, r.lblUsername);
    place(m_lblCurrentUser, r.lblCurrentUser);
    place(m_lblConnectedAt, r.lblConnectedAt);
    place(m_lblConnectTime, r.lblConnectTime);
    for (QWidget* w : {static_cast<QWidget*>(m_lblCurrentFile), static_cast<QWidget*>(m_picPrg),
                       static_cast<QWidget*>(m_cmdCancel)}) {
        // ProgressRowOpen decides both the room the row gets and whether it shows, so the two
        // can't disagree.
        w->setVisible(ProgressRowOpen);
    }
}

// Watches two widgets without subclassing them. Both events are passed on afterwards, so the
// progress frame still draws its own border after the bar.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_central && event->type() == QEvent::Resize) {
        Form_Resize();
    }
    if (watched == m_picPrg && event->type() == QEvent::Paint) {
        QPainter p(m_picPrg);
        const QRect inner = m_picPrg->contentsRect();
        // Multiplied before dividing, since the arithmetic is in whole numbers: 40 percent of 200
        // pixels is 200 * 40 / 100 = 80, while 40 / 100 alone would be 0. The clamp keeps the bar
        // inside the frame for a percentage out of range.
        p.fillRect(inner.left(), inner.top(), inner.width() * std::clamp(m_progressPercent, 0, 100) / 100,
                   inner.height(), QColor(0, 0, 0xFF));
    }
    return QMainWindow::eventFilter(watched, event);
}

// m_startUp is set just while the start-up runs; requestUnload uses that to decide whether to hand
// the request to it or to close the window.
bool frmMain::Form_Load() {
    m_startUp = std::make_unique<ProgramStartUp>(*this, m_splash);
    const bool up = m_startUp->run();
    m_startUp.reset();
    return up;
}

void frmMain::unloadWith(ExitCode code) {
    // Stored before unloading, because Form_Unload passes m_exitCode to Ended.
    m_exitCode = code;
    Form_Unload();
}

void frmMain::takeProfile(const std::string& profileName) {
    SettingsKey = ProgramRootKey + "\\Profiles\\" + profileName;
    m_history->setSettingsKey(SettingsKey);
    // Appended to the present title, so a second call would leave both profile names in it.
    setWindowTitle(windowTitle() + QString::fromStdString(" - " + profileName));
}

cHUBServerSettings& frmMain::createServerSettings() {
    ServerSettings = std::make_unique<cHUBServerSettings>();
    // The history gets a plain pointer while ServerSettings keeps the ownership. m_history is
    // declared later in the class, so it is destroyed before the settings.
    m_history->setSettings(ServerSettings.get());
    return *ServerSettings;
}

void frmMain::prepareHistoryAndUser() {
    m_lvwHistory->setHeaderLabels({"Time", "Event"});
    // A starting width; the next Form_Resize replaces it with the measured one.
    m_lvwHistory->header()->resizeSection(0, twipsToPixels(1800));
    showNoUser();
}

void frmMain::showStatusButton(bool shown) {
    m_cmdCmdStatus->setVisible(shown);
    // The connection time runs to the button, or to the frame's edge without it.
    Form_Resize();
}

void frmMain::showHelpEntries(bool helpFile, bool tipOfTheDay, bool tutorials) {
    m_menus->showHelpEntries(helpFile, tipOfTheDay, tutorials);
}

// The first showing is centred on the screen, at the size the limiter gives the window as it shows; from then
// on the window stays where the operator puts it.
void frmMain::showFirstTime() {
    show();
    if (const QScreen* screen = this->screen()) {
        // The frame's size counts the title bar and borders, so the whole window is centred: with
        // the centre at (960, 540) and a frame of 580 by 400 it moves to (670, 340).
        move(screen->availableGeometry().center() -
             QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    m_notificationIcon->SetSysTray("");
}

// When mayRun refuses, nothing changes and m_unloaded stays false, so a later call can try again.
void frmMain::Form_Unload() {
    if (m_unloaded || !m_shutDown->mayRun()) {
        return;
    }
    // Set before the shut-down runs, so that a call arriving during it returns at once instead of
    // starting a second one.
    m_unloaded = true;
    m_shutDown->run();
    hide();
    if (Ended) {
        Ended(m_exitCode);
    }
}

// Picks the way out by what is running: nothing when already unloaded, the start-up's own end, an
// open modal dialog first, otherwise a normal close.
void frmMain::requestUnload() {
    if (m_unloaded) {
        return;
    }
    if (m_startUp) {
        m_startUp->requestEnd();
        return;
    }
    // An open dialog is answered first (as if cancelled); the unload follows once its caller has finished.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        // The retry starts from the top, so stacked dialogs are closed one per round. With the
        // window as its context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(50, this, [this] { requestUnload(); });
        return;
    }
    close();
}

// Form_Unload returns nothing, so m_unloaded tells whether it ran. A refused shut-down leaves the
// window open.
void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    if (m_unloaded) {
        event->accept();
    } else {
        event->ignore();
    }
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // ServerSettings is tested before it is used, because the window exists before
    // createServerSettings has run.
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !ServerSettings ||
        !ServerSettings->MinimiseToTray) {
        return;
    }
    // Hidden, the window could only come back through the icon: without a notification area it stays.
    if (m_notificationIcon->shown() && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Deferred to the event loop, so the window is not hidden from inside its own state
        // change.
        QTimer::singleShot(0, this, [this] { hide(); });
    }
}

bool frmMain::trayIconShown() const {
    return m_notificationIcon->shown();
}

void frmMain::Before(bool& handled, int32_t& returnValue, QWidget* window, uint32_t message, intptr_t wParam,
                     intptr_t lParam) {
    // Without a limiter the result is 0 and handled keeps the value the caller gave it.
    returnValue = SizeLimiter ? SizeLimiter->ProcessMessage(window, message, wParam, lParam, handled) : 0;
}

void frmMain::After(int32_t& /*returnValue*/, QWidget* /*window*/, uint32_t /*message*/, intptr_t /*wParam*/,
                    intptr_t /*lParam*/) {}

// ---- history and the connected user

void frmMain::AddToHistory(const std::string& text) {
    m_history->add(text);
}

void frmMain::setEchoHistory(bool echo) {
    m_history->setEcho(echo);
}

void frmMain::showUser(const std::string& user, const std::string& since) {
    m_lblCurrentUser->setText(QString::fromStdString(user));
    m_lblConnectTime->setText(QString::fromStdString(since));
}

void frmMain::showNoUser() {
    m_lblCurrentUser->setText("No User Logged In");
    m_lblConnectTime->setText("");
}

// Reads the label back, so with nobody connected it returns "No User Logged In", not an empty
// text.
std::string frmMain::currentUser() const {
    return m_lblCurrentUser->text().toStdString();
}

std::string frmMain::connectTime() const {
    return m_lblConnectTime->text().toStdString();
}

bool frmMain::cmdCmdStatusVisible() const {
    return !m_cmdCmdStatus->isHidden();
}

void frmMain::mnuUpdateInfo_Click() {
    m_menus->mnuUpdateInfo_Click();
}

frmPrintPreview* frmMain::updateViewer() const {
    return m_menus->updateViewer();
}

// ---- the progress row, which a pre-seed shows

void frmMain::PreSeedCache(const std::string& strHDStart, const std::string& strHDEnd, bool bForceReCache) {
    m_cachePreSeed->PreSeedCache(strHDStart, strHDEnd, bForceReCache);
}

CacheSeedWalk* frmMain::preSeed() const {
    return m_cachePreSeed->walk();
}

void frmMain::OpenPrgPanel() {
    ProgressRowOpen = true;
    // Reset before the row shows, so the bar doesn't open at the last run's percentage.
    m_progressPercent = 0;
    Form_Resize();
    repaint();
}

void frmMain::ClosePrgPanel() {
    ProgressRowOpen = false;
    Form_Resize();
    repaint();
}

// update() just queues a paint and processEvents() delivers it, together with any waiting clicks.
// A click on Cancel or a request to end can therefore run inside this call, and the caller has to
// expect changed state when it returns.
void frmMain::DrawProgress(int32_t percent) {
    m_progressPercent = percent;
    m_picPrg->update();
    QCoreApplication::processEvents();
}

void frmMain::showCurrentFile(const std::string& caption) {
    // The whole caption is kept because Form_Resize cuts it afresh: a wider window shows more of
    // it again.
    m_currentFileCaption = QString::fromStdString(caption);
    showCurrentFileCaption();
}

void frmMain::showPreSeedRunning(bool running) {
    if (running) {
        OpenPrgPanel();
    } else {
        ClosePrgPanel();
    }
    m_menus->enableForPreSeed(running);
}

// May run while the pre-seed is still on the call stack, through the event handling in
// DrawProgress.
void frmMain::cmdCancel_Click() {
    m_cachePreSeed->cancel();
}

std::string frmMain::currentFileCaption() const {
    return m_currentFileCaption.toStdString();
}

// The caption shows what fits the label; the whole of it is the label's tooltip.
void frmMain::showCurrentFileCaption() {
    m_lblCurrentFile->setText(cutToWidth(m_currentFileCaption, m_lblCurrentFile->fontMetrics(),
                                         m_lblCurrentFile->contentsRect().width()));
    // A caption shown whole gets an empty tooltip, which also removes the one left by a longer
    // caption.
    m_lblCurrentFile->setToolTip(m_lblCurrentFile->text() == m_currentFileCaption ? QString()
                                                                                  : m_currentFileCaption);
}
