#include "widgets/daterange/cDateRangeView.h"

#include "platform/utility/QtColour.h"
#include "platform/utility/Twips.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <vector>

namespace krWidgets3 {

namespace {

using Part = cDateRangeModel::Part;

int px(int32_t twips) {
    return static_cast<int>(twips / kTwipsPerPixel);
}

const QDate& dayZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

bool isDateOrHour(Part part) {
    return part == cDateRangeModel::txtStartDate || part == cDateRangeModel::txtEndDate ||
           part == cDateRangeModel::txtStartHour || part == cDateRangeModel::txtEndHour;
}

bool isDateBox(Part part) {
    return part == cDateRangeModel::txtStartDate || part == cDateRangeModel::txtEndDate;
}

// A host font may be too large for the designed boxes; below this the text would be too small to read.
constexpr double kSmallestPoints = 6.0;
constexpr int kSmallestPixels = 8;
// QLineEdit keeps this many pixels between its contents and its text on either side.
constexpr int kLineEditMargin = 2;

// The room a part gives its text, as its style lays it out.
QSize textRoom(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        option.state |= QStyle::State_Sunken;
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        // One pixel more for the cursor after the last character.
        return {contents.width() - 2 * kLineEditMargin - 1, contents.height()};
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
    }
    return widget->contentsRect().size();
}

bool fits(const QFont& font, const QStringList& texts, QSize room) {
    const QFontMetrics metrics(font);
    if (metrics.height() > room.height()) {
        return false;
    }
    return std::all_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return metrics.horizontalAdvance(text) <= room.width(); });
}

// The base font, made smaller step by step until the test passes or the font would be too small to read.
template <typename Fits> QFont shrunkUntil(const QFont& base, Fits fitsIn) {
    QFont font = base;
    const bool points = base.pointSizeF() > 0;
    double size = points ? base.pointSizeF() : base.pixelSize();
    const double step = points ? 0.5 : 1.0;
    const double smallest = points ? kSmallestPoints : kSmallestPixels;
    while (!fitsIn(font) && size - step >= smallest) {
        size -= step;
        if (points) {
            font.setPointSizeF(size);
        } else {
            font.setPixelSize(static_cast<int>(size));
        }
    }
    return font;
}

// The calendar's month and year buttons take the font the calendar had when it was made (in bold), and follow
// no later change of it.
void setCalendarFont(QCalendarWidget* calendar, const QFont& font) {
    calendar->setFont(font);
    for (QWidget* child : calendar->findChildren<QWidget*>()) {
        QFont own = font;
        own.setBold(child->font().bold());
        child->setFont(own);
    }
}

// Where the frame's caption ends below the frame's top, in pixels, as its style places it in the frame font.
int captionBottom(QGroupBox* frame) {
    if (frame->title().isEmpty()) {
        return 0;
    }
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.lineWidth = 1;
    option.textAlignment = frame->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame).bottom() +
           1;
}

// Every text a part can show in its own format, besides what it shows now; the widest decides its font. A
// typed date may be longer and scroll: a date box is fitted to what the control writes.
QStringList formatTextsOf(Part part) {
    QStringList texts;
    switch (part) {
    case cDateRangeModel::lblStartDay:
    case cDateRangeModel::lblEndDay:
        for (int32_t day = 0; day < 7; ++day) {
            texts << QString::fromStdString(cDateRangeModel::FormatWeekday(day));
        }
        break;
    case cDateRangeModel::txtStartDate:
    case cDateRangeModel::txtEndDate:
        for (int month = 1; month <= 12; ++month) {
            const auto day = static_cast<int32_t>(dayZero().daysTo(QDate(2000, month, 28)));
            texts << QString::fromStdString(cDateRangeModel::FormatDay(day));
        }
        break;
    case cDateRangeModel::txtStartHour:
    case cDateRangeModel::txtEndHour:
        for (int hour = 0; hour < 24; ++hour) {
            texts << QString::asprintf("%02d", hour);
        }
        break;
    default:
        break;
    }
    return texts;
}

} // namespace

cDateRangeView::cDateRangeView(cDateRangeModel& model, QWidget* host) : m_model(model), m_host(host) {
    m_frame = new QGroupBox(host);
    m_widgets[cDateRangeModel::fraRange] = m_frame;
    // Set as the parts' own font, so that the frame's font does not reach them.
    m_partFont = host->font();
    m_partFont.setResolveMask(QFont::AllPropertiesResolved);
    auto place = [&](Part part, QWidget* widget) {
        widget->setFont(m_partFont);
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
            connect(widget, &QLineEdit::textEdited, this,
                    [this, box](const QString& text) { m_model.TextEdited(box, text.toStdString()); });
        } else {
            widget->setMaxLength(2);
            if (box == cDateRangeModel::txtStartMinutes || box == cDateRangeModel::txtEndMinutes) {
                widget->setReadOnly(true);
                widget->setFocusPolicy(Qt::NoFocus);
            } else {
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
    for (QWidget* child : calendar->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    m_yearBox = calendar->findChild<QSpinBox*>();
    // Paged by its arrows, month menu or year box, Qt's calendar keeps the old month's day selected while its
    // cursor moves to the new page: the selection follows, so that the day on view is the one Enter takes.
    connect(calendar, &QCalendarWidget::currentPageChanged, this, [this, calendar](int year, int month) {
        const QDate selected = calendar->selectedDate();
        if (m_syncing || (selected.year() == year && selected.month() == month)) {
            return;
        }
        const QDate first(year, month, 1);
        const QDate day(year, month, std::min(selected.day(), first.daysInMonth()));
        calendar->setSelectedDate(std::clamp(day, calendar->minimumDate(), calendar->maximumDate()));
    });
    connect(calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        if (!m_syncing) {
            m_model.CalendarClicked(static_cast<int32_t>(dayZero().daysTo(date)));
        }
    });
    connect(calendar, &QCalendarWidget::activated, this, [this](QDate date) {
        if (!m_syncing) {
            m_model.CalendarDoubleClicked(static_cast<int32_t>(dayZero().daysTo(date)));
        }
    });
    for (Part box : {cDateRangeModel::chkStartDate, cDateRangeModel::chkEndDate}) {
        // A check box drawn as a push button: a part of the control, never its host dialog's default button,
        // so Enter goes to the window's default as from a check box (Qt makes a dialog's push buttons
        // default as they take the focus, or when the dialog has none of its own).
        auto* button = new QPushButton(m_frame);
        button->setCheckable(true);
        button->setAutoDefault(false);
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
    for (int part = 0; part < cDateRangeModel::PartCount; ++part) {
        m_formatTexts[part] = formatTextsOf(static_cast<Part>(part));
    }
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* from, QWidget* to) { focusChanged(from, to); });
    // Right to left the parts take mirrored places.
    host->installEventFilter(this);
    fitCalendar();
    m_frame->show();
}

std::optional<std::pair<int32_t, int32_t>> cDateRangeView::HostSizeTwips() const {
    if (!m_host) {
        return std::nullopt;
    }
    return std::pair{static_cast<int32_t>(m_host->width() * kTwipsPerPixel),
                     static_cast<int32_t>(m_host->height() * kTwipsPerPixel)};
}

// The calendar keeps its designed width, which covers the row's weekday label and date box but leaves its
// hour box in sight: a font whose days need more shrinks. Its height is what the font needs, at least the
// designed one; the control's open height follows it.
void cDateRangeView::fitCalendar() {
    auto* calendar = static_cast<QCalendarWidget*>(m_widgets[cDateRangeModel::monthPicker]);
    const auto& design = m_model.Item(cDateRangeModel::monthPicker);
    const int width = px(design.Width);
    setCalendarFont(calendar, shrunkUntil(m_partFont, [&](const QFont& font) {
        setCalendarFont(calendar, font);
        return calendar->minimumSizeHint().width() <= width;
    }));
    const int height = std::max(px(design.Height), calendar->minimumSizeHint().height());
    m_model.SetCalendarSize(design.Width, static_cast<int32_t>(height * kTwipsPerPixel));
}

// One font for the rows' labels and boxes, the largest (up to the host's) in which every text they can show
// fits; the push buttons take it too unless their width needs a smaller one.
void cDateRangeView::fitTexts() {
    std::vector<Fitted> shown;
    for (int index = cDateRangeModel::lblStartDay; index < cDateRangeModel::PartCount; ++index) {
        const Part part = static_cast<Part>(index);
        QWidget* widget = m_widgets[part];
        QString current;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            current = label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            current = button->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            current = edit->isReadOnly() ? edit->text() : QString();
        } else {
            continue;
        }
        shown.push_back({part, textRoom(widget), current});
    }
    // The format texts stay as they are: only rooms and current texts change a fit.
    if (shown == m_fitted) {
        return;
    }
    m_fitted = std::move(shown);
    struct Need {
        QWidget* widget;
        QStringList texts;
        QSize room;
    };
    std::vector<Need> rows;
    std::vector<Need> buttons;
    for (const Fitted& fitted : m_fitted) {
        QWidget* widget = m_widgets[fitted.part];
        QStringList texts = m_formatTexts[fitted.part];
        if (!fitted.current.isEmpty()) {
            texts << fitted.current;
        }
        (qobject_cast<QPushButton*>(widget) ? buttons : rows)
            .push_back({widget, std::move(texts), fitted.room});
    }
    const QFont rowFont = shrunkUntil(m_partFont, [&](const QFont& font) {
        return std::all_of(rows.begin(), rows.end(),
                           [&](const Need& need) { return fits(font, need.texts, need.room); });
    });
    for (const Need& need : rows) {
        need.widget->setFont(rowFont);
    }
    for (const Need& need : buttons) {
        need.widget->setFont(
            shrunkUntil(rowFont, [&](const QFont& font) { return fits(font, need.texts, need.room); }));
    }
}

// Back colours in every state; text colours only where the part is enabled, so that a disabled part is
// greyed as Qt greys it. A date box whose text is no date says so once it is left.
void cDateRangeView::showColours(Part part, QWidget* widget) {
    const auto& item = m_model.Item(part);
    QPalette palette = QApplication::palette(widget);
    const QColor back = QtColour(item.BackColour);
    QColor fore = QtColour(item.ForeColour);
    QString tip;
    if (isDateBox(part) && m_model.ActivePart() != part && !cDateRangeModel::ParseDay(item.Text)) {
        fore = QColor(0xC0, 0x00, 0x00);
        const QDate example(2009, 7, 6);
        tip = QString("Not a date: type a day, a month and a year, as %1, %2 or %3")
                  .arg(QLocale().toString(example, "d MMMM yyyy"), QLocale().toString(example, "dd MMM yyyy"),
                       example.toString(Qt::ISODate));
    }
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            palette.setColor(group, role, back);
        }
    }
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(group, role, fore);
        }
    }
    widget->setPalette(palette);
    if (isDateBox(part)) {
        widget->setToolTip(tip);
    }
}

cDateRangeView::~cDateRangeView() {
    disconnect(qApp, nullptr, this, nullptr);
    delete m_frame.data();
}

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
        const QRect logical(px(item.Left), px(item.Top), px(item.Width), height);
        // Mirrored in its parent right to left: the frame is laid out first.
        const QWidget* parent = part == cDateRangeModel::fraRange ? m_host.data() : m_frame.data();
        widget->setGeometry(QStyle::visualRect(m_host->layoutDirection(), parent->rect(), logical));
        widget->setEnabled(item.Enabled);
        if (part != cDateRangeModel::monthPicker) {
            showColours(part, widget);
        }
        const QString text = QString::fromStdString(item.Text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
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
    fitTexts();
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
    const auto caption = static_cast<int32_t>(captionBottom(m_frame) * kTwipsPerPixel);
    auto* calendar = static_cast<QCalendarWidget*>(m_widgets[cDateRangeModel::monthPicker]);
    {
        const QSignalBlocker block(calendar);
        calendar->setDateRange(dayZero().addDays(m_model.CalendarMinDay()),
                               dayZero().addDays(m_model.CalendarMaxDay()));
        const bool visible = m_model.Item(cDateRangeModel::monthPicker).Visible;
        // Each opening shows the row's day, also where the user moved the days away from the same one before.
        if (m_shownDay != m_model.CalendarShownDay() || (visible && calendar->isHidden())) {
            m_shownDay = m_model.CalendarShownDay();
            calendar->setSelectedDate(dayZero().addDays(m_shownDay));
        }
        calendar->setVisible(visible);
        if (visible) {
            calendar->raise();
        }
    }
    if (m_selections != m_model.SelectionCount()) {
        m_selections = m_model.SelectionCount();
        const Part active = m_model.ActivePart();
        if (active != cDateRangeModel::None && isDateOrHour(active)) {
            const auto& item = m_model.Item(active);
            static_cast<QLineEdit*>(m_widgets[active])->setSelection(item.SelStart, item.SelLength);
        }
    }
    m_syncing = false;
    // Rows moved under a taller caption come back through a further sync.
    m_model.SetCaptionBottom(caption);
}

// Only the events the picker acts on are looked at: others also come while the parts are being destroyed.
bool cDateRangeView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutDirectionChange) {
        if (watched == m_host) {
            Sync();
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::Show && type != QEvent::MouseButtonPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    const Part part = partOf(widget);
    if (part == cDateRangeModel::monthPicker) {
        return calendarEvent(widget, event);
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (part == cDateRangeModel::txtStartHour || part == cDateRangeModel::txtEndHour) {
        const QString text = key->text();
        if (text.size() == 1 && text[0].unicode() < 0x7FFF) {
            int16_t code = static_cast<int16_t>(text[0].unicode());
            m_model.HourKeyPress(code);
            return code == 0;
        }
    }
    return false;
}

// The calendar's keys act in the innermost part open: its month menu keeps its own, its year box takes Enter
// (the year set) and Esc (the year dropped) and stays in the calendar, and its days take Enter and Space (the
// day on view, as a click on it) and Esc (the calendar closed, the focus back on the button that opened it).
bool cDateRangeView::calendarEvent(QWidget* widget, QEvent* event) {
    const QEvent::Type type = event->type();
    auto* calendar = qobject_cast<QCalendarWidget*>(m_widgets[cDateRangeModel::monthPicker]);
    if (!calendar) {
        return false;
    }
    QWidget* days = calendar->focusProxy();
    const bool inYearBox = m_yearBox && (widget == m_yearBox || m_yearBox->isAncestorOf(widget));
    switch (type) {
    case QEvent::Show:
        // Qt's calendar watches every press of the application while its year box is open, and eats the one
        // that ends it (a click on a day takes nothing). The picker ends the year box itself, below.
        if (widget == m_yearBox) {
            QMetaObject::invokeMethod(
                this, [calendar = QPointer<QCalendarWidget>(calendar)] { qApp->removeEventFilter(calendar); },
                Qt::QueuedConnection);
        }
        return false;
    case QEvent::MouseButtonPress:
        // A press elsewhere in the calendar ends the year box, its year set, and goes on.
        if (m_yearBox && m_yearBox->isVisible() && !inYearBox && days) {
            days->setFocus(Qt::MouseFocusReason);
        }
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (inYearBox) {
        if (!plain || (!enter && key->key() != Qt::Key_Escape)) {
            return false;
        }
        if (key->key() == Qt::Key_Escape) {
            m_yearBox->setValue(calendar->yearShown());
        }
        // Leaving the box ends it: Qt's calendar takes its year then.
        if (days) {
            days->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    if (widget != days || m_syncing || !plain) {
        return false;
    }
    if (key->key() == Qt::Key_Escape) {
        int16_t code = 27;
        m_model.CalendarKeyPress(code);
        return code == 0;
    }
    // Qt's calendar would only close on Enter.
    if (enter || key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) {
        m_model.CalendarClicked(static_cast<int32_t>(dayZero().daysTo(calendar->selectedDate())));
        return true;
    }
    return false;
}

} // namespace krWidgets3
