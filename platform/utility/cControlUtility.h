#pragma once

class QAbstractButton;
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
    // Enter and Return click the button while it has the focus, as they click a focused push button: a tool
    // button would leave them to the dialog's default button.
    void ClickOnEnter(QAbstractButton* button);
};

extern thread_local cControlUtility ControlUtility;
