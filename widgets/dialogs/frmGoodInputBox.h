#pragma once

#include <QDialog>
#include <QLineEdit>

#include <string>

class QLabel;
class QPushButton;

// The answer field of the input box: takes the focus with its whole text selected, and limits typing (not
// the text it is given) to a maximum length.
class cInputLine : public QLineEdit {
    Q_OBJECT
public:
    explicit cInputLine(QWidget* parent = nullptr);

    // 0: no limit.
    void SetTypingLimit(int limit) { m_limit = limit; }
    void SetMaskCharacter(QChar mask);
    void SetTextWhole(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void edited(const QString& text);

    int m_limit = 0;
    QString m_accepted;
};

// The library's input dialog, text mode: stays on top, reports a cancel apart from an empty answer. OK,
// Cancel, Esc and the close box hide it; the caller reads Cancelled() and Answer() after.
class frmGoodInputBox : public QDialog {
    Q_OBJECT
public:
    explicit frmGoodInputBox(QWidget* owner = nullptr);

    QLabel* lblCaption;
    cInputLine* Text1;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    // True until OK is pressed.
    bool Cancelled() const { return m_cancelled; }
    // The text OK took.
    const QString& Answer() const { return m_tag; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The design's places, mirrored right to left (OK then at the left).
    void layOut();
    void ok();

    bool m_cancelled = true;
    QString m_tag;
};
