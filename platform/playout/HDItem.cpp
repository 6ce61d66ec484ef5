/*
 * Converts an audio item to parameter text and back: writing reads the fields without changing
 * them, while reading lays the found values over the fields the item already has.
 */
#include "platform/playout/HDItem.h"

#include "platform/playout/PlayoutText.h"
#include "platform/utility/cGeneralUtility.h"

std::string HDItem::Serialise() const {
    // Without a slash the whole text counts as the name; "/store/12.mp3" gives "12.mp3".
    const auto slash = AudioFileName.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? AudioFileName : AudioFileName.substr(slash + 1);
    std::string text;
    text = GeneralUtility.AddParameter(text, "reference", Reference, "=", true);
    text = GeneralUtility.AddParameter(text, "title", Title, "=", true);
    text = GeneralUtility.AddParameter(text, "artist", Artist, "=", true);
    text = GeneralUtility.AddParameter(text, "audiofile", fileName, "=", true);
    text = GeneralUtility.AddParameter(text, "length", PlayoutText::numberText(Length));
    text = GeneralUtility.AddParameter(text, "intro", PlayoutText::numberText(Intro));
    text = GeneralUtility.AddParameter(text, "extro", PlayoutText::numberText(Extro));
    return text;
}

// Each field is looked up and assigned on its own, so the order of the parameters does not matter
// and text holding just a title changes just Title. The times are read as double and narrowed to
// float, the type the item keeps.
void HDItem::Deserialise(const std::string& text) {
    if (auto v = PlayoutText::value(text, "reference")) {
        Reference = *v;
    }
    if (auto v = PlayoutText::value(text, "title")) {
        Title = *v;
    }
    if (auto v = PlayoutText::value(text, "artist")) {
        Artist = *v;
    }
    if (auto v = PlayoutText::number(text, "length")) {
        Length = static_cast<float>(*v);
    }
    if (auto v = PlayoutText::number(text, "intro")) {
        Intro = static_cast<float>(*v);
    }
    if (auto v = PlayoutText::number(text, "extro")) {
        Extro = static_cast<float>(*v);
    }
}
