/*
 * Small operations on Qt widgets, each of which does nothing when given a null widget. Key
 * handling goes through an event filter that ClickOnEnter installs on the button: it turns a plain
 * Enter into a click and lets other events pass. Columns are fitted according to the view's real
 * class.
 */
#include "platform/utility/cControlUtility.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTreeView>

thread_local cControlUtility ControlUtility;

namespace {

// Lives as a child of its button.
class EnterClicks : public QObject {
public:
    explicit EnterClicks(QAbstractButton* button) : QObject(button), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_button || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The numeric pad's Enter carries KeypadModifier, so that one is masked out; Shift+Enter
        // or Ctrl+Enter still goes on to the button.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        m_button->click();
        return true;
    }

private:
    QAbstractButton* m_button;
};

} // namespace

void cControlUtility::SelectAllText(QLineEdit* textBox) {
    if (textBox) {
        textBox->selectAll();
    }
}

void cControlUtility::EnableControl(QWidget* control, bool enabled) {
    if (control) {
        control->setEnabled(enabled);
    }
}

void cControlUtility::AdjustListView(QAbstractItemView* listView, const QModelIndex& newRow) {
    if (!listView) {
        return;
    }
    if (newRow.isValid()) {
        listView->scrollTo(newRow);
    }
    if (auto* tree = qobject_cast<QTreeView*>(listView)) {
        // Stops before the last column: of three, 0 and 1 are fitted. With no columns the loop
        // does not run.
        for (int c = 0; c + 1 < tree->header()->count(); ++c) {
            tree->resizeColumnToContents(c);
        }
    } else if (auto* table = qobject_cast<QTableView*>(listView)) {
        table->resizeColumnsToContents();
    }
}

void cControlUtility::ClickOnEnter(QAbstractButton* button) {
    if (button) {
        button->installEventFilter(new EnterClicks(button));
    }
}
