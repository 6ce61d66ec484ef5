#pragma once

#include "server/audio/AudioWorkQueue.h"
#include "server/general/FileHandle.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class AudioFormat;
class HDItem;
class cAudioCompress;
class cAudioCompressEvents;

// The audio cache (docs/protocol.md, "The audio cache"): each item a client downloads, compressed into the
// cache folder whole and in its intro and extro parts, with the points the parts were cut at beside them.
// Every name of the cache is made here, for the compressor, the transfers and the clearing alike. Its
// compressions run on the work queue it is given, one after the other, so an item asked for twice at once
// (a download during the operator's pre-seed) is compressed once.
class AudioCache {
public:
    // Numbered as the requests and the compressor number them.
    enum class Part : int32_t { Whole = -1, Intro = 1, Extro = 4 };
    // The cache folder and the download format in force.
    struct Place {
        std::string folder;
        std::shared_ptr<AudioFormat> format;
    };
    // Who hears a compression, on the event loop's thread.
    struct Listener {
        // Hears each of the compressor's events, one at a time and in order; its cancel stops the
        // compression.
        cAudioCompressEvents* owner = nullptr;
        // Without an owner: each percent that changes.
        std::function<void(int32_t percent)> progress;
        // Once set, the compression stops as at a cancel of its job.
        std::shared_ptr<std::atomic<bool>> stop;
    };
    // One item's compression into the cache, as values: it runs on the work thread.
    struct Making {
        std::string source;
        // The whole item's cache file; its parts and its points are named after it.
        std::string file;
        std::string points;
        int32_t profile = 2;
        double intro = 0;
        double extro = 0;
    };

    // place is asked at every use: the settings may change between uses.
    AudioCache(AudioWorkQueue& work, std::function<Place()> place);

    // The cache file of a part of the item whose audio is audioFile.
    std::string file(const std::string& audioFile, Part part = Part::Whole) const;
    // A new empty file in the cache folder for an upload to arrive in; "" when none can be made.
    std::string uploadFile() const;
    // All three parts carry the write time of the item's audio, and were cut at its present points.
    bool isCurrent(const HDItem& item) const;
    Making making(const HDItem& item) const;
    // Deletes the item's parts and points; true when all three parts were deleted.
    bool remove(const std::string& audioFile) const;

    // Queues the compression of the item into the cache; done runs on the event loop's thread with its
    // result. The job compresses nothing when the one before made the cache current.
    std::shared_ptr<AudioWorkQueue::Job> makeLater(const HDItem& item, cAudioCompress& compressor,
                                                   Listener listener, std::function<void(bool ok)> done);
    // makeLater for a download: once the cache is current the part's file is opened, on the work thread, so
    // the file handed to done is the one made whatever becomes of its name (a clear, a later compression).
    // done gets no file when the cache could not be made.
    std::shared_ptr<AudioWorkQueue::Job> prepareLater(const HDItem& item, Part part,
                                                      cAudioCompress& compressor, Listener listener,
                                                      std::function<void(FileHandle)> done);
    // A current part's file, opened now; none when it cannot be.
    FileHandle open(const HDItem& item, Part part) const;
    // makeLater, waiting for the result while the event loop runs on.
    bool makeWaiting(const HDItem& item, cAudioCompress& compressor, Listener listener);
    // A makeWaiting has not returned yet.
    bool waiting() const { return m_waits > 0; }

    // The extension of the cache's audio files ("." included): the format's, WMA when it names none.
    static std::string extension(const AudioFormat* format);
    // The names of the parts and the points file beside a whole item's file, wherever it lies.
    static std::string partFile(const std::string& wholeFile, Part part);
    static std::string pointsFile(const std::string& wholeFile);
    // The part a request's number names; any number but 1 and 4 is the whole item.
    static Part partNumbered(int32_t number);
    // On the work thread, inside the job: compresses unless the cache is current; the job's cancel and the
    // stop flag end it. True when the cache is current afterwards.
    static bool make(const Making& making, cAudioCompress& compressor, AudioWorkQueue::Job& job,
                     const std::shared_ptr<std::atomic<bool>>& stop);
    // Deletes the parts and the points beside a whole item's file; true when all three parts were deleted.
    static bool removeFiles(const std::string& wholeFile);
    // A name the cache makes in its folder for that download format: a part, a points file, one of them
    // under its temporary name, an upload's file.
    static bool isCacheName(const std::string& fileName, const AudioFormat* format);
    // Of those, the names a killed run leaves behind: the temporary ones.
    static bool isLeftoverName(const std::string& fileName, const AudioFormat* format);

private:
    // The job of makeLater; `then` runs on the work thread after the compression, with its result.
    std::shared_ptr<AudioWorkQueue::Job> submit(const HDItem& item, cAudioCompress& compressor,
                                                Listener listener, std::function<bool(bool ok)> then,
                                                std::function<void(bool)> done);
    // An event of an owner's compressor, handed to the owner: never while it is still in the one before (it
    // may let the event loop run), always in their order.
    void forwardToOwner(std::function<void()> call);

    AudioWorkQueue& m_work;
    std::function<Place()> m_place;
    int m_waits = 0;
    std::deque<std::function<void()>> m_forwarded;
    bool m_forwarding = false;
};
