#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/EventConnection.h"
#include "widgets/interfaces/_uPanel3.h"

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <string>
#include <vector>

class QFrame;
class QPushButton;
class cControlHostWidget;

// The profile chooser: one option tile per profile, five to a row. With one profile it is never shown.
class frmProfiles : public QDialog {
    Q_OBJECT
public:
    explicit frmProfiles(QWidget* parent = nullptr);
    ~frmProfiles() override;

    // The chosen name; "" when the user cancelled or closed the dialog.
    std::string GetProfileName(const std::string& DefaultProfile);
    // The data-location root of the tiles' icons; the profiles key unless a host names another tree.
    std::string DataLocationRegKey;

    // Lists the profiles and lays out their tiles; GetProfileName does it before showing the dialog.
    void BuildTiles();
    // The arrow keys' move of the selection; true when the key is consumed. Right to left, Left and Right
    // keep their sense on the screen.
    bool ArrowKey(int key);

    int SelectedIndex() const { return m_selectedIndex; }
    const std::string& SelectedName() const { return m_selectedName; }
    cControlHostWidget* Tile(int index) const { return m_tiles.at(static_cast<size_t>(index - 1)).host; }
    ComPtr<krWidgets3::_uPanel3> TilePanel(int index) const;
    int TileCount() const { return static_cast<int>(m_tiles.size()); }

    QFrame* picProfiles;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TileSlot {
        cControlHostWidget* host = nullptr;
        // Its place in the tile area from the left, mirrored right to left.
        QPoint place;
        std::string name;
        std::vector<EventConnection> connections;
    };

    void loadTile(int index);
    void tileClicked(int index);
    void ok();
    void placeParts();
    void fitHeight();

    std::vector<TileSlot> m_tiles;
    QRect m_okPlace;
    QRect m_cancelPlace;
    std::string m_selectedName;
    int m_selectedIndex = 0;
    int m_count = 0;
};
