#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioFile;
class AudioFormat;
class SampleProcessor;
class SampleRateConverter;

// What the compressor tells its owner, raised synchronously on the caller's thread. iPrg is a percentage;
// a progress handler that sets bCancel cancels, and may pump the event loop.
class cAudioCompressEvents {
public:
    virtual ~cAudioCompressEvents() = default;
    virtual void CompressStarted() {}
    virtual void CompressProgress(int32_t /*iPrg*/, bool& /*bCancel*/) {}
    virtual void CompressFinished() {}
    virtual void DeCompressStarted() {}
    virtual void DeCompressProgress(int32_t /*iPrg*/, bool& /*bCancel*/) {}
    virtual void DeCompressFinished() {}
};

// Turns an audio item's file into the WMA files of the audio cache (whole, intro and extro parts) and such
// a WMA file back into a file of the audio store's record format; pads files with silence. Outputs are
// written under temporary names beside them and renamed into place only when complete: a failed or
// cancelled run leaves no partial file and keeps any older file of that name.
class cAudioCompress {
public:
    cAudioCompress();
    ~cAudioCompress();
    cAudioCompress(const cAudioCompress&) = delete;
    cAudioCompress& operator=(const cAudioCompress&) = delete;

    // A WAV clip that fills the missing time of a decompressed part.
    std::string NoAudioClip;
    // The WMA profiles file given to every WMA reader and writer.
    std::string WMAPrxFile;
    bool Normalise = false;
    // Peak level to normalise to, in percent.
    float NormalisePercent = 0;

    // Times in seconds. With parts, also writes the intro part (the blocks that start before intro + 20 s)
    // and the extro part (the blocks that start after extro - 20 s), beside dst under the names
    // AudioCache::partFile gives: "<dst without extension>_intro.<ext>" and "_extro.<ext>".
    bool CompressFile(const std::string& strSrcFilename, const std::string& strDstFilename,
                      int32_t iProfileNum, bool bWriteParts, double dIntro, double dExtro);
    // eFileAudioPart: -1 whole item, 1 intro part, 4 extro part. A part shorter than dRequiredLength is
    // filled with NoAudioClip (before an extro part, after an intro part).
    bool DeCompressFile(const std::string& strSrcFilename, const std::string& strDstFilename,
                        int32_t eFileAudioPart, double dRequiredLength);
    void PadStart(const std::string& strFilename, double dRequiredLength);
    void PadEnd(const std::string& strFilename, double dRequiredLength);

    // Why the last CompressFile failed ("" after a success): words that follow "could not be cached: ".
    const std::string& LastProblem() const { return m_problem; }
    void ForgetProblem() { m_problem.clear(); }

    void setEvents(cAudioCompressEvents* events) { m_events = events; }
    cAudioCompressEvents* eventSink() const { return m_events; }

    // Where DeCompressFile finds the record format of the audio store (the audio settings' upload format);
    // the program sets it at start-up. Without one DeCompressFile fails in its set-up.
    using FormatSource = std::function<std::shared_ptr<AudioFormat>()>;
    static void setRecordFormatSource(FormatSource source);

private:
    bool AppendNoAudioClip(AudioFile* writer, double seconds, int32_t progressStart, int32_t progressSpan);
    cAudioCompressEvents& events();

    cAudioCompressEvents* m_events = nullptr;
    std::string m_problem;

    std::unique_ptr<SampleRateConverter> m_converter;
    std::unique_ptr<SampleProcessor> m_processor;
};
