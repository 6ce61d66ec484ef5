#pragma once

#include <string>

class QDateTime;
class QTreeWidget;
class cHUBServerSettings;

// The event history: each row goes to the list on screen (kept to "MaxHistorySize" rows), to the day's
// history file in the logs folder and, when asked, to standard error.
class HistoryWriter {
public:
    explicit HistoryWriter(QTreeWidget* list);

    // The profile's settings key, under which "MaxHistorySize" is read again for every row, so a change takes
    // effect with the next one.
    void setSettingsKey(const std::string& key) { m_settingsKey = key; }
    // The settings whose logs folder holds the daily files (read for every row: the folder may be changed
    // while the program runs); without them no file is written.
    void setSettings(const cHUBServerSettings* settings) { m_settings = settings; }
    // Without a display nobody sees the list: every row then also goes to standard error.
    void setEcho(bool echo) { m_echo = echo; }

    void add(const std::string& text);

    // The system's general date format (short date and long time), as the time column shows it.
    static std::string generalDate(const QDateTime& when);
    // Client text in a history row keeps no control character, so a line break cannot forge a row.
    static std::string withoutControlCharacters(const std::string& text);

private:
    QTreeWidget* m_list;
    std::string m_settingsKey;
    const cHUBServerSettings* m_settings = nullptr;
    bool m_echo = false;
};
