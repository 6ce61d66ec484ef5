/*
 * Shows the stored profiles as rows of a list and lets the user add, re-describe or delete them,
 * and choose between one profile and several. Each row is built from the registry by
 * UpdateDisplay(), and an added or deleted profile goes to the registry first, after which the
 * whole list is rebuilt from there. A description edit runs through the list's item delegate,
 * which calls back into the form before the cell changes. These edits take effect at once,
 * whatever button closes the dialog; only the choice of mode waits for OK.
 */
#include "widgets/dialogs/frmProfileManagement.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cControlUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "widgets/dialogs/DialogText.h"
#include "widgets/dialogs/ProfileIcons.h"
#include "widgets/dialogs/ProfileRegistry.h"
#include "widgets/dialogs/modGoodInputBox.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Item data role on column 0 that holds the profile's name, the key for registry access. The text
// of column 0 is the description, which the user can change, so it can't identify the row.
constexpr int kNameRole = Qt::UserRole;

// Takes a colour value or a system colour such as 0x8000000F. The translated value carries red in
// its lowest byte and blue in its third, so 0x0000FF comes out as QColor(255, 0, 0); reading it as
// a Qt RGB number would swap red and blue.
QColor oleColour(int32_t colour) {
    const int32_t rgb = GeneralUtility.TranslateColour(colour);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

std::string rowName(const QTreeWidgetItem* row) {
    return ansi(row->data(0, kNameRole).toString());
}

} // namespace

// Ends a description edit through the manager, which refuses an empty text and stores the others.
class DescriptionDelegate : public QStyledItemDelegate {
public:
    // The form is made the parent because a view does not take ownership of the delegate set on
    // it.
    explicit DescriptionDelegate(frmProfileManagement* form) : QStyledItemDelegate(form), m_form(form) {}

    // The registry write comes before the cell change: descriptionEdited() stores the text and
    // answers true, and only then does the base class copy the editor's text into the row. On
    // false, or after Detach(), the cell keeps its old text, so the list does not show a refused
    // description.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (!m_form) {
            return;
        }
        auto* line = qobject_cast<QLineEdit*>(editor);
        auto* row = m_form->lvwProfiles->itemFromIndex(index);
        if (line && row && m_form->descriptionEdited(row, line->text())) {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
    }

    // An edit still open when the form goes ends with the form's window, after the form: it stores nothing.
    void Detach() { m_form = nullptr; }

private:
    // Null once the form's destructor has begun; setModelData() tests it before touching the form
    // or its list.
    frmProfileManagement* m_form;
};

// Builds the controls at fixed places, fits them to the font, connects them, and last reads the
// stored mode. The list has no rows yet when this ends: they come with UpdateDisplay().
frmProfileManagement::frmProfileManagement(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmProfileManagement");
    setWindowTitle("Profile Management");
    setFixedSize(px(6780), px(4110));

    fraMultipleProfiles = new QFrame(this);
    fraMultipleProfiles->setObjectName("fraMultipleProfiles");
    fraMultipleProfiles->setFrameShape(QFrame::StyledPanel);
    fraMultipleProfiles->setGeometry(px(180), px(540), px(6435), px(2895));
    fraMultipleProfiles->setEnabled(false);

    // Both options are children of the dialog, not of the frame. Sharing a parent makes them
    // exclude each other, and the second one stays usable while the frame is disabled.
    optSingleProfiles = new QRadioButton("Only allow one set of configuration information ('Profile')", this);
    optSingleProfiles->setObjectName("optSingleProfiles");
    optSingleProfiles->setGeometry(px(300), px(180), px(4275), px(255));
    optSingleProfiles->setChecked(true);
    optAllowMultipleProfiles =
        new QRadioButton("Allow Korrin Applications to use different configuration sets ('Profiles')", this);
    optAllowMultipleProfiles->setObjectName("optAllowMultipleProfiles");
    // Eight pixels above the frame's top, so that the option straddles the frame's edge. Its
    // filled background hides the line behind the text, and raise() keeps it in front of the
    // frame.
    optAllowMultipleProfiles->setGeometry(px(300), px(540) - 8, px(5475), px(255));
    optAllowMultipleProfiles->setAutoFillBackground(true);
    optAllowMultipleProfiles->raise();

    lvwProfiles = new QTreeWidget(fraMultipleProfiles);
    lvwProfiles->setObjectName("lvwProfiles");
    lvwProfiles->setGeometry(px(240), px(360), px(5535), px(2295));
    lvwProfiles->setRootIsDecorated(false);
    lvwProfiles->setIconSize(QSize(16, 16));
    // No gesture of the view's own opens an editor; editing starts only where this form calls
    // editItem().
    lvwProfiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwProfiles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_delegate = new DescriptionDelegate(this);
    lvwProfiles->setItemDelegate(m_delegate);
    lvwProfiles->setColumnCount(2);
    lvwProfiles->setHeaderLabels({"Description", "Name"});
    lvwProfiles->setColumnWidth(0, px(5535 - 1815));
    lvwProfiles->setColumnWidth(1, px(1500));
    // Two filters are needed: key presses arrive at the list itself, mouse events at its viewport.
    lvwProfiles->installEventFilter(this);
    lvwProfiles->viewport()->installEventFilter(this);

    auto button = [this](const char* name, const char* icon, int top, const char* tip) {
        auto* b = new QToolButton(fraMultipleProfiles);
        b->setObjectName(name);
        b->setIcon(ProfileIcons::ButtonIcon(icon));
        b->setGeometry(px(5880), px(top), px(375), px(375));
        b->setToolTip(tip);
        b->setEnabled(false);
        ControlUtility.ClickOnEnter(b);
        return b;
    };
    cmdAddProfile = button("cmdAddProfile", "add", 360, "Add a new Profile");
    cmdRename = button("cmdRename", "rename", 840, "Change the Description of the selected Profile");
    cmdDeleteProfile = button("cmdDeleteProfile", "delete", 1320, "Delete the selected Profile");

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(px(3960), px(3600), px(1215), px(375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(px(5280), px(3600), px(1215), px(375));

    // Has to follow the creation of every control, since it moves and resizes them all.
    fitOptions();

    // clicked comes from the user's action and not from setChecked(), which is why the constructor
    // calls applyMode() itself after setting the stored mode.
    connect(optSingleProfiles, &QRadioButton::clicked, this, &frmProfileManagement::applyMode);
    connect(optAllowMultipleProfiles, &QRadioButton::clicked, this, &frmProfileManagement::applyMode);
    connect(lvwProfiles, &QTreeWidget::itemSelectionChanged, this, &frmProfileManagement::updateButtons);
    connect(cmdAddProfile, &QToolButton::clicked, this, &frmProfileManagement::AddProfile);
    connect(cmdRename, &QToolButton::clicked, this, &frmProfileManagement::RenameProfile);
    connect(cmdDeleteProfile, &QToolButton::clicked, this, &frmProfileManagement::DeleteProfile);
    connect(cmdOK, &QPushButton::clicked, this, &frmProfileManagement::Ok);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProfileManagement::reject);

    DataLocationRegKey = ProfileRegistry::kProfilesKey;
    (ProfileRegistry::MultipleProfilesEnabled() ? optAllowMultipleProfiles : optSingleProfiles)
        ->setChecked(true);
    applyMode();
}

// The design's sizes are for its own font. The options show their texts whole, and the multiple-profiles
// option stands on the frame's top edge as its heading, ending as far inside the frame as it begins: where
// the font needs more room the dialog, the frame and the list widen and the buttons on the right move along,
// and where it needs taller rows the dialog grows down.
void frmProfileManagement::fitOptions() {
    // Each option first takes the width its text asks for; right ends as the furthest right edge
    // of the two.
    int right = 0;
    for (auto* option : {optSingleProfiles, optAllowMultipleProfiles}) {
        option->resize(option->sizeHint().width(), option->height());
        right = std::max(right, option->x() + option->width());
    }
    // With the frame at x 12 and 429 wide and the option at x 20, the inset is 8. An option ending
    // at 450 then needs 450 + 8 - 441 = 17 pixels more, and one ending at 433 or before needs
    // none.
    const int inset = optAllowMultipleProfiles->x() - fraMultipleProfiles->x();
    const int wider = std::max(0, right + inset - (fraMultipleProfiles->x() + fraMultipleProfiles->width()));
    if (wider > 0) {
        setFixedSize(width() + wider, height());
        fraMultipleProfiles->resize(fraMultipleProfiles->width() + wider, fraMultipleProfiles->height());
        lvwProfiles->resize(lvwProfiles->width() + wider, lvwProfiles->height());
        // The description column takes all the extra width; the name column keeps its own.
        lvwProfiles->setColumnWidth(0, lvwProfiles->columnWidth(0) + wider);
        // The element type is spelled out because a braced list of different pointer types has no
        // common type to deduce.
        for (QWidget* moved :
             std::initializer_list<QWidget*>{cmdAddProfile, cmdRename, cmdDeleteProfile, cmdOK, cmdCancel}) {
            moved->move(moved->x() + wider, moved->y());
        }
    }
    // Heights: each option and button as tall as its text needs in the desktop's font. What stands below
    // the first option moves down with it; the second, on the frame's edge, reaches further into the frame,
    // whose contents move down as far.
    const auto taller = [](QWidget* w) { return std::max(0, w->sizeHint().height() - w->height()); };
    // Each amount is zero or more, so their sum is zero only when nothing has to grow. With 3, 3
    // and 2 the frame moves down 3 and grows by 3, OK and Cancel move down 6 and grow by 2, and
    // the dialog grows by 8.
    const int first = taller(optSingleProfiles);
    const int second = taller(optAllowMultipleProfiles);
    // The larger need of the two, so that OK and Cancel stay equally tall.
    const int buttons = std::max(taller(cmdOK), taller(cmdCancel));
    if (first + second + buttons == 0) {
        return;
    }
    optSingleProfiles->resize(optSingleProfiles->width(), optSingleProfiles->height() + first);
    optAllowMultipleProfiles->setGeometry(
        optAllowMultipleProfiles->x(), optAllowMultipleProfiles->y() + first,
        optAllowMultipleProfiles->width(), optAllowMultipleProfiles->height() + second);
    fraMultipleProfiles->setGeometry(fraMultipleProfiles->x(), fraMultipleProfiles->y() + first,
                                     fraMultipleProfiles->width(), fraMultipleProfiles->height() + second);
    // Places inside the frame are relative to it, so the first option's growth already reaches
    // them through the frame's own move; only the second's is added.
    for (QWidget* inside :
         std::initializer_list<QWidget*>{lvwProfiles, cmdAddProfile, cmdRename, cmdDeleteProfile}) {
        inside->move(inside->x(), inside->y() + second);
    }
    for (QPushButton* button : {cmdOK, cmdCancel}) {
        button->setGeometry(button->x(), button->y() + first + second, button->width(),
                            button->height() + buttons);
    }
    setFixedSize(width(), height() + first + second + buttons);
}

// Runs before the base class destructor deletes the child widgets and the delegate, so m_delegate
// is still valid here and an editor closing later finds no form to call.
frmProfileManagement::~frmProfileManagement() {
    m_delegate->Detach();
}

// Rebuilds every row from the registry. clear() deletes the old items, so a row pointer held from
// before the call is dangling after it, and the selection is lost; callers find their row again by
// name.
void frmProfileManagement::UpdateDisplay() {
    lvwProfiles->clear();
    for (const auto& name : ProfileRegistry::NamesCreatingFirst()) {
        const std::string icon =
            ProfileRegistry::IconKey(ProfileRegistry::DataLocation(DataLocationRegKey, name, false));
        auto* row = new QTreeWidgetItem(lvwProfiles);
        row->setText(0, qtext(ProfileRegistry::DisplayedDescription(name)));
        row->setText(1, qtext(name));
        row->setData(0, kNameRole, qtext(name));
        row->setData(0, Qt::UserRole + 1, QString::fromStdString(icon));
        row->setIcon(0, ProfileIcons::Icon(icon, 16));
        // Without this flag editItem() would not open an editor on the row.
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        const QString tip = "Profile Name : " + qtext(name);
        row->setToolTip(0, tip);
        row->setToolTip(1, tip);
    }
    updateButtons();
}

// Brings the controls in line with the chosen mode without storing it; Ok() does that. The list's
// background turns from the window colour to the button face when only one profile is allowed.
void frmProfileManagement::applyMode() {
    const bool multiple = optAllowMultipleProfiles->isChecked();
    fraMultipleProfiles->setEnabled(multiple);
    lvwProfiles->setEnabled(multiple);
    cmdAddProfile->setEnabled(multiple);
    QPalette palette = lvwProfiles->palette();
    palette.setColor(QPalette::Base, oleColour(multiple ? 0x80000005 : 0x8000000F));
    lvwProfiles->setPalette(palette);
    // Selects the topmost row in view, if there is one. In single mode this also sets Rename and
    // Delete enabled, but as children of the disabled frame they stay unusable until it is
    // enabled.
    selectAt(QPoint(0, 0));
}

// The position is in viewport coordinates, as itemAt() expects. A place below the last row clears
// the selection.
void frmProfileManagement::selectAt(const QPoint& position) {
    QTreeWidgetItem* row = lvwProfiles->itemAt(position);
    if (row) {
        lvwProfiles->setCurrentItem(row);
    } else {
        lvwProfiles->clearSelection();
    }
    // Called directly because the selection signal does not come when the selection stays the
    // same.
    updateButtons();
}

// Reads the selection, not the current item: clearSelection() can leave a row current that is no
// longer selected. Null when none is selected.
QTreeWidgetItem* frmProfileManagement::selectedRow() const {
    const auto rows = lvwProfiles->selectedItems();
    return rows.isEmpty() ? nullptr : rows.front();
}

void frmProfileManagement::updateButtons() {
    const bool selected = selectedRow() != nullptr;
    cmdDeleteProfile->setEnabled(selected);
    cmdRename->setEnabled(selected);
}

bool frmProfileManagement::eventFilter(QObject* watched, QEvent* event) {
    // The row is selected by the form, then false lets the list handle the press as well.
    if (watched == lvwProfiles->viewport() && event->type() == QEvent::MouseButtonPress) {
        selectAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }
    // Swallowed, so a double click does nothing in the list.
    if (watched == lvwProfiles->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        return true;
    }
    if (watched == lvwProfiles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        if (auto* row = selectedRow()) {
            lvwProfiles->editItem(row, 0);
        }
        // F2 is consumed even with no row selected.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Called by the delegate when an edit is committed. False means refused and nothing stored; only a
// text of length zero is refused, so one made of spaces is written.
bool frmProfileManagement::descriptionEdited(QTreeWidgetItem* row, const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE,
                                ProfileRegistry::ProfileKey(ProfileRegistry::TrimSpaces(rowName(row))),
                                "ProfileDescription", ansi(text));
    return true;
}

// Only opens the editor; the new description is stored later, when the delegate commits it.
void frmProfileManagement::RenameProfile() {
    if (auto* row = selectedRow()) {
        lvwProfiles->setFocus();
        lvwProfiles->editItem(row, 0);
    }
}

// One answer supplies both parts of the new profile: the text as typed becomes the description,
// and what is left after removing spaces and filtering becomes the name. Typing "My Data" gives
// the description "My Data" and the name "MyData". Each early return leaves the registry as it
// was.
void frmProfileManagement::AddProfile() {
    using namespace MsgBoxStyle;
    std::string answer;
    if (GoodInputBox("What is the name for the new Profile?", "Create New Profile", "", 20, answer, this, "",
                     true, 0x8000000F, nullptr) != 0) {
        return;
    }
    std::string name;
    for (const char c : answer) {
        if (c != ' ') {
            name += c;
        }
    }
    name = GeneralUtility.FilterText(name, 2);
    if (name.empty()) {
        MsgBox("You can only use letters and numbers in the name for a Profile", vbExclamation);
        return;
    }
    if (MsgBox("This will create a new Profile called '" + name + "' with the Description '" + answer +
                   "'\n\n" + "Do you want this Profile created?",
               vbQuestion | vbYesNo) != MsgBoxResult::vbYes) {
        return;
    }
    // The store does not tell keys apart by case, so neither does the check: a profile of another case would
    // be written over.
    bool exists = false;
    for (int i = 0; i < lvwProfiles->topLevelItemCount(); ++i) {
        exists = exists || AnsiText::equalNoCase(rowName(lvwProfiles->topLevelItem(i)), name);
    }
    // The stored names are read afresh besides the rows, which show only the state at the last
    // UpdateDisplay().
    for (const auto& stored : ProfileRegistry::Names()) {
        exists = exists || AnsiText::equalNoCase(stored, name);
    }
    if (exists) {
        MsgBox("There is already a Profile with that name", vbExclamation);
        return;
    }
    // Writing the description under the new key is what creates the profile, and it must precede
    // UpdateDisplay(), which reads the names back from the registry.
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, ProfileRegistry::ProfileKey(name), "ProfileDescription",
                                answer);
    UpdateDisplay();
    for (int i = 0; i < lvwProfiles->topLevelItemCount(); ++i) {
        auto* row = lvwProfiles->topLevelItem(i);
        if (rowName(row) == name) {
            lvwProfiles->setCurrentItem(row);
            // Lets events still pending from the rebuild run before the editor is opened on the
            // new row.
            QApplication::processEvents();
            lvwProfiles->setFocus();
            lvwProfiles->editItem(row, 0);
            break;
        }
    }
}

// Deletes the selected profile's key in each of the profile trees, after a question whose default
// button is No. The question shows the description, while the deletion goes by the name.
void frmProfileManagement::DeleteProfile() {
    using namespace MsgBoxStyle;
    auto* row = selectedRow();
    if (!row) {
        return;
    }
    // At least one profile has to remain, so the only row is refused before any question is asked.
    if (lvwProfiles->topLevelItemCount() == 1) {
        MsgBox("You cannot delete the last Profile", vbInformation);
        return;
    }
    if (MsgBox("Are you sure you want to delete the '" + ansi(row->text(0)) + "' Profile?\n\n" +
                   "Note: This will be deleted immediately",
               vbQuestion | vbYesNo | vbDefaultButton2) != MsgBoxResult::vbYes) {
        return;
    }
    const std::string name = rowName(row);
    ProfileRegistry::ProfileKey(name); // refuses a name that would reach a parent tree
    // The name is joined straight to each prefix, and an empty one would leave the prefix alone;
    // the check above therefore has to come before this loop.
    for (const auto& tree : ProfileRegistry::kProfileTrees) {
        RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, tree + name);
    }
    UpdateDisplay();
}

// Stores the mode and closes the dialog. Answering No returns to the open dialog with the choice
// still unsaved; profiles added, described or deleted meanwhile are already in the registry, and
// Cancel does not bring them back.
void frmProfileManagement::Ok() {
    using namespace MsgBoxStyle;
    if (MsgBox(
            "These changes will be saved immediately, and will take effect from the next time you start this "
            "program\n\nAre you sure you want to continue?",
            vbQuestion | vbYesNo) != MsgBoxResult::vbYes) {
        return;
    }
    ProfileRegistry::SetMultipleProfilesEnabled(optAllowMultipleProfiles->isChecked());
    accept();
}
