/*
 * Puts together the line that names a log item in the event history, taking the day from the open
 * station database and the rest from the item.
 */
#include "server/protocol/LogItemDescription.h"

#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/cDateTimeUtility.h"

#include <QDate>
#include <QLocale>

#include <cstdio>

std::string LogItemDescription(const std::shared_ptr<LogItem>& item) {
    if (!item) {
        return "Unknown Log Item";
    }
    // Days count from 30 December 1899: day 45000 is 15 March 2023. Without a database the day is
    // 0.
    const int32_t day = gStationDatabase ? gStationDatabase->LogDay(item->Reference) : 0;
    // The day as the system writes a short date, as the server window shows its dates.
    const QDate logDay = QDate(1899, 12, 30).addDays(day);
    std::string text = QLocale::system().toString(logDay, QLocale::ShortFormat).toStdString() + " ";
    text += DateTimeUtility.FormatTime(item->StartSeconds, item->ItemType == litHourMarker ? 4 : 1);
    if (item->ItemType != litHourMarker) {
        text += " \"" + item->Title(1) + "\"";
    }
    char number[40];
    // Fifteen significant digits keep the fraction that std::to_string would cut to six places.
    std::snprintf(number, sizeof number, "%.15g", item->Reference);
    return text + " (" + number + ")";
}
