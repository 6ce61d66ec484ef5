#include "platform/playout/QtPlayoutDialogs.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/DialogOwner.h"
#include "platform/utility/TitleBar.h"
#include "platform/utility/cDialogUtility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string str(const QString& text) {
    return text.trimmed().toStdString();
}

// A dialog with OK and Cancel under its own contents.
QDialogButtonBox* addButtons(QDialog& dialog, QLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

} // namespace

// A small dialog is made wide enough that a window manager's title bar, with its icon and buttons beside the
// title, shows the title whole.
void QtPlayoutDialogs::fitTitle(QWidget& dialog) {
    dialog.setMinimumWidth(
        std::max({dialog.minimumWidth(), dialog.minimumSizeHint().width(), TitleBarWidth(dialog)}));
}

namespace {

std::string pick(const QString& title, const QString& label, const std::vector<std::string>& names,
                 const std::string& preferred, QWidget* owner) {
    if (names.empty()) {
        return "";
    }
    QStringList items;
    int current = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        items << qs(names[i]);
        if (AnsiText::equalNoCase(names[i], preferred)) {
            current = static_cast<int>(i);
        }
    }
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(label, &dialog);
    auto* list = new QComboBox(&dialog);
    list->addItems(items);
    list->setCurrentIndex(current);
    prompt->setBuddy(list);
    layout->addWidget(prompt);
    layout->addWidget(list);
    addButtons(dialog, layout);
    QtPlayoutDialogs::fitTitle(dialog);
    return dialog.exec() == QDialog::Accepted ? list->currentText().toStdString() : "";
}

} // namespace

namespace {

// With no profile at all there is nothing to choose: the window says so and takes a name for the first one.
std::string nameFirstProfile() {
    QDialog dialog(DialogOwner());
    dialog.setObjectName("frmFirstProfile");
    dialog.setWindowTitle(QObject::tr("Tavona Profiles"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QObject::tr("There is no Tavona profile on this computer yet.\n\n"
                                        "A profile holds where the station's data, audio and users are kept. "
                                        "Name the first profile and press OK to set it up with the Setup "
                                        "Wizard, or press Cancel to end."),
                            &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(QObject::tr("Default"), &dialog);
    name->setObjectName("txtProfileName");
    name->selectAll();
    auto* label = new QLabel(QObject::tr("Profile &name:"), &dialog);
    label->setBuddy(name);
    form->addRow(label, name);
    layout->addLayout(form);
    QPushButton* ok = addButtons(dialog, layout)->button(QDialogButtonBox::Ok);
    // The name becomes a registry key: OK waits for one that addresses exactly one profile.
    QObject::connect(name, &QLineEdit::textChanged, &dialog,
                     [ok, name] { ok->setEnabled(TavonaProfiles::isValidName(str(name->text()))); });
    dialog.setMinimumWidth(420);
    QtPlayoutDialogs::fitTitle(dialog);
    // A window does not keep the height its wrapped text needs for a width, so the size is fixed: the width
    // the dialog takes, and the height of the text wrapped to it in the desktop's font.
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dialog.adjustSize();
    const int width = std::max(dialog.width(), dialog.minimumWidth());
    dialog.setFixedSize(width,
                        std::max(layout->totalHeightForWidth(width), layout->totalMinimumSize().height()));
    return dialog.exec() == QDialog::Accepted ? str(name->text()) : "";
}

} // namespace

std::string QtPlayoutDialogs::chooseProfile(const std::vector<std::string>& names) {
    if (names.empty()) {
        return nameFirstProfile();
    }
    // With one profile there is nothing to choose, so an unattended restart goes straight on.
    if (names.size() == 1) {
        return names.front();
    }
    return pick(QObject::tr("Tavona Profiles"), QObject::tr("Choose the profile to use:"), names, "",
                DialogOwner());
}

namespace {

// A dialog whose OK first asks its check, which says what is wrong and keeps the dialog open.
class CheckedDialog : public QDialog {
public:
    explicit CheckedDialog(QWidget* owner) : QDialog(owner) {}

    std::function<bool()> acceptable;

    void accept() override {
        if (!acceptable || acceptable()) {
            QDialog::accept();
        }
    }
};

// Why a Data Location cannot be taken, "" when it can: the start would end without a folder, and a relative
// one names a different folder from every working folder the program starts in.
QString dataLocationRefusal(const std::string& folder) {
    if (folder.empty()) {
        return QObject::tr("You must enter a Data Location: the folder that holds the station databases.");
    }
    if (!std::filesystem::path(folder).is_absolute()) {
        return QObject::tr("The Data Location \"%1\" cannot be used: it is not an absolute path.\n"
                           "Please choose a different folder.")
            .arg(qs(folder));
    }
    return {};
}

} // namespace

bool QtPlayoutDialogs::editLibrarySettings(TavonaSettings& settings) {
    CheckedDialog dialog(DialogOwner());
    dialog.setWindowTitle(QObject::tr("Tavona Settings - %1").arg(qs(settings.ProfileName())));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* dataRow = new QHBoxLayout;
    auto* data = new QLineEdit(qs(settings.DataLocation), &dialog);
    // Wide enough for a usual folder path to show whole.
    data->setMinimumWidth(320);
    auto* browse = new QPushButton(QObject::tr("Browse"), &dialog);
    dataRow->addWidget(data);
    dataRow->addWidget(browse);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const std::string folder =
            DialogUtility.BrowseForFolder(&dialog, "Select the Data Location folder", str(data->text()));
        if (!folder.empty()) {
            data->setText(qs(folder));
        }
    });
    // The folder's row is a layout, which takes no buddy: the label is given its box by hand.
    auto* dataLabel = new QLabel(QObject::tr("&Data Location:"), &dialog);
    dataLabel->setBuddy(data);
    form->addRow(dataLabel, dataRow);

    auto* stationMode = new QComboBox(&dialog);
    stationMode->addItem(QObject::tr("No station"), TavonaSettings::smNone);
    stationMode->addItem(QObject::tr("Several stations"), TavonaSettings::smSeveralStations);
    stationMode->addItem(QObject::tr("A single station"), TavonaSettings::smSingleStation);
    stationMode->setCurrentIndex(std::max(0, stationMode->findData(settings.StationMode)));
    form->addRow(QObject::tr("&Station mode:"), stationMode);

    auto* onAir = new QComboBox(&dialog);
    onAir->addItem(QObject::tr("Never"), 0);
    onAir->addItem(QObject::tr("Simple"), 50);
    onAir->addItem(QObject::tr("Always"), 255);
    onAir->setCurrentIndex(std::max(0, onAir->findData(settings.OnAirMode)));
    form->addRow(QObject::tr("&On-Air mode:"), onAir);

    auto* database = new QLineEdit(qs(settings.DatabaseName), &dialog);
    form->addRow(QObject::tr("Station data&base:"), database);
    auto* segue = new QCheckBox(QObject::tr("Warn before playing from the segue editor"), &dialog);
    segue->setChecked(settings.SegueEditorWarning);
    auto* quit = new QCheckBox(QObject::tr("Quitting needs a login"), &dialog);
    quit->setChecked(settings.QuitNeedsLogin);
    auto* windows = new QCheckBox(QObject::tr("Log in with the computer's user name"), &dialog);
    windows->setChecked(settings.WindowsLogin);
    form->addRow(segue);
    form->addRow(quit);
    form->addRow(windows);
    addButtons(dialog, layout);
    fitTitle(dialog);
    dialog.acceptable = [&] {
        const QString refusal = dataLocationRefusal(str(data->text()));
        if (refusal.isEmpty()) {
            return true;
        }
        QMessageBox::warning(&dialog, dialog.windowTitle(), refusal);
        data->setFocus();
        data->selectAll();
        return false;
    };

    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    settings.DataLocation = str(data->text());
    settings.StationMode = stationMode->currentData().toInt();
    settings.OnAirMode = onAir->currentData().toInt();
    settings.DatabaseName = str(database->text());
    settings.SegueEditorWarning = segue->isChecked();
    settings.QuitNeedsLogin = quit->isChecked();
    settings.WindowsLogin = windows->isChecked();
    return true;
}

namespace {

// The locations dialog: OK makes the folders that do not exist yet, or says which one it cannot make and
// stays open.
class LocationsDialog : public QDialog {
public:
    explicit LocationsDialog(QWidget* owner) : QDialog(owner) {}

    QListWidget* list = nullptr;

    // The rows' folders in order, blank rows left out.
    std::vector<std::string> folders() const {
        std::vector<std::string> all;
        for (int i = 0; i < list->count(); ++i) {
            const std::string folder = str(list->item(i)->text());
            if (!folder.empty()) {
                all.push_back(folder);
            }
        }
        return all;
    }

    // The locations that were missing when the dialog opened: a store was expected there.
    std::vector<std::string> missing;

    void accept() override {
        // The first row is the primary location, which the store cannot do without.
        if (list->count() == 0) {
            QMessageBox::warning(this, windowTitle(),
                                 QObject::tr("The primary audio location is missing.\n"
                                             "Add the folder of the audio store with Add."));
            return;
        }
        if (str(list->item(0)->text()).empty()) {
            QMessageBox::warning(this, windowTitle(),
                                 QObject::tr("The primary audio location is missing.\n"
                                             "Type the folder of the audio store in the first row."));
            return;
        }
        // Making a folder where the store was expected gives an empty store: the audio kept there is gone
        // from the server's view, so that is the operator's call.
        QStringList remade;
        std::error_code ec;
        for (const auto& folder : folders()) {
            if (std::find(missing.begin(), missing.end(), folder) != missing.end() &&
                !std::filesystem::is_directory(folder, ec) && !remade.contains(qs(folder))) {
                remade << qs(folder);
            }
        }
        if (!remade.isEmpty() &&
            QMessageBox::question(this, windowTitle(),
                                  QObject::tr("There is no audio store in:\n%1\n\n"
                                              "Make a new, empty audio store there? The server then has none "
                                              "of the audio that was kept there.")
                                      .arg(remade.join("\n")),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        const std::string failed = ClipdeckInterface::createFolders(folders());
        if (!failed.empty()) {
            QMessageBox::warning(this, windowTitle(),
                                 QObject::tr("The folder \"%1\" does not exist and could not be created.\n"
                                             "Please choose a different folder.")
                                     .arg(qs(failed)));
            return;
        }
        QDialog::accept();
    }
};

} // namespace

bool QtPlayoutDialogs::editClipdeckLocations(ClipdeckInterface& clipdeck) {
    LocationsDialog dialog(DialogOwner());
    dialog.setWindowTitle(QObject::tr("Clipdeck Locations"));
    auto* layout = new QVBoxLayout(&dialog);
    dialog.missing = clipdeck.missingLocations();
    if (!dialog.missing.empty()) {
        QStringList lines;
        for (const auto& folder : dialog.missing) {
            lines << (folder == clipdeck.Location(1)
                          ? QObject::tr("The primary audio location \"%1\" is missing.")
                          : QObject::tr("The audio location \"%1\" is missing."))
                         .arg(qs(folder));
        }
        lines << QObject::tr("Choose the folder where the audio store is now, or press OK to make a new, "
                             "empty store there.");
        auto* note = new QLabel(lines.join("\n"), &dialog);
        note->setObjectName("lblMissing");
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* list = new QListWidget(&dialog);
    dialog.list = list;
    for (int32_t i = 1; i <= clipdeck.LocationCount(); ++i) {
        auto* row = new QListWidgetItem(qs(clipdeck.Location(i)), list);
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    layout->addWidget(list);
    auto* rowButtons = new QHBoxLayout;
    auto* add = new QPushButton(QObject::tr("&Add..."), &dialog);
    auto* remove = new QPushButton(QObject::tr("Re&move"), &dialog);
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    layout->addLayout(rowButtons);
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        // The picker starts at the selected row's folder, else the primary one.
        const QList<QListWidgetItem*> selected = list->selectedItems();
        const QListWidgetItem* near = !selected.isEmpty() ? selected.front() : list->item(0);
        const std::string folder = DialogUtility.BrowseForFolder(
            &dialog, "Select the Clipdeck Location folder", near ? str(near->text()) : "");
        if (!folder.empty()) {
            auto* row = new QListWidgetItem(qs(folder), list);
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        }
    });
    // Remove takes the selected row; when that is the primary location, the next row becomes primary.
    remove->setEnabled(false);
    QObject::connect(list, &QListWidget::itemSelectionChanged, &dialog,
                     [list, remove] { remove->setEnabled(!list->selectedItems().isEmpty()); });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [list] {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        if (!selected.isEmpty()) {
            delete list->takeItem(list->row(selected.front()));
        }
    });
    auto* count = new QSpinBox(&dialog);
    count->setRange(1, 999999999);
    count->setValue(clipdeck.CartCount());
    auto* form = new QFormLayout;
    form->addRow(QObject::tr("Number of audio &references:"), count);
    layout->addLayout(form);
    addButtons(dialog, layout);
    fitTitle(dialog);

    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    clipdeck.setLocations(dialog.folders());
    clipdeck.CartCount(count->value());
    return true;
}

void QtPlayoutDialogs::showDirectorySettings(DirectoryInterface& directory) {
    const std::string location = directory.DirectoryLocation();
    QMessageBox::information(DialogOwner(), QObject::tr("Korrin Directory Settings"),
                             location.empty()
                                 ? QObject::tr("No directory is set up for this profile.")
                                 : QObject::tr("The directory is kept in:\n%1").arg(qs(location)));
}

std::string QtPlayoutDialogs::chooseDatabase(const std::vector<std::string>& files,
                                             const std::string& preferred, QWidget* owner) {
    return pick(QObject::tr("Station Databases"), QObject::tr("Choose a station database:"), files, preferred,
                owner);
}

bool QtPlayoutDialogs::editStationSettings(StationDatabase& database) {
    const auto rows = database.settingRows();
    QDialog dialog(DialogOwner());
    dialog.setWindowTitle(QObject::tr("Station Database Settings"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, &dialog);
    table->setHorizontalHeaderLabels({QObject::tr("Item"), QObject::tr("Value")});
    table->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(qs(rows[i].first));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(static_cast<int>(i), 0, item);
        table->setItem(static_cast<int>(i), 1, new QTableWidgetItem(qs(rows[i].second)));
    }
    layout->addWidget(table);
    addButtons(dialog, layout);
    fitTitle(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    for (int i = 0; i < table->rowCount(); ++i) {
        const std::string value = table->item(i, 1)->text().toStdString();
        if (value != rows[static_cast<size_t>(i)].second) {
            database.SaveSetting(rows[static_cast<size_t>(i)].first, value);
        }
    }
    return true;
}
