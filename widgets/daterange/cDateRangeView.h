#pragma once

#include "widgets/daterange/cDateRangeModel.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QWidget;
class QGroupBox;
class QSpinBox;

namespace krWidgets3 {

// The date-range picker's real widgets, placed in the host widget at the model's twips (15 to the pixel).
// It shows what the model holds and hands the user's typing, clicks, keys and focus moves to the model.
class cDateRangeView : public QObject {
public:
    cDateRangeView(cDateRangeModel& model, QWidget* host);
    ~cDateRangeView() override;

    // Shows the model's state.
    void Sync();
    // Gives the part the focus; the model hears of it through the focus move.
    void Focus(cDateRangeModel::Part part);
    // The host widget's size in twips, which is current also before the window is first shown; none once the
    // host has gone.
    std::optional<std::pair<int32_t, int32_t>> HostSizeTwips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A part's room for its text and the text it shows, as its font was last fitted to them.
    struct Fitted {
        cDateRangeModel::Part part;
        QSize room;
        QString current;
        bool operator==(const Fitted&) const = default;
    };

    cDateRangeModel::Part partOf(const QWidget* widget) const;
    bool calendarEvent(QWidget* widget, QEvent* event);
    void focusChanged(QWidget* from, QWidget* to);
    void showColours(cDateRangeModel::Part part, QWidget* widget);
    void fitTexts();
    void fitCalendar();

    cDateRangeModel& m_model;
    QPointer<QWidget> m_host;
    QPointer<QGroupBox> m_frame;
    // The calendar's year box, which Qt shows over its year button.
    QPointer<QSpinBox> m_yearBox;
    QFont m_partFont;
    std::array<QWidget*, cDateRangeModel::PartCount> m_widgets{};
    // Every text a part can show in its own format, made once: the widest decides its font.
    std::array<QStringList, cDateRangeModel::PartCount> m_formatTexts;
    // What the parts' fonts were last fitted to, so that a sync measures only changes.
    std::vector<Fitted> m_fitted;
    bool m_syncing = false;
    uint32_t m_selections = 0;
    int32_t m_shownDay = -1;
};

} // namespace krWidgets3
