#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AudioSettings;
class ClipdeckInterface;
class HDItem;
class TavonaLibraries;

// The audio view of the playout object: the audio store's items by reference text, a decimal number from 1
// to the store's CartCount, typed as digits.
class PlayoutAudio {
public:
    static constexpr int32_t kDigitsOnlyReferences = 0x1000;

    PlayoutAudio();
    virtual ~PlayoutAudio();

    int32_t DebugLevel = 0;

    void AudioSettings(std::shared_ptr<::AudioSettings> settings) { m_audioSettings = std::move(settings); }
    std::shared_ptr<::AudioSettings> AudioSettings() const { return m_audioSettings; }

    // Loads the audio store of the library's profile and opens its index. result 0 when the store is
    // usable, 1 when it is not (no library, no primary location, an unreadable index).
    void Initialise(int32_t& result);

    std::shared_ptr<ClipdeckInterface> Clipdeck() const { return m_clipdeck; }
    int32_t ReferenceFlags() const { return kDigitsOnlyReferences; }

    // A reference from 1 to CartCount, with or without an item.
    bool IsValidHDRef(const std::string& reference);
    // Valid, and from start to end (numerically) inclusive; false when a bound is not a number.
    bool IsValidHDRefInRange(const std::string& reference, const std::string& start, const std::string& end);

    // The item saved at the reference; nothing for an empty or invalid reference.
    std::shared_ptr<HDItem> GetHDItem(const std::string& reference, int32_t infoLevel);
    // Saves the item's title, artist, length, intro and extro at the reference (creating the item, with its
    // audio file name, when there is none) and gives back the stored item in item. 0 saved, 1 invalid
    // reference, 2 no item given, 3 no audio store.
    int32_t SaveHDItem(const std::string& reference, std::shared_ptr<HDItem>& item, int32_t infoLevel,
                       bool flag, bool writeCartChunk);
    // Removes the item; with deleteAudio also its audio file. False when there was no item.
    bool DeleteHDItem(const std::string& reference, bool deleteAudio, bool flag);
    // Full path of the item's audio file; "" when there is no item.
    std::string AudioFilePath(const std::string& reference, int32_t flag);
    std::string GetNotes(const std::string& reference);
    // Stores the item's notes; false when there is no item. (Used by the demo builder.)
    bool SetNotes(const std::string& reference, const std::string& notes);

    // Walks over references in ascending order, items or not. "" when there is none.
    std::string FirstHDRef(const std::string& reference);
    std::string LastHDRef(const std::string& reference);
    std::string NextHDRef(const std::string& reference);
    std::string PreviousHDRef(const std::string& reference);
    std::string FirstEmptyHDRef(const std::string& reference);
    std::string FirstUsedHDRef(const std::string& reference);
    // The first reference after this one that holds an item; "" when there is none.
    std::string NextUsedHDRef(const std::string& reference);

protected:
    // The library the general view was given.
    virtual std::shared_ptr<TavonaLibraries> library() const = 0;

private:
    std::optional<int32_t> refNumber(const std::string& reference) const;
    std::optional<int64_t> parseNumber(const std::string& text) const;
    std::string fileNameFor(int32_t ref);

    std::shared_ptr<::AudioSettings> m_audioSettings;
    std::shared_ptr<ClipdeckInterface> m_clipdeck;
};
