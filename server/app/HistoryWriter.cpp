/*
 * Adds one event to the history's outputs in a fixed order: list, optional standard error, daily
 * file. The text is cleaned once and the time taken once at the start, so the outputs agree even
 * when a row is written around midnight.
 */
#include "server/app/HistoryWriter.h"

#include "platform/utility/cControlUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/general/krGeneral.h"
#include "server/settings/cHUBServerSettings.h"

#include <QDateTime>
#include <QLocale>
#include <QTreeWidget>

#include <algorithm>
#include <iostream>

namespace {

constexpr int32_t kDefaultMaxHistorySize = 200;

} // namespace

HistoryWriter::HistoryWriter(QTreeWidget* list) : m_list(list) {}

std::string HistoryWriter::generalDate(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    // The long time format can end in a time zone, marked "t". The form with a leading space is
    // removed first so no gap remains: "HH:mm:ss t" becomes "HH:mm:ss".
    return (locale.toString(when.date(), QLocale::ShortFormat) + " " +
            locale.toString(when.time(), locale.timeFormat(QLocale::LongFormat).remove(" t").remove("t")))
        .trimmed()
        .toStdString();
}

std::string HistoryWriter::withoutControlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test
        // below; the cast keeps accented text.
        const auto u = static_cast<unsigned char>(c);
        // Characters are dropped, not replaced: "a\r\nb" becomes "ab".
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        }
    }
    return out;
}

// The trace keeps the window's name: trace readers know the history by it.
void HistoryWriter::add(const std::string& rawText) {
    const std::string text = withoutControlCharacters(rawText);
    DebugLog("Start frmMain::AddToHistory", dbmNormal, krIndent);
    DebugLog("Add the new entry to the list", dbmDefault, krNoIndent);
    const QDateTime now = QDateTime::currentDateTime();
    // The list given as parent appends the row at the end and owns it.
    auto* row =
        new QTreeWidgetItem(m_list, {QString::fromStdString(generalDate(now)), QString::fromStdString(text)});
    row->setToolTip(1, QString::fromStdString(text));
    m_list->scrollToItem(row);
    ControlUtility.AdjustListView(m_list, m_list->indexFromItem(row));

    DebugLog("Read Max List Size", dbmDefault, krNoIndent);
    const int32_t maxSize = RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, m_settingsKey, "MaxHistorySize",
                                                      kDefaultMaxHistorySize);
    DebugLog("Trim list.  Count=" + std::to_string(m_list->topLevelItemCount()) +
                 "    iMaxSize=" + std::to_string(maxSize),
             dbmDefault, krNoIndent);
    // A negative setting counts as zero. At zero even the new row is deleted, so row must not be
    // used after the loop; standard error and the file still get the text.
    const int keep = std::max(0, maxSize);
    while (m_list->topLevelItemCount() > keep) {
        // Index 0 is the oldest row. Taking it hands ownership back, hence the delete. A lowered
        // limit removes several rows at once: 200 rows become 50 at the next event.
        delete m_list->takeTopLevelItem(0);
    }

    if (m_echo) {
        std::cerr << generalDate(now) << "  " << text << std::endl;
    }

    DebugLog("Call AppendToLogFile", dbmDefault, krNoIndent);
    if (m_settings) {
        const std::string file =
            m_settings->LogsFolder + "/" + now.toString("yyyy-MM-dd").toStdString() + ".log";
        GeneralUtility.AppendToLogFile(file, true, text);
    }
    DebugLog("End frmMain::AddToHistory", dbmNormal, krOutdent);
}
