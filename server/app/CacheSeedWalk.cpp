#include "server/app/CacheSeedWalk.h"

#include "server/app/EventLoopYield.h"

#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/AudioCache.h"

#include <filesystem>
#include <system_error>
#include <vector>

CacheSeedWalk::CacheSeedWalk(AudioCache& cache, PlayoutAudio& audio) : m_cache(cache), m_audio(audio) {}

std::string CacheSeedWalk::RangeError(PlayoutAudio& audio, const std::string& start, const std::string& end) {
    if (!audio.IsValidHDRef(start)) {
        return "The Start Reference is invalid!";
    }
    if (!audio.IsValidHDRef(end)) {
        return "The End Reference is invalid!";
    }
    if (!audio.IsValidHDRefInRange(start, start, end)) {
        return "The Start Reference must be before the End Reference!";
    }
    return "";
}

void CacheSeedWalk::history(const std::string& text) {
    if (view.history) {
        view.history(text);
    }
}

bool CacheSeedWalk::Run(const std::string& strHDStart, const std::string& strHDEnd, bool bForceReCache) {
    if (m_running) {
        return false;
    }
    const std::string refused = RangeError(m_audio, strHDStart, strHDEnd);
    if (!refused.empty()) {
        MsgBox(refused, MsgBoxStyle::vbExclamation, App().Title);
        return false;
    }
    if (!ErrorsFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(ErrorsFile, ignored);
    }
    cAudioCompress compressor;
    compressor.WMAPrxFile = WMAPrxFile;

    history("Pre-seeding Audio Cache");
    m_running = true;
    m_failures = 0;
    CancelPreSeed = false;
    if (view.running) {
        view.running(true);
    }
    // References whose cache was made (or current) when the walk came to them.
    std::vector<std::string> made;
    // Only the references that hold an item: the store's index gives the next one directly, so a long run
    // of empty references costs one look-up, not one per number.
    EventLoopYield yield;
    std::string ref = m_audio.FirstUsedHDRef(strHDStart);
    while (!ref.empty() && !CancelPreSeed) {
        if (!m_audio.IsValidHDRefInRange(ref, strHDStart, strHDEnd)) {
            break;
        }
        std::string caption =
            "Pre-seeding Cart range " + strHDStart + " to " + strHDEnd + ": Currently caching " + ref;
        const auto item = m_audio.GetHDItem(ref, 1);
        if (item) {
            // The reference and the title would run together otherwise.
            caption += " - ";
            if (!item->Title.empty()) {
                caption += item->Title + " - ";
            }
            if (!item->ListEntry(1).empty()) {
                caption += item->ListEntry(1) + " - ";
            }
            caption += "...";
            if (view.caption) {
                view.caption(caption);
            }
            if (bForceReCache) {
                m_cache.remove(item->AudioFileName);
            }
            AudioCache::Listener listener;
            listener.owner = this;
            compressor.ForgetProblem();
            const bool cached = m_cache.isCurrent(*item) || m_cache.makeWaiting(*item, compressor, listener);
            if (cached) {
                made.push_back(ref);
            } else if (!CancelPreSeed) {
                leave(ref, compressor.LastProblem().empty() ? "its compression was called off before it began"
                                                            : compressor.LastProblem());
            }
        }
        // Items whose cache is current pass without a compression, which is what pumps the loop otherwise.
        yield();
        ref = m_audio.NextUsedHDRef(ref);
    }
    // What the run made may be gone by its end (a client cleared the cache, an upload replaced the audio):
    // the end counts what the range was left without, not only what failed on the way.
    for (const std::string& madeRef : made) {
        const auto item = m_audio.GetHDItem(madeRef, 1);
        if (item && !m_cache.isCurrent(*item)) {
            leave(madeRef,
                  FileUtility.FileExists(m_cache.file(item->AudioFileName))
                      ? "it was cached, and then its audio or its points changed"
                      : "it was cached, and then its cache files were removed (a clear of the cache)");
        }
    }
    m_running = false;
    if (view.running) {
        view.running(false);
    }
    if (m_failures > 0) {
        history("Pre-seeding Audio Cache - " + std::to_string(m_failures) +
                " item(s) of the range were left uncached: see " + ErrorsFile);
    }
    if (CancelPreSeed) {
        history("Pre-seeding Audio Cache - Cancelled");
        if (ShowFinalMessage) {
            MsgBox("Pre-Seed Cancelled", MsgBoxStyle::vbInformation, App().Title);
        }
    } else {
        history("Pre-seeding Audio Cache - Completed");
        if (ShowFinalMessage) {
            MsgBox("Pre-Seed Complete.", MsgBoxStyle::vbInformation, App().Title);
        }
    }
    return true;
}

void CacheSeedWalk::leave(const std::string& ref, const std::string& reason) {
    ++m_failures;
    history("Pre-seeding Audio Cache - HD item \"" + ref + "\" is not cached: " + reason);
    if (!ErrorsFile.empty()) {
        GeneralUtility.AppendToLogFile(ErrorsFile, true, "Failed to cache HD item \"" + ref + "\"");
    }
}

void CacheSeedWalk::CompressStarted() {
    if (view.started) {
        view.started();
    }
}

void CacheSeedWalk::CompressProgress(int32_t iPrg, bool& bCancel) {
    if (view.progress) {
        view.progress(iPrg);
    }
    bCancel = CancelPreSeed;
}

void CacheSeedWalk::CompressFinished() {
    if (view.progress) {
        view.progress(100);
    }
}
