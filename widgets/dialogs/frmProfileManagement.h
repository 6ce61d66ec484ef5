#pragma once

#include <QDialog>

#include <string>

class QFrame;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class DescriptionDelegate;

// The profile manager: switches between one profile and several, adds, describes and deletes profiles.
// Adding, describing and deleting reach the store at once; the switch is written only by OK.
class frmProfileManagement : public QDialog {
    Q_OBJECT
public:
    explicit frmProfileManagement(QWidget* parent = nullptr);
    ~frmProfileManagement() override;

    // Refills the list from the store.
    void UpdateDisplay();
    // The data-location root of the rows' icons; the profiles key unless a host names another tree.
    std::string DataLocationRegKey;

    QRadioButton* optSingleProfiles;
    QRadioButton* optAllowMultipleProfiles;
    QFrame* fraMultipleProfiles;
    QTreeWidget* lvwProfiles;
    QToolButton* cmdAddProfile;
    QToolButton* cmdRename;
    QToolButton* cmdDeleteProfile;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void AddProfile();
    void RenameProfile();
    void DeleteProfile();
    void Ok();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DescriptionDelegate;

    void fitOptions();
    void applyMode();
    void selectAt(const QPoint& position);
    void updateButtons();
    QTreeWidgetItem* selectedRow() const;
    // The edit of a row's description ended with text; false refuses it.
    bool descriptionEdited(QTreeWidgetItem* row, const QString& text);

    DescriptionDelegate* m_delegate = nullptr;
};
