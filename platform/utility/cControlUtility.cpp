#include "platform/utility/cControlUtility.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTreeView>

thread_local cControlUtility ControlUtility;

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
        for (int c = 0; c + 1 < tree->header()->count(); ++c) {
            tree->resizeColumnToContents(c);
        }
    } else if (auto* table = qobject_cast<QTableView*>(listView)) {
        table->resizeColumnsToContents();
    }
}
