/*
 * Keeps a log item's two text lines behind a line number and writes the whole item as one line of
 * parameter text.
 */
#include "platform/playout/LogItem.h"

#include "platform/playout/PlayoutText.h"
#include "platform/utility/cGeneralUtility.h"

std::string LogItem::Title(int32_t line) const {
    return line == 1 ? m_title : line == 2 ? m_artist : std::string();
}

// A line other than 1 or 2 leaves the item unchanged.
void LogItem::Title(int32_t line, const std::string& text) {
    if (line == 1) {
        m_title = text;
    } else if (line == 2) {
        m_artist = text;
    }
}

std::string LogItem::Serialise(bool) const {
    // Written in place: the same text as a chain of AddParameter calls, without copying it at every item.
    std::string text;
    // The 160 is room for the keys, quotes and numbers; escaping can make the text longer than
    // this, and the string then simply grows.
    text.reserve(160 + m_title.size() + m_artist.size() + HDRef.size() + Contact.size());
    // The space goes before every item but the first, so the text neither starts nor ends with
    // one. Just the quoted values are escaped; the unquoted ones are all numbers.
    const auto add = [&text](const char* key, const std::string& value, bool quote) {
        if (!text.empty()) {
            text += ' ';
        }
        text += key;
        text += '=';
        if (quote) {
            text += '"';
            cGeneralUtility::appendEscaped(text, value);
            text += '"';
        } else {
            text += value;
        }
    };
    add("reference", GeneralUtility.DateToText(Reference), true);
    add("type", std::to_string(ItemType), false);
    // Written in decimal: lifHeld with lifAutoFade, 0x9000, appears as flags=36864.
    add("flags", std::to_string(Flags), false);
    add("status", std::to_string(Status), false);
    add("start", PlayoutText::numberText(StartSeconds), false);
    add("length", PlayoutText::numberText(Length), false);
    add("mode", std::to_string(Mode), false);
    add("title", m_title, true);
    add("artist", m_artist, true);
    add("hdref", HDRef, true);
    add("contact", Contact, true);
    return text;
}
