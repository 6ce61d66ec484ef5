/*
 * Builds the settings dialog in code, fills it from a cHUBServerSettings and writes the values
 * back when OK passes its checks. install registers it as that class's dialog; each showing makes
 * a new form, whose DisplaySettings fills it, runs it modally and returns m_okFlag. Edits reach
 * changed(), which enables OK, so fill sets the button's state after it has loaded the controls.
 * The formats are edited as copies, and cmdOK_Click makes all its checks before the first field is
 * written, so Cancel or a refusal leaves the settings object untouched. Storing the values in the
 * registry is the caller's work.
 */
#include "server/settings/frmHUBServerSettings.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioFormatEditor.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/DialogOwner.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/QtColour.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cControlUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/uFilePathBrowse.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// A format label's caption: a blank, then the format. Joined as QStrings: GCC 12 warns falsely (-Wrestrict)
// on " " + std::string&&.
QString formatCaption(const AudioFormat& format) {
    return QStringLiteral(" ") + QString::fromStdString(format.DisplayText());
}

// Positions and sizes of the form are in twips, laid out as its path boxes are.
QRect tw(int left, int top, int width, int height) {
    constexpr auto px = uFilePathBrowse::Pixels;
    return QRect(px(left), px(top), px(width), px(height));
}

// A gap of the design, in twips: 120 around a frame's contents and between frames, 60 between rows.
int gap(int twips) {
    return uFilePathBrowse::Pixels(twips);
}

constexpr int32_t kWindowBackground = static_cast<int32_t>(0x80000005);
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
constexpr int32_t kFormBackColour = 0x00FFC0C0;
constexpr int32_t kDownloadTypes = 16;
constexpr int32_t kUploadTypes = 18;
constexpr int32_t kEditFlags = 32767;
// These limits are doubles because they are compared with what numericValue returns, before it is
// rounded.
constexpr double kMaxPort = 32000;
constexpr double kMaxIdleMinutes = 1440;

// A box's background: the window colour while enabled, the button face while disabled.
void setBoxLook(QLineEdit* box) {
    // Qt picks the colour group itself when a box is enabled or disabled, so one call is enough.
    // Active and Inactive get the same colour, so the box does not change when the window loses
    // the focus.
    QPalette p = box->palette();
    p.setColor(QPalette::Active, QPalette::Base, QtColour(kWindowBackground));
    p.setColor(QPalette::Inactive, QPalette::Base, QtColour(kWindowBackground));
    p.setColor(QPalette::Disabled, QPalette::Base, QtColour(kButtonFace));
    box->setPalette(p);
}

// The leading number of a text, 0 when there is none (blanks before it are skipped).
double numericValue(const QString& text) {
    // Collects a sign, digits and at most one point, then stops: "12abc" gives 12 and "1.5.2"
    // gives 1.5. An exponent is not read, so "1e5" gives 1.
    const std::string s = text.trimmed().toStdString();
    size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        number += s[i++];
    }
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            number += s[i];
        } else if (s[i] == '.' && !point) {
            point = true;
            number += s[i];
        } else {
            break;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // strtod consumes nothing when the collected text is empty or just a sign or point, and the
    // result is then 0.
    return end == number.c_str() ? 0.0 : value;
}

int32_t toInt32(double value) {
    // Rounds to the nearest whole number, in the default mode with halves going to the even one:
    // 2.5 gives 2, 3.5 gives 4. The limits are tested before the cast, because casting a double
    // that does not fit is undefined.
    const double r = std::nearbyint(value);
    if (r <= std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (r >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(r);
}

int16_t toInt16(double value) {
    // Clamps in two stages: 40000 passes toInt32 unchanged and ends as 32767.
    const int32_t v = toInt32(value);
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

std::string profileFile() {
    return App().Path + "/hub.prx";
}

// Shows a stored value whole: a box keeps its length limit for typing, but a longer stored value is not cut,
// or OK after some other change would store the cut value in its place.
void showValue(QLineEdit* box, const QString& text) {
    // setText cuts a text to the box's limit, so the limit has to be raised first.
    if (text.size() > box->maxLength()) {
        box->setMaxLength(static_cast<int>(text.size()));
    }
    box->setText(text);
}

// Two folder texts name the same folder (after resolving "..", "." and links that exist).
bool sameFolder(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // Made absolute first, so a relative name is compared by the place it stands for in the
    // current directory. If resolving fails, the text is only tidied.
    const auto norm = [](const std::string& text) {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(fs::absolute(fs::path(text), ec), ec);
        if (ec) {
            p = fs::path(text).lexically_normal();
        }
        std::string s = p.string();
        // A trailing slash would make "/srv/a/" differ from "/srv/a". The root keeps its only
        // slash.
        while (s.size() > 1 && s.back() == '/') {
            s.pop_back();
        }
        return s;
    };
    return norm(a) == norm(b);
}

} // namespace

// The pages are built before cmdOK exists, and their controls are already connected to changed(),
// which uses that button. The build functions must therefore not set a text or tick a box; fill
// does that later.
frmHUBServerSettings::frmHUBServerSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("frmHUBServerSettings");
    setWindowTitle("Settings");
    // CustomizeWindowHint drops the window manager's usual buttons, leaving just the title and the
    // close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    // The desktop's font: the dialog lays itself out to fit its texts in it.
    QPalette p = palette();
    p.setColor(QPalette::Window, QtColour(kFormBackColour));
    setPalette(p);
    setAutoFillBackground(true);

    tbsSettings = new QTabWidget(this);
    tbsSettings->setObjectName("tbsSettings");
    auto* network = new QWidget;
    auto* audio = new QWidget;
    auto* other = new QWidget;
    // The pages are button face, as the tab control draws them, not the form's colour.
    for (QWidget* page : {network, audio, other}) {
        QPalette pagePalette = page->palette();
        pagePalette.setColor(QPalette::Window, QtColour(kButtonFace));
        page->setPalette(pagePalette);
        page->setAutoFillBackground(true);
    }
    // The order fixes the page numbers: 0 for network, 1 for audio, 2 for other. fill and the
    // checks behind OK select pages by these numbers, so a page inserted here means changing them
    // too.
    tbsSettings->addTab(network, "&Network");
    tbsSettings->addTab(audio, "&Audio");
    tbsSettings->addTab(other, "&Other");
    buildNetworkTab(network);
    buildAudioTab(audio);
    buildOtherTab(other);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    for (QPushButton* button : {cmdOK, cmdCancel}) {
        button->setMinimumSize(tw(0, 0, 1215, 375).size());
    }
    connect(cmdOK, &QPushButton::clicked, this, &frmHUBServerSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmHUBServerSettings::cmdCancel_Click);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(gap(120), gap(120), gap(120), gap(135));
    form->setSpacing(gap(165));
    form->addWidget(tbsSettings, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addSpacing(gap(105));
    buttons->addWidget(cmdCancel);
    form->addLayout(buttons);
    // The designed size, or larger where the texts need it at the desktop's font.
    const QSize designed = tw(0, 0, 7095, 4710).size();
    // Width and height are compared separately, so the form can grow in one direction alone. The
    // hint covers the pages and buttons only once they are in the layout, which is why the size is
    // set this late.
    setFixedSize(designed.expandedTo(form->sizeHint()));

    // Form load: the first tab, and cart boxes as long as the audio store's last reference.
    tbsSettings->setCurrentIndex(0);
    // A last reference of four characters limits both cart boxes to four. With no audio store, or
    // an empty reference, they keep the limit they were made with.
    const std::string last = gPlayoutAudio ? gPlayoutAudio->LastHDRef("") : std::string();
    if (!last.empty()) {
        txtVoiceLinkStartCart->setMaxLength(static_cast<int>(last.size()));
        txtVoiceLinkEndcart->setMaxLength(static_cast<int>(last.size()));
    }
}

frmHUBServerSettings::~frmHUBServerSettings() = default;

// Common to all the dialog's number boxes: the event filter screens their keys and selects their
// text on focus, and each change of text, by the user or by code, reaches changed(). A maxLength
// of 0 leaves Qt's own limit in place.
QLineEdit* frmHUBServerSettings::numberBox(QWidget* parent, const char* name, int maxLength) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    if (maxLength > 0) {
        box->setMaxLength(maxLength);
    }
    setBoxLook(box);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, &frmHUBServerSettings::changed);
    return box;
}

// stateChanged is also sent when code changes the tick, so filling the form enables OK as a side
// effect.
QCheckBox* frmHUBServerSettings::checkBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    connect(box, &QCheckBox::stateChanged, this, &frmHUBServerSettings::changed);
    return box;
}

namespace {

// A label that takes its box's focus through its access key.
QLabel* labelFor(const char* name, const char* caption, QWidget* box, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(box);
    return label;
}

// A page's frames one under the other, the space left below them.
QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(gap(120), gap(120), gap(120), gap(120));
    layout->setSpacing(gap(60));
    return layout;
}

// A frame's layout: its contents 120 twips in from its sides, below its caption.
template <typename Layout> Layout* frameLayout(QGroupBox* frame) {
    // Giving the frame to the constructor installs the layout on it. A widget can have just one
    // layout, so call this once for each frame.
    auto* layout = new Layout(frame);
    layout->setContentsMargins(gap(120), gap(60), gap(120), gap(120));
    layout->setSpacing(gap(60));
    return layout;
}

// A number box as wide as its design, wider where the desktop's font needs it for its digits.
void designWidth(QLineEdit* box, int twips, int digits) {
    // Measures a row of zeros in the box's font and adds 12 pixels beside the text. The larger of
    // that and the designed width wins, so a small font does not shrink the box.
    const int text = box->fontMetrics().horizontalAdvance(QString(digits, '0')) + 12;
    box->setFixedWidth(std::max(tw(0, 0, twips, 0).width(), text));
}

} // namespace

void frmHUBServerSettings::buildNetworkTab(QWidget* page) {
    auto* fraConnection = new QGroupBox("Connection:", page);
    fraConnection->setObjectName("fraConnection");
    // Made in the order the Tab key takes them: a check box before the boxes it governs.
    txtCmdPort = numberBox(fraConnection, "txtCmdPort", 5);
    txtDataPort = numberBox(fraConnection, "txtDataPort", 5);
    chkIdleTimeout = checkBox(fraConnection, "chkIdleTimeout", "Close connection when &idle for more than");
    txtIdleTimeout = numberBox(fraConnection, "txtIdleTimeout", 3);
    designWidth(txtCmdPort, 855, 5);
    designWidth(txtDataPort, 855, 5);
    designWidth(txtIdleTimeout, 615, 3);
    auto* lblCmdPort = labelFor("lblCmdPort", "&Command Port:", txtCmdPort, fraConnection);
    auto* lblDataPort = labelFor("lblDataPort", "&Data Port:", txtDataPort, fraConnection);
    auto* lblIdleTimeout = new QLabel("minutes.", fraConnection);
    lblIdleTimeout->setObjectName("lblIdleTimeout");
    auto* connection = frameLayout<QGridLayout>(fraConnection);
    connection->setHorizontalSpacing(gap(60));
    connection->addWidget(lblCmdPort, 0, 0);
    connection->addWidget(txtCmdPort, 0, 1);
    // An empty column that keeps the command port and data port pairs apart.
    connection->addItem(new QSpacerItem(tw(0, 0, 240, 0).width(), 0), 0, 2);
    connection->addWidget(lblDataPort, 0, 3);
    connection->addWidget(txtDataPort, 0, 4);
    // Spans columns 0 to 3, which puts the minutes box in column 4, right under the data port box.
    connection->addWidget(chkIdleTimeout, 1, 0, 1, 4);
    connection->addWidget(txtIdleTimeout, 1, 4);
    connection->addWidget(lblIdleTimeout, 1, 5);
    // Column 6 holds nothing and takes all the spare width, so the other columns stay together at
    // the left.
    connection->setColumnStretch(6, 1);
    connect(chkIdleTimeout, &QCheckBox::stateChanged, this, &frmHUBServerSettings::chkIdleTimeout_Click);

    chkAllowCaching = checkBox(page, "chkAllowCaching", "&Keep a local cache of audio files:");
    connect(chkAllowCaching, &QCheckBox::stateChanged, this, &frmHUBServerSettings::chkAllowCaching_Click);
    fraCaching = new QGroupBox(page);
    fraCaching->setObjectName("fraCaching");
    // This box holds the cache folder; uFilePathBrowse2 on the last page holds the logs folder.
    uFilePathBrowse1 = new uFilePathBrowse(fraCaching);
    uFilePathBrowse1->setObjectName("uFilePathBrowse1");
    uFilePathBrowse1->BrowserType(2);
    uFilePathBrowse1->Caption("Audio Cache Folder:");
    chkAllowClientToClearCache =
        checkBox(fraCaching, "chkAllowClientToClearCache", "Allow the client to c&lear the server cache");
    auto* caching = frameLayout<QVBoxLayout>(fraCaching);
    caching->addWidget(uFilePathBrowse1);
    caching->addWidget(chkAllowClientToClearCache);
    connect(uFilePathBrowse1, &uFilePathBrowse::Changed, this, &frmHUBServerSettings::changed);

    auto* layout = pageLayout(page);
    layout->addWidget(fraConnection);
    // The check box heads the frame whose controls it governs.
    layout->addWidget(chkAllowCaching);
    layout->addWidget(fraCaching);
    layout->addStretch(1);
}

void frmHUBServerSettings::buildAudioTab(QWidget* page) {
    // Builds the part that both format frames share. It sets the caller's label and button
    // pointers through references and returns the grid, so the caller can add rows below; the
    // upload frame uses row 2.
    const auto formatRow = [&](QGroupBox* frame, const char* descName, const char* desc, QLabel*& label,
                               const char* labelName, QToolButton*& button, const char* buttonName) {
        auto* lblDesc = new QLabel(desc, frame);
        lblDesc->setObjectName(descName);
        lblDesc->setWordWrap(true);
        label = new QLabel(frame);
        label->setObjectName(labelName);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumHeight(tw(0, 0, 0, 315).height());
        button = new QToolButton(frame);
        button->setObjectName(buttonName);
        // At least as tall as the label beside it, and square, so the row stays even with a large
        // desktop font.
        button->setFixedSize(tw(0, 0, 315, 315)
                                 .size()
                                 .expandedTo(QSize(label->sizeHint().height(), label->sizeHint().height())));
        button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        button->setAutoRaise(true);
        ControlUtility.ClickOnEnter(button);
        auto* grid = frameLayout<QGridLayout>(frame);
        grid->addWidget(lblDesc, 0, 0, 1, 2);
        grid->addWidget(label, 1, 0);
        grid->addWidget(button, 1, 1);
        grid->setColumnStretch(0, 1);
        return grid;
    };

    auto* fraDownloadFormats = new QGroupBox("Download Format:", page);
    fraDownloadFormats->setObjectName("fraDownloadFormats");
    formatRow(fraDownloadFormats, "lblFormatDesc",
              "Choose the audio format that remote users will hear when previewing segues:",
              lblDownloadFormat, "lblDownloadFormat", cmdEditDLFormat, "cmdEditDLFormat");
    cmdEditDLFormat->setToolTip("Edit an Allowed Download Format");
    // The member is named inside the lambda, so each click works on the copy fill has made by
    // then, not on the pointer as it was when the button was connected.
    connect(cmdEditDLFormat, &QToolButton::clicked, this,
            [this] { editFormat(m_downloadFormat, kDownloadTypes, lblDownloadFormat); });

    auto* fraUploadFormats = new QGroupBox("Upload Format:", page);
    fraUploadFormats->setObjectName("fraUploadFormats");
    QGridLayout* upload = formatRow(
        fraUploadFormats, "lblUploadFormatDesc",
        "Choose the audio format that links recorded by remote users will be uploaded at:", lblUploadFormat,
        "lblUploadFormat", cmdEditULFormat, "cmdEditULFormat");
    connect(cmdEditULFormat, &QToolButton::clicked, this,
            [this] { editFormat(m_uploadFormat, kUploadTypes, lblUploadFormat); });
    chkNormaliseLink = checkBox(fraUploadFormats, "chkNormaliseLink", "Nor&malise Links to");
    txtNormalise = numberBox(fraUploadFormats, "txtNormalise", 2);
    designWidth(txtNormalise, 435, 2);
    auto* lblNormalPercentage = new QLabel("%", fraUploadFormats);
    lblNormalPercentage->setObjectName("lblNormalPercentage");
    auto* normalise = new QHBoxLayout;
    normalise->addWidget(chkNormaliseLink);
    normalise->addWidget(txtNormalise);
    normalise->addWidget(lblNormalPercentage);
    normalise->addStretch(1);
    upload->addLayout(normalise, 2, 0, 1, 2);

    // A child of the page, not of the frame it governs: disabling the frame disables its children,
    // and the box could then not be ticked again.
    chkOverrideVoiceLinkRange = checkBox(page, "chkOverrideVoiceLinkRange",
                                         "&Use an alternate cart range for remotely recorded links:");
    connect(chkOverrideVoiceLinkRange, &QCheckBox::stateChanged, this,
            &frmHUBServerSettings::chkOverrideVoiceLinkRange_Click);
    fraLinkRange = new QGroupBox(page);
    fraLinkRange->setObjectName("fraLinkRange");
    // No limit is given here, because the constructor sets it afterwards from the audio store's
    // last reference.
    txtVoiceLinkStartCart = numberBox(fraLinkRange, "txtVoiceLinkStartCart", 0);
    txtVoiceLinkEndcart = numberBox(fraLinkRange, "txtVoiceLinkEndcart", 0);
    designWidth(txtVoiceLinkStartCart, 975, 5);
    designWidth(txtVoiceLinkEndcart, 975, 5);
    lblVoiceCartRangeDesc[0] =
        labelFor("lblVoiceCartRangeDesc0", "Store remotely recorded links &between cart",
                 txtVoiceLinkStartCart, fraLinkRange);
    lblVoiceCartRangeDesc[1] =
        labelFor("lblVoiceCartRangeDesc1", "and ca&rt", txtVoiceLinkEndcart, fraLinkRange);
    auto* range = frameLayout<QHBoxLayout>(fraLinkRange);
    range->addWidget(lblVoiceCartRangeDesc[0]);
    range->addWidget(txtVoiceLinkStartCart);
    range->addWidget(lblVoiceCartRangeDesc[1]);
    range->addWidget(txtVoiceLinkEndcart);
    range->addStretch(1);
    // Disabled from the start, since fill calls the slot that switches them only when a range is
    // stored. The list's type is spelled out because labels and line edits share no type the
    // compiler could deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{lblVoiceCartRangeDesc[0], lblVoiceCartRangeDesc[1],
                                                      txtVoiceLinkStartCart, txtVoiceLinkEndcart}) {
        w->setEnabled(false);
    }

    auto* layout = pageLayout(page);
    layout->addWidget(fraDownloadFormats);
    layout->addWidget(fraUploadFormats);
    layout->addWidget(chkOverrideVoiceLinkRange);
    layout->addWidget(fraLinkRange);
    layout->addStretch(1);
}

void frmHUBServerSettings::buildOtherTab(QWidget* page) {
    auto* fraLogin = new QGroupBox("Security Options:", page);
    fraLogin->setObjectName("fraLogin");
    chkAllowBlankPasswords =
        checkBox(fraLogin, "chkAllowBlankPasswords", "Allow Users with &blank passwords to login");
    frameLayout<QVBoxLayout>(fraLogin)->addWidget(chkAllowBlankPasswords);

    auto* fraLogging = new QGroupBox("Logging:", page);
    fraLogging->setObjectName("fraLogging");
    uFilePathBrowse2 = new uFilePathBrowse(fraLogging);
    uFilePathBrowse2->setObjectName("uFilePathBrowse2");
    uFilePathBrowse2->BrowserType(2);
    uFilePathBrowse2->Caption("Store Log Files here:");
    frameLayout<QVBoxLayout>(fraLogging)->addWidget(uFilePathBrowse2);
    connect(uFilePathBrowse2, &uFilePathBrowse::Changed, this, &frmHUBServerSettings::changed);

    auto* fraOther = new QGroupBox("Other Options:", page);
    fraOther->setObjectName("fraOther");
    chkMinimiseToTray = checkBox(fraOther, "chkMinimiseToTray", "&Minimise to the System Tray");
    frameLayout<QVBoxLayout>(fraOther)->addWidget(chkMinimiseToTray);

    auto* layout = pageLayout(page);
    layout->addWidget(fraLogin);
    layout->addWidget(fraLogging);
    layout->addWidget(fraOther);
    layout->addStretch(1);
}

// Call this before the settings are first asked to show their dialog; until then DisplaySettings
// there returns false without showing anything.
void frmHUBServerSettings::install() {
    AudioFormatEditor::install();
    cHUBServerSettings::setDialog([](cHUBServerSettings& settings, bool bEnableOK) {
        // Without a widget application (a headless run) there is nothing to show.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return false;
        }
        // A new form for each showing, so nothing carries over from the last one, such as a cache
        // folder box that was forced open.
        frmHUBServerSettings form(DialogOwner());
        return form.DisplaySettings(&settings, bEnableOK);
    });
}

// The result is true only when cmdOK_Click got to its end. A null argument gives false and shows
// nothing.
bool frmHUBServerSettings::DisplaySettings(cHUBServerSettings* clsSettings, bool bEnableOK) {
    if (!clsSettings) {
        return false;
    }
    fill(*clsSettings, bEnableOK);
    exec();
    const bool result = m_okFlag;
    // The pointer is valid just while the dialog runs. cmdOK_Click does nothing once it is null.
    m_settings = nullptr;
    return result;
}

void frmHUBServerSettings::fill(cHUBServerSettings& s, bool bEnableOK) {
    showValue(txtCmdPort, QString::number(s.ListenPort));
    showValue(txtDataPort, QString::number(s.DataPort));

    chkIdleTimeout->setChecked(s.IdleAllowTimeout);
    // Shown in whole minutes with the remainder dropped: 300 seconds show as 5. cmdOK_Click
    // multiplies by 60 again.
    showValue(txtIdleTimeout, QString::number(s.IdleTimeoutSecs / 60));
    // Called directly because setChecked sends no signal when the tick is already as wanted, and
    // the box's look would then not be set.
    chkIdleTimeout_Click();

    chkMinimiseToTray->setChecked(s.MinimiseToTray);
    uFilePathBrowse2->FilePath(s.LogsFolder);
    uFilePathBrowse1->FilePath(s.CacheFolder);

    chkAllowCaching->setChecked(s.AllowServerToCacheCarts);
    chkAllowClientToClearCache->setChecked(s.AllowClientToClearCache);
    chkAllowBlankPasswords->setChecked(s.AllowBlankPasswordLogins);
    chkNormaliseLink->setChecked(s.NormaliseUploads);
    showValue(txtNormalise, QString::number(s.NormaliseUploadsPercent));
    // Has to come after the cache folder is filled in, because the slot looks at whether that box
    // is empty.
    chkAllowCaching_Click();

    // A range counts as set when either cart is above 0. Both at 0 means no alternate range, which
    // is what cmdOK_Click stores for an unticked box.
    if (s.SegueLinkLastCart() > 0 || s.SegueLinkFirstCart() > 0) {
        chkOverrideVoiceLinkRange->setChecked(true);
        chkOverrideVoiceLinkRange_Click();
        showValue(txtVoiceLinkStartCart, QString::number(s.SegueLinkFirstCart()));
        showValue(txtVoiceLinkEndcart, QString::number(s.SegueLinkLastCart()));
    }

    // Clones, so that an edit followed by Cancel leaves the formats in the settings as they were.
    // A missing format starts as a plain new one.
    m_downloadFormat = s.SongFormat() ? s.SongFormat()->Clone() : std::make_shared<AudioFormat>();
    m_downloadFormat->ProfileFile(profileFile());
    m_uploadFormat = s.LinkFormat() ? s.LinkFormat()->Clone() : std::make_shared<AudioFormat>();
    m_uploadFormat->ProfileFile(profileFile());
    refreshFormatLabels();

    m_settings = &s;
    m_okFlag = false;
    // Set last, because loading the controls above has already enabled OK through changed(). With
    // bEnableOK false the button waits for the first real edit.
    cmdOK->setEnabled(bEnableOK);
    // The dialog opens on its first field, or on the folder the start has just named missing.
    tbsSettings->setCurrentIndex(0);
    txtCmdPort->setFocus();
    if (s.folderToOpenOn() == "LogsFolder") {
        tbsSettings->setCurrentIndex(2);
        uFilePathBrowse2->setFocus();
    } else if (s.folderToOpenOn() == "CacheFolder") {
        // Set before the slot runs, so the box opens even when caching is off; a disabled box
        // could not take the focus. The page is already right, since the cache folder is on the
        // first one.
        m_cacheFolderNeeded = true;
        chkAllowCaching_Click();
        uFilePathBrowse1->setFocus();
    }
}

// Works in one direction only: setting a value back to what it was does not disable OK again.
void frmHUBServerSettings::changed() {
    cmdOK->setEnabled(true);
}

// Switching the limit off greys the box but keeps its number, and cmdOK_Click stores that number
// along with the switch.
void frmHUBServerSettings::chkIdleTimeout_Click() {
    const bool on = chkIdleTimeout->isChecked();
    txtIdleTimeout->setEnabled(on);
    QPalette p = txtIdleTimeout->palette();
    const QColor colour = QtColour(on ? kWindowBackground : kButtonFace);
    p.setColor(QPalette::Active, QPalette::Base, colour);
    p.setColor(QPalette::Inactive, QPalette::Base, colour);
    p.setColor(QPalette::Disabled, QPalette::Base, colour);
    txtIdleTimeout->setPalette(p);
}

void frmHUBServerSettings::chkAllowCaching_Click() {
    const bool on = chkAllowCaching->isChecked();
    // The cache folder is needed even while caching is off (the settings load only when it exists): its box
    // stays open while it is empty and once OK has refused it, so no message points at a closed box.
    const bool folderOpen = on || m_cacheFolderNeeded || uFilePathBrowse1->FilePath().empty();
    // The frame has to follow the box, because a disabled frame would disable the box inside it.
    // The option to clear the cache depends on the tick alone.
    uFilePathBrowse1->Enabled(folderOpen);
    chkAllowClientToClearCache->setEnabled(on);
    fraCaching->setEnabled(folderOpen);
}

// Unticking leaves the cart numbers in their boxes, so ticking again brings them back while the
// dialog is open.
void frmHUBServerSettings::chkOverrideVoiceLinkRange_Click() {
    const bool on = chkOverrideVoiceLinkRange->checkState() != Qt::Unchecked;
    fraLinkRange->setEnabled(on);
    lblVoiceCartRangeDesc[0]->setEnabled(on);
    lblVoiceCartRangeDesc[1]->setEnabled(on);
    ControlUtility.EnableControl(txtVoiceLinkStartCart, on);
    ControlUtility.EnableControl(txtVoiceLinkEndcart, on);
}

void frmHUBServerSettings::editFormat(std::shared_ptr<AudioFormat>& copy, int32_t typeMask, QLabel* label) {
    // A false return leaves the copy's label and the OK button alone.
    if (!copy || !copy->EditFormat(typeMask, kEditFlags)) {
        return;
    }
    // The path is set again after an edit, so the format goes on referring to this program's own
    // profile file.
    copy->ProfileFile(profileFile());
    label->setText(formatCaption(*copy));
    // A label sends no signal when its text is set, so the edit has to be reported by hand.
    changed();
}

// Both copies must exist, so fill makes them before it calls this.
void frmHUBServerSettings::refreshFormatLabels() {
    lblDownloadFormat->setText(formatCaption(*m_downloadFormat));
    lblUploadFormat->setText(formatCaption(*m_uploadFormat));
}

// Shows the message, then leads the user to the field at fault. A negative tab keeps the current
// page and a null focus leaves the focus alone. The answer is always false, so checkFolder can
// return it directly.
bool frmHUBServerSettings::refuse(const char* message, int tab, QWidget* focus) {
    MsgBox(message, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
    if (tab >= 0) {
        tbsSettings->setCurrentIndex(tab);
    }
    // The cache folder box may be closed because caching is off. It is opened before it gets the
    // focus and stays open for as long as this form lives.
    if (focus == uFilePathBrowse1 && !m_cacheFolderNeeded) {
        m_cacheFolderNeeded = true;
        chkAllowCaching_Click();
    }
    if (focus) {
        focus->setFocus();
    }
    return false;
}

bool frmHUBServerSettings::checkFolder(uFilePathBrowse* path, int tab, const char* missing,
                                       const char* uncreatable) {
    const std::string folder = path->FilePath();
    if (folder.empty()) {
        return refuse(missing, tab, path);
    }
    if (!FileUtility.FolderExists(folder)) {
        bool created = false;
        FileUtility.CreateFolder(folder, true, created);
        // Looks for the folder itself and does not rely on the created flag. A folder made here
        // stays, even if a later check refuses OK.
        if (!FileUtility.FolderExists(folder)) {
            return refuse(uncreatable, tab, path);
        }
    }
    return true;
}

// The checks stop at the first problem, show it and leave the dialog open. Both folders are dealt
// with before the numbers, so they may already have been created when a port is refused.
void frmHUBServerSettings::cmdOK_Click() {
    if (!m_settings) {
        return;
    }
    // The cache folder is checked (and made) even while caching is off: the settings load only when it
    // exists, so an empty or missing one would bring this dialog back at every start.
    if (!checkFolder(
            uFilePathBrowse1, 0, "You must enter an audio cache folder!",
            "Unable to create the cache folder you specified!\r\nPlease choose a different folder.")) {
        return;
    }
    // Tested ahead of checkFolder, so that the comparison below has two real names and no logs
    // folder is created before it is known to differ from the cache folder.
    if (uFilePathBrowse2->FilePath().empty()) {
        refuse("You must enter a Logs folder!", 2, uFilePathBrowse2);
        return;
    }
    if (sameFolder(uFilePathBrowse1->FilePath(), uFilePathBrowse2->FilePath())) {
        refuse("The audio cache folder and the Logs folder must be different!", 2, uFilePathBrowse2);
        return;
    }
    if (!checkFolder(
            uFilePathBrowse2, 2, "You must enter a Logs folder!",
            "Unable to create the logs folder you specified!\r\nPlease choose a different folder.")) {
        return;
    }
    // Clearing the cache deletes its names in that folder: it must not be, nor hold, a folder of the
    // station's or the program's own.
    const std::string cacheFolder = uFilePathBrowse1->FilePath();
    // Goes further than sameFolder: with the cache at /srv/hub and the logs at /srv/hub/Logs the
    // names differ, but the cache would hold the logs, so it is refused. The logs folder exists by
    // now, so links in its path can be resolved.
    const std::string conflict =
        cHUBServerSettings::CacheFolderConflict(cacheFolder, uFilePathBrowse2->FilePath());
    if (!cacheFolder.empty() && !conflict.empty()) {
        // The temporary string lives until refuse returns, so the pointer stays valid while the
        // message is shown.
        refuse(cHUBServerSettings::CacheFolderMessage(conflict).c_str(), 0, uFilePathBrowse1);
        return;
    }
    const double cmdPort = numericValue(txtCmdPort->text());
    // An empty box reads as 0 and is refused here as well.
    if (cmdPort <= 0 || cmdPort > kMaxPort) {
        refuse("The Command Port number must be between 1 and 32000 inclusive!", 0, txtCmdPort);
        return;
    }
    const double dataPort = numericValue(txtDataPort->text());
    if (dataPort <= 0 || dataPort > kMaxPort) {
        refuse("The Data Port number must be between 1 and 32000 inclusive!", 0, txtDataPort);
        return;
    }
    // Compared after rounding, because the rounded numbers are the ones that get stored.
    if (toInt32(cmdPort) == toInt32(dataPort)) {
        refuse("The Command Port and Data Port must be different!", 0, txtDataPort);
        return;
    }
    const double idleMinutes = numericValue(txtIdleTimeout->text());
    // The minutes matter only while the limit is on; with it off, whatever the box holds is
    // accepted.
    if (chkIdleTimeout->isChecked() && (idleMinutes <= 0 || idleMinutes > kMaxIdleMinutes)) {
        refuse("The Idle Timeout must be between 1 and 1440 minutes inclusive!", 0, txtIdleTimeout);
        return;
    }
    const bool range = chkOverrideVoiceLinkRange->checkState() != Qt::Unchecked;
    const std::string startCart = txtVoiceLinkStartCart->text().toStdString();
    const std::string endCart = txtVoiceLinkEndcart->text().toStdString();
    if (range) {
        // Without an audio store no cart can be confirmed, so a range is refused. The ends are
        // compared as numbers, because as text "10" would come before "9"; equal ends are allowed
        // and give a range of one cart.
        const bool valid =
            gPlayoutAudio && gPlayoutAudio->IsValidHDRef(startCart) && gPlayoutAudio->IsValidHDRef(endCart) &&
            numericValue(txtVoiceLinkEndcart->text()) >= numericValue(txtVoiceLinkStartCart->text());
        if (!valid) {
            // The message names no single box, so page and focus stay where they are.
            refuse("You must enter a valid Cart Range for remotely recorded links", -1, nullptr);
            return;
        }
    }

    // The settings are first changed here, after the last check that can refuse.
    cHUBServerSettings& s = *m_settings;
    s.ListenPort = toInt32(cmdPort);
    s.DataPort = toInt32(dataPort);
    s.IdleAllowTimeout = chkIdleTimeout->isChecked();
    // 5 minutes become 300 seconds. Minutes left unchecked because the limit is off are still held
    // to the 32-bit range by toInt32.
    s.IdleTimeoutSecs = toInt32(idleMinutes * 60);
    s.MinimiseToTray = chkMinimiseToTray->isChecked();
    s.AllowServerToCacheCarts = chkAllowCaching->isChecked();
    s.LogsFolder = uFilePathBrowse2->FilePath();
    s.CacheFolder = uFilePathBrowse1->FilePath();
    s.AllowClientToClearCache = chkAllowClientToClearCache->isChecked();
    s.AllowBlankPasswordLogins = chkAllowBlankPasswords->isChecked();
    // An unticked box stores 0 for both carts, whatever numbers are still in the boxes; fill takes
    // that as no range.
    s.SegueLinkFirstCart(range ? toInt32(numericValue(txtVoiceLinkStartCart->text())) : 0);
    s.SegueLinkLastCart(range ? toInt32(numericValue(txtVoiceLinkEndcart->text())) : 0);
    // Hands over the edited copies themselves. The form is about to close, and the next showing
    // clones them again.
    s.SongFormat(m_downloadFormat);
    s.LinkFormat(m_uploadFormat);
    s.NormaliseUploads = chkNormaliseLink->isChecked();
    s.NormaliseUploadsPercent = toInt16(numericValue(txtNormalise->text()));
    // Set before done, which ends exec; DisplaySettings then reads the flag for its result.
    m_okFlag = true;
    done(QDialog::Accepted);
}

void frmHUBServerSettings::cmdCancel_Click() {
    m_okFlag = false;
    // Calls done and not reject, because reject is overridden below to call this function and the
    // two would call each other without end.
    done(QDialog::Rejected);
}

void frmHUBServerSettings::reject() {
    // Escape and the close box both act as Cancel.
    cmdCancel_Click();
}

bool frmHUBServerSettings::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        // Typing then replaces the old number. The event still goes on to the box, which needs it
        // to take the focus.
        ControlUtility.SelectAllText(box);
    } else if (box && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Arrow keys, Shift and the like carry no text and pass untouched; only keys that carry a
        // single character are tested.
        if (text.size() == 1) {
            const char16_t c = text.at(0).unicode();
            // Keys outside ASCII are never digits.
            if (c >= 128 || GeneralUtility.FilterKeyAscii(c, 1) == 0) {
                // True marks the event as handled, so the character does not reach the box. Text
                // set by code does not come this way, which is one reason why cmdOK_Click checks
                // the numbers again.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
