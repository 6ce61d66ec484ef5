#pragma once

#include "server/audio/cAudioCompress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioCache;
class PlayoutAudio;

// The pre-seed of the audio cache: walks a range of audio references and has the cache make each item
// current with a compressor of the walk's own, whose events report progress and take the cancel. The
// compressions run on the cache's work thread, so a pre-seed and a download of one item share one.
class CacheSeedWalk : public cAudioCompressEvents {
public:
    // What the walk shows; every callback may be empty.
    struct View {
        std::function<void(const std::string& text)> history;
        std::function<void(const std::string& text)> caption;
        // The compressor began an item (the progress box is cleared, and the message loop pumped).
        std::function<void()> started;
        // Progress of the current item in percent; the view pumps the message loop here.
        std::function<void(int32_t percent)> progress;
        // True when the run begins (progress row open, menu entries off), false when it has ended.
        std::function<void(bool running)> running;
    };

    CacheSeedWalk(AudioCache& cache, PlayoutAudio& audio);

    // The message of the first failed range test, "" when the range is good.
    static std::string RangeError(PlayoutAudio& audio, const std::string& start, const std::string& end);

    // Runs the walk (PreSeedCache). False when the range check refused it, so nothing was touched.
    bool Run(const std::string& strHDStart, const std::string& strHDEnd, bool bForceReCache);

    View view;
    // The profiles file given to the walk's compressor.
    std::string WMAPrxFile;
    // Where failures are listed; deleted at the start of every run.
    std::string ErrorsFile;
    // Set to stop: the current item's compression is asked to stop and no further item starts.
    bool CancelPreSeed = false;
    // The box that ends a run ("Pre-Seed Complete." or "Pre-Seed Cancelled"); off when the program is ending.
    bool ShowFinalMessage = true;
    bool Running() const { return m_running; }
    // Items of the range left without a current cache by the last run: those the cache could not be made
    // for, and those whose cache was gone again by its end.
    int32_t Failures() const { return m_failures; }

    static constexpr const char* kErrorsFileName = "CacheSeed_Errors.log";

    void CompressStarted() override;
    void CompressProgress(int32_t iPrg, bool& bCancel) override;
    void CompressFinished() override;

private:
    void history(const std::string& text);
    // One item left without its cache: named in the history with the reason, and in the errors file.
    void leave(const std::string& ref, const std::string& reason);

    AudioCache& m_cache;
    PlayoutAudio& m_audio;
    bool m_running = false;
    int32_t m_failures = 0;
};
