#include "LogItem.h"

#include "PlayoutText.h"
#include "cGeneralUtility.h"

std::string LogItem::Title(int32_t line) const {
    return line == 1 ? m_title : line == 2 ? m_artist : std::string();
}

void LogItem::Title(int32_t line, const std::string& text) {
    if (line == 1) {
        m_title = text;
    } else if (line == 2) {
        m_artist = text;
    }
}

std::string LogItem::Serialise(bool) const {
    auto& g = GeneralUtility;
    std::string text;
    text = g.AddParameter(text, "reference", g.DateToText(Reference), "=", true);
    text = g.AddParameter(text, "type", std::to_string(ItemType));
    text = g.AddParameter(text, "flags", std::to_string(Flags));
    text = g.AddParameter(text, "status", std::to_string(Status));
    text = g.AddParameter(text, "start", PlayoutText::numberText(StartSeconds));
    text = g.AddParameter(text, "length", PlayoutText::numberText(Length));
    text = g.AddParameter(text, "mode", std::to_string(Mode));
    text = g.AddParameter(text, "title", m_title, "=", true);
    text = g.AddParameter(text, "artist", m_artist, "=", true);
    text = g.AddParameter(text, "hdref", HDRef, "=", true);
    text = g.AddParameter(text, "contact", Contact, "=", true);
    return text;
}
