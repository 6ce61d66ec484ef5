#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class PlayoutAudio;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A browser of the audio store: its items with reference, title and artist, a search over them and three
// layouts (1 the full browser, 2 without the Choose and Close buttons, 3 the list without the search box). A
// double click or Enter chooses the current item, which layouts 2 and 3 say under the list; the window around
// it decides what closing and choosing mean.
class QtAudioBrowser : public QWidget {
    Q_OBJECT
public:
    explicit QtAudioBrowser(QWidget* parent = nullptr);

    // The store it lists; set before Initialise.
    void setAudio(PlayoutAudio* audio) { m_audio = audio; }
    PlayoutAudio* audio() const { return m_audio; }
    // Options of the host: list only references that hold an item; choose on a double click; the layout
    // shown first.
    bool UsedOnly = false;
    bool ChooseOnDoubleClick = false;
    int32_t StartLayout = 1;

    // Fills the list from the store and shows the start layout.
    void Initialise();

    // The selected item's reference, "" when none.
    std::string CurrentReference() const;
    // Selects the item of the reference (filling reference with what was selected: "" when the store has no
    // such item).
    void setCurrentReference(std::string& reference);

    bool Busy() const { return m_busy; }
    void Stop() { m_stop = true; }

    int32_t Layout() const { return m_layout; }
    void setLayout(int32_t layout);

signals:
    void closeRequested();
    void layoutChanged(int layout);
    void referenceChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    void applySearch();
    void fitTitle();

    PlayoutAudio* m_audio = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_layoutButtons[3] = {};
    QPushButton* m_close = nullptr;
    QPushButton* m_choose = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_hint = nullptr;
    int32_t m_layout = 0;
    bool m_busy = false;
    bool m_stop = false;
};
