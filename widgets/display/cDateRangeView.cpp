/*
 * Shows a cDateRangeModel as Qt widgets inside one group box and passes the user's input back to
 * it. The constructor builds the widgets, stores them in m_widgets under their part numbers and
 * connects their signals, so that typing, clicks, keys and focus moves become calls on the model.
 * Sync carries state the other way, from the model's items to the widgets. While it runs,
 * m_syncing is set, so that its own changes do not return to the model as input.
 */
#include "cDateRangeView.h"

#include "QtColour.h"
#include "Twips.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace krWidgets3 {

namespace {

using Part = cDateRangeModel::Part;

int px(int32_t twips) {
    return static_cast<int>(twips / kTwipsPerPixel);
}

// The model counts days from this date: 1 January 1900 is day 2 and 1 January 2000 is day 36526.
// Both daysTo and addDays have to start from the same origin.
const QDate& dayZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

bool isDateOrHour(Part part) {
    return part == cDateRangeModel::txtStartDate || part == cDateRangeModel::txtEndDate ||
           part == cDateRangeModel::txtStartHour || part == cDateRangeModel::txtEndHour;
}

} // namespace

// Sync uses the widget of each part number below PartCount without a null test, so a part added to
// the model needs a widget here too. The frame is stored directly, since place would give it the
// parts' font.
cDateRangeView::cDateRangeView(cDateRangeModel& model, QWidget* host) : m_model(model) {
    m_frame = new QGroupBox(host);
    m_widgets[cDateRangeModel::fraRange] = m_frame;
    // Set as the parts' own font, so that the frame's font does not reach them.
    QFont partFont = host->font();
    // Qt hands a parent's font down for attributes the child has not marked as set; with the full
    // mask nothing is left to inherit.
    partFont.setResolveMask(QFont::AllPropertiesResolved);
    auto place = [&](Part part, QWidget* widget) {
        widget->setFont(partFont);
        // The table is indexed by the part's enum value, so its order has to match
        // cDateRangeModel::Part.
        widget->setObjectName(QString::fromLatin1([part] {
            static const char* names[] = {"fraRange",        "lblStartDay", "txtStartDate", "txtStartHour",
                                          "txtStartMinutes", "lblEndDay",   "txtEndDate",   "txtEndHour",
                                          "txtEndMinutes",   "monthPicker", "chkStartDate", "chkEndDate"};
            return names[part];
        }()));
        m_widgets[part] = widget;
    };
    m_frame->setObjectName("fraRange");
    for (Part label : {cDateRangeModel::lblStartDay, cDateRangeModel::lblEndDay}) {
        auto* widget = new QLabel(m_frame);
        widget->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget->setAlignment(Qt::AlignCenter);
        widget->setAutoFillBackground(true);
        place(label, widget);
    }
    for (Part box :
         {cDateRangeModel::txtStartDate, cDateRangeModel::txtEndDate, cDateRangeModel::txtStartHour,
          cDateRangeModel::txtEndHour, cDateRangeModel::txtStartMinutes, cDateRangeModel::txtEndMinutes}) {
        auto* widget = new QLineEdit(m_frame);
        place(box, widget);
        if (box == cDateRangeModel::txtStartDate || box == cDateRangeModel::txtEndDate) {
            // textEdited reports typing but not setText, so text written by Sync does not come
            // back as an edit.
            connect(widget, &QLineEdit::textEdited, this,
                    [this, box](const QString& text) { m_model.TextEdited(box, text.toStdString()); });
        } else {
            widget->setMaxLength(2);
            if (box == cDateRangeModel::txtStartMinutes || box == cDateRangeModel::txtEndMinutes) {
                widget->setReadOnly(true);
                widget->setFocusPolicy(Qt::NoFocus);
            } else {
                // The filter sees a key before the line edit does, which lets the model refuse it
                // before the text changes.
                widget->installEventFilter(this);
                connect(widget, &QLineEdit::textEdited, this,
                        [this, box](const QString& text) { m_model.TextEdited(box, text.toStdString()); });
            }
        }
    }
    auto* calendar = new QCalendarWidget(m_frame);
    place(cDateRangeModel::monthPicker, calendar);
    // Week numbers would squeeze the days out of the calendar's width.
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Short day names are cut to "T.." in the designed width; single letters fit.
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->installEventFilter(this);
    // Keys go to whichever inner widget of the calendar has the focus, so the filter sits on these
    // too; partOf traces them back to the calendar.
    for (QWidget* child : calendar->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    connect(calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        if (!m_syncing) {
            m_model.CalendarClicked(static_cast<int32_t>(dayZero().daysTo(date)));
        }
    });
    // Qt emits activated for Enter or Return as well as for a double-click, so those keys also
    // arrive as CalendarDoubleClicked.
    connect(calendar, &QCalendarWidget::activated, this, [this](QDate date) {
        if (!m_syncing) {
            m_model.CalendarDoubleClicked(static_cast<int32_t>(dayZero().daysTo(date)));
        }
    });
    for (Part box : {cDateRangeModel::chkStartDate, cDateRangeModel::chkEndDate}) {
        auto* button = new QPushButton(m_frame);
        button->setCheckable(true);
        button->setAutoFillBackground(true);
        place(box, button);
        connect(button, &QPushButton::toggled, this, [this, box](bool checked) {
            if (!m_syncing) {
                m_model.SetChecked(box, checked);
            }
        });
    }
    // Tab order as the parts' tab indexes.
    static constexpr Part order[] = {cDateRangeModel::txtStartDate, cDateRangeModel::txtStartHour,
                                     cDateRangeModel::txtEndDate,   cDateRangeModel::txtEndHour,
                                     cDateRangeModel::monthPicker,  cDateRangeModel::chkStartDate,
                                     cDateRangeModel::chkEndDate};
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(m_widgets[order[i - 1]], m_widgets[order[i]]);
    }
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* from, QWidget* to) { focusChanged(from, to); });
    m_frame->show();
}

// The focus connection is cut first, because deleting a focused widget moves the focus and would
// call the model during teardown. The part widgets are children of the frame and go with it.
cDateRangeView::~cDateRangeView() {
    disconnect(qApp, nullptr, this, nullptr);
    delete m_frame.data();
}

// Climbs through the parents until one is a known part, so a view inside the calendar gives
// monthPicker. A null widget, or one outside the frame, gives None.
Part cDateRangeView::partOf(const QWidget* widget) const {
    for (; widget; widget = widget->parentWidget()) {
        for (int part = cDateRangeModel::lblStartDay; part < cDateRangeModel::PartCount; ++part) {
            if (m_widgets[part] == widget) {
                return static_cast<Part>(part);
            }
        }
        if (widget == m_frame) {
            return cDateRangeModel::fraRange;
        }
    }
    return cDateRangeModel::None;
}

// The signal covers the whole application, so moves with neither end in the frame are dropped.
// When the focus leaves the frame, the model gets None.
void cDateRangeView::focusChanged(QWidget* from, QWidget* to) {
    if (m_syncing || !m_frame) {
        return;
    }
    const Part fromPart = partOf(from);
    const Part toPart = partOf(to);
    if (fromPart == cDateRangeModel::None && toPart == cDateRangeModel::None) {
        return;
    }
    m_model.FocusMoved(toPart);
}

// In an active window setFocus raises focusChanged before it returns, so the test below keeps the
// model from being told twice.
void cDateRangeView::Focus(Part part) {
    QWidget* widget = m_widgets[part];
    if (!widget) {
        m_model.FocusMoved(part);
        return;
    }
    widget->setFocus(Qt::OtherFocusReason);
    // A window without the focus moves no focus now; the model still learns where it goes.
    if (m_model.ActivePart() != part) {
        m_model.FocusMoved(part);
    }
}

// A nested call returns at once. The signal blockers on the widgets do not cover focusChanged,
// which comes from the application; disabling or hiding a focused widget here can raise it, and
// m_syncing holds it back.
void cDateRangeView::Sync() {
    if (!m_frame || m_syncing) {
        return;
    }
    m_syncing = true;
    for (int index = 0; index < cDateRangeModel::PartCount; ++index) {
        const Part part = static_cast<Part>(index);
        const auto& item = m_model.Item(part);
        QWidget* widget = m_widgets[part];
        const QSignalBlocker block(widget);
        const int height = part == cDateRangeModel::fraRange ? px(m_model.FrameHeight()) : px(item.Height);
        widget->setGeometry(px(item.Left), px(item.Top), px(item.Width), height);
        widget->setEnabled(item.Enabled);
        QPalette palette = widget->palette();
        const QColor back = QtColour(item.BackColour);
        const QColor fore = QtColour(item.ForeColour);
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            palette.setColor(role, back);
        }
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, fore);
        }
        if (part != cDateRangeModel::monthPicker) {
            widget->setPalette(palette);
        }
        const QString text = QString::fromStdString(item.Text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // setText moves the cursor and drops the selection, so unchanged text is left alone
            // while the user types.
            if (edit->text() != text) {
                edit->setText(text);
            }
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setText(text);
            button->setChecked(item.Checked);
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            frame->setTitle(text);
            frame->setAutoFillBackground(true);
        }
    }
    if (auto font = m_model.FrameFont()) {
        const TextFont f = font->Font();
        QFont qfont(QString::fromStdString(f.Name));
        qfont.setPointSizeF(f.Size);
        qfont.setWeight(static_cast<QFont::Weight>(std::clamp<int>(f.Weight, 100, 900)));
        qfont.setItalic(f.Italic);
        qfont.setUnderline(f.Underline);
        qfont.setStrikeOut(f.Strikethrough);
        m_frame->setFont(qfont);
    }
    auto* calendar = static_cast<QCalendarWidget*>(m_widgets[cDateRangeModel::monthPicker]);
    {
        const QSignalBlocker block(calendar);
        calendar->setDateRange(dayZero().addDays(m_model.CalendarMinDay()),
                               dayZero().addDays(m_model.CalendarMaxDay()));
        // The day is set when the model's shown day changes, and not on other syncs, so these
        // leave the calendar's own selection alone. The range goes in first, as the date has to
        // lie inside it.
        if (m_shownDay != m_model.CalendarShownDay()) {
            m_shownDay = m_model.CalendarShownDay();
            calendar->setSelectedDate(dayZero().addDays(m_shownDay));
        }
        const bool visible = m_model.Item(cDateRangeModel::monthPicker).Visible;
        calendar->setVisible(visible);
        if (visible) {
            calendar->raise();
        }
    }
    // The count tells a new selection request from an old one, so later syncs do not select again
    // over the user's typing. This follows the text update, because setText would clear the
    // selection.
    if (m_selections != m_model.SelectionCount()) {
        m_selections = m_model.SelectionCount();
        const Part active = m_model.ActivePart();
        if (active != cDateRangeModel::None && isDateOrHour(active)) {
            const auto& item = m_model.Item(active);
            static_cast<QLineEdit*>(m_widgets[active])->setSelection(item.SelStart, item.SelLength);
        }
    }
    m_syncing = false;
}

// Returning true swallows the key. The model gets the character code in a local variable, and the
// key is swallowed if that is 0 after the call; otherwise it goes on to the widget.
bool cDateRangeView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Part part = partOf(qobject_cast<QWidget*>(watched));
    if (part == cDateRangeModel::monthPicker) {
        if (key->key() == Qt::Key_Escape) {
            int16_t code = 27;
            m_model.CalendarKeyPress(code);
            return code == 0;
        }
        return false;
    }
    if (part == cDateRangeModel::txtStartHour || part == cDateRangeModel::txtEndHour) {
        const QString text = key->text();
        // Keys without a character, such as the arrows, have empty text and go straight to the
        // edit. The bound keeps the code within int16_t; a typed 7 arrives as 55.
        if (text.size() == 1 && text[0].unicode() < 0x7FFF) {
            int16_t code = static_cast<int16_t>(text[0].unicode());
            m_model.HourKeyPress(code);
            return code == 0;
        }
    }
    return false;
}

} // namespace krWidgets3
