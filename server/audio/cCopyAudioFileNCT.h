#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioFileBase;
class AudioFormat;
class SampleProcessor;
class SampleRateConverter;

// What the copy engine tells its owner, raised synchronously from inside the running copy; a handler that
// sets Cancel stops it (code -14).
class cCopyAudioFileNCTEvents {
public:
    virtual ~cCopyAudioFileNCTEvents() = default;
    virtual void ScanAudioStart(bool& /*Cancel*/) {}
    virtual void ScanAudioProgress(int16_t /*PercentComplete*/, bool& /*Cancel*/) {}
    virtual void ScanAudioEnd() {}
    virtual void AddAudioStart(bool& /*Cancel*/) {}
    virtual void AddAudioProgress(int16_t /*PercentComplete*/, bool& /*Cancel*/) {}
    virtual void AddAudioEnd() {}
};

// The server's audio copy engine: copies the audio of one file, or joins several, into a new file of a
// given format, converting rate and channels, optionally normalising, dropping leading quiet audio and
// mixing the retained tail of one source under the next. Failures are negative codes
// (GetLastErrorDescription gives their texts). A destination is written under a temporary name beside it
// and takes its name only when complete, so a failed or abandoned one leaves any older file in place.
class cCopyAudioFileNCT {
public:
    cCopyAudioFileNCT();
    ~cCopyAudioFileNCT();
    cCopyAudioFileNCT(const cCopyAudioFileNCT&) = delete;
    cCopyAudioFileNCT& operator=(const cCopyAudioFileNCT&) = delete;

    int32_t CreateDestinationFile(const std::string& DestFileName,
                                  std::shared_ptr<AudioFormat>& clsDestinationFormat);
    int32_t AddFile(const std::string& SourceFile, float& StartTime, float& EndTime, float& RetainLastSecs);
    void FinishDestAudioFile();
    void AbandonDestAudioFile();
    // A StartTime or EndTime of -1 is the start or end of the source; the actual value is written back.
    int32_t CopyAudioFile(const std::string& SourceFile, const std::string& DestFile,
                          std::shared_ptr<AudioFormat>& clsDestinationFormat, float& StartTime,
                          float& EndTime, bool CopyTags);
    // What the audio components said of the last failed write of the destination ("" since the last copy
    // began): the code tells only that it failed, this tells why (a full disk, say).
    const std::string& LastWriteFailure() const { return m_writeFailure; }
    std::string GetLastErrorDescription() const;

    const std::string& SourceFilename() const { return m_sourceFilename; }
    const std::string& DestFileName() const { return m_destFileName; }
    const std::string& CopyDescription() const { return m_copyDescription; }
    void CopyDescription(const std::string& strNewValue) { m_copyDescription = strNewValue; }
    bool Normalise() const { return m_normalise; }
    void Normalise(bool bNewValue) { m_normalise = bNewValue; }
    float NormalisePercentage() const { return m_normalisePercentage; }
    void NormalisePercentage(float sNewValue);
    bool AutoTop() const { return m_autoTop; }
    void AutoTop(bool value) { m_autoTop = value; }
    float AutoTopThreshold() const { return m_autoTopThreshold; }
    void AutoTopThreshold(float value);
    float MixVolume() const { return m_mixVolume; }
    void MixVolume(float value);
    int32_t LastErrorCode() const { return m_lastErrorCode; }
    float DestinationDuration() const { return m_dest.Duration; }

    void setEvents(cCopyAudioFileNCTEvents* events) { m_events = events; }

private:
    struct AudioFileSlot {
        // The reader or writer, of whichever format; none when closed.
        std::unique_ptr<AudioFileBase> File;
        std::shared_ptr<AudioFormat> Format;
        float Duration = 0;
        int32_t Length = 0;
        // A destination is written to TempPath and renamed to FinalPath when finished.
        std::string TempPath;
        std::string FinalPath;
    };

    int32_t CreateDestFile(const std::string& name, const std::shared_ptr<AudioFormat>& format);
    // One call's working state of CopyAudioData.
    struct CopyRun;
    int32_t CopyAudioData(AudioFileSlot& source, float& StartTime, float& EndTime, float& RetainLastSecs,
                          bool& Cancel);
    // The two phases of CopyAudioData; copyChunks is false when the destination could not be written.
    void scanForGain(CopyRun& run, bool& Cancel);
    bool copyChunks(CopyRun& run, bool& Cancel);
    bool takeChunk(CopyRun& run, std::vector<int16_t> samples);
    bool writeChunk(CopyRun& run, const std::vector<int16_t>& samples);
    bool writeRetainedExcess(CopyRun& run, int32_t slack);
    int32_t OpenSourceFile(const std::string& path, AudioFileSlot& slot);
    bool OpenDestFile(const std::string& path, AudioFileSlot& slot);
    // False when a writer could not be finished. A destination is renamed into place with commit, else its
    // temporary file is deleted.
    bool CloseAudioFile(AudioFileSlot& slot, bool commit = false);
    static bool IsValidSampleRate(int32_t rate);
    static bool IsValidChannelCount(int16_t channels);
    int32_t setCode(int32_t code) { return m_lastErrorCode = code; }
    cCopyAudioFileNCTEvents& events();

    cCopyAudioFileNCTEvents* m_events = nullptr;

    std::string m_sourceFilename;
    std::string m_destFileName;
    std::string m_copyDescription;
    bool m_normalise = false;
    float m_normalisePercentage = 0;
    bool m_autoTop = false;
    float m_autoTopThreshold = 0;
    float m_mixVolume = 75;
    int32_t m_lastErrorCode = 0;
    AudioFileSlot m_dest;
    std::vector<int16_t> m_pendingMixSamples;
    int32_t m_pendingMixFrames = 0;
    std::unique_ptr<SampleProcessor> m_processor;
    std::unique_ptr<SampleRateConverter> m_rateConverter;
    std::string m_writeFailure;
};
