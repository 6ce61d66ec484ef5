/*
 * Checks which files an audio cache makes for one item, and when it counts them as out of date.
 * The fixture writes a short tone and a one-line profile file, and make() has the cache encode the
 * item into a subfolder. The tests then compare the folder's content with the names the cache
 * gives, or disturb one thing at a time and expect isCurrent to fail until make() has run again.
 */
#include "server/audio/AudioCache.h"
#include "platform/playout/HDItem.h"
#include "platform/utility/cFileUtility.h"
#include "server/audio/AudioWorkQueue.h"
#include "server/audio/cAudioCompress.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

using namespace audiotest;

namespace {

namespace fs = std::filesystem;

constexpr AudioCache::Part kParts[] = {AudioCache::Part::Whole, AudioCache::Part::Intro,
                                       AudioCache::Part::Extro};

// A cache in a folder of its own on a real work queue, with no download format (so WMA), and an item of three
// seconds whose audio file's title has a dot of its own.
class Cache : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        // The unnamed stream closes at the end of the statement, so the profile is on disk before
        // the compressor needs it.
        std::ofstream(m_dir.file("hub.prx")) << "2 64 44100 2 Preview\n";
        m_compressor.WMAPrxFile = m_dir.file("hub.prx");
        m_item.AudioFileName = m_dir.file("Song.v2.wav");
        writeToneWav(m_item.AudioFileName, {44100, 2, 3.0, 50.0});
        m_item.Length = 3;
        m_item.Intro = 1;
        m_item.Extro = 2;
    }

    bool make() { return m_cache.makeWaiting(m_item, m_compressor, {}); }
    // Call this only after make(): directory_iterator throws when the cache folder does not exist.
    // The set sorts the names, so the order of the listing does not matter.
    std::set<std::string> cacheNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.file("cache"))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempFolder m_dir;
    cAudioCompress m_compressor;
    AudioWorkQueue m_work;
    // Declared after m_dir and m_work, which it uses, so both are built before it and destroyed
    // after it.
    AudioCache m_cache{m_work, [this] { return AudioCache::Place{m_dir.file("cache"), nullptr}; }};
    HDItem m_item;
};

// The names the cache gives are the ones the compressor wrote, and nothing else is left beside them.
TEST_F(Cache, MakesTheFilesItNames) {
    ASSERT_TRUE(make());
    EXPECT_EQ(cacheNames(), (std::set<std::string>{"Song.v2.points", "Song.v2.wma", "Song.v2_extro.wma",
                                                   "Song.v2_intro.wma"}));
    const std::string whole = m_cache.file(m_item.AudioFileName);
    EXPECT_EQ(whole, m_dir.file("cache/Song.v2.wma"));
    EXPECT_EQ(AudioCache::pointsFile(whole), m_dir.file("cache/Song.v2.points"));
    for (const auto part : kParts) {
        EXPECT_EQ(m_cache.file(m_item.AudioFileName, part), AudioCache::partFile(whole, part));
        EXPECT_GT(fs::file_size(m_cache.file(m_item.AudioFileName, part)), 0u);
    }
    EXPECT_TRUE(m_cache.isCurrent(m_item));
}

TEST_F(Cache, AnyChangeLeavesItStaleUntilItIsMadeAgain) {
    // The name can be asked for before the file has been made.
    const std::string whole = m_cache.file(m_item.AudioFileName);
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"the audio written again",
         [&] {
             tyFileTimes times;
             FileUtility.GetFileTimes(m_item.AudioFileName, times);
             // Moves only the write time forward; the samples stay the same, so the time alone
             // must give the change away.
             times.Write += 10'000'000ull * 60;
             bool set = false;
             FileUtility.SetFileTimes(m_item.AudioFileName, times, set);
         }},
        {"a part missing", [&] { fs::remove(AudioCache::partFile(whole, AudioCache::Part::Extro)); }},
        {"other points", [&] { m_item.Intro = 1.5; }},
        {"no points file", [&] { fs::remove(AudioCache::pointsFile(whole)); }},
    };
    ASSERT_TRUE(make());
    // Each pass ends with a current cache, which is the state the next change starts from. The
    // changed Intro of 1.5 stays for the last case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_FALSE(m_cache.isCurrent(m_item));
        EXPECT_TRUE(make());
        EXPECT_TRUE(m_cache.isCurrent(m_item));
    }
}

} // namespace
