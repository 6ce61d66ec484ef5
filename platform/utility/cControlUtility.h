#pragma once

class QAbstractItemView;
class QLineEdit;
class QModelIndex;
class QWidget;

// Helpers for the programs' own windows.
class cControlUtility {
public:
    void SelectAllText(QLineEdit* textBox);
    // Enables or disables a control and greys its look with it.
    void EnableControl(QWidget* control, bool enabled);
    // Called after a row is added to a list: fits the columns to their contents.
    void AdjustListView(QAbstractItemView* listView, const QModelIndex& newRow);
};

extern thread_local cControlUtility ControlUtility;
