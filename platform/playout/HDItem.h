#pragma once

#include <string>

// An audio item of the audio store. Times are seconds from the start of its audio.
class HDItem {
public:
    // The item's reference in the store (decimal text).
    std::string Reference;
    std::string Title;
    std::string Artist;
    // Full path of the item's audio file as the store gives it; the store names the file itself.
    std::string AudioFileName;
    float Length = 0.0f;
    float Intro = 0.0f;
    float Extro = 0.0f;

    // Column 1 of the item's line in a list: the artist; other columns are empty.
    std::string ListEntry(int column) const { return column == 1 ? Artist : std::string(); }

    // Parameter text "reference", "title", "artist", "audiofile" (the file's name without folder),
    // "length", "intro", "extro".
    std::string Serialise() const;
    // Items that the text lacks or cannot be read keep their values. "audiofile" is not taken: where the
    // audio lives is the store's business.
    void Deserialise(const std::string& text);
};
