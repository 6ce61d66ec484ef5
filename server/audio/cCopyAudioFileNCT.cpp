/*
 * Copies audio from source files into one destination, converting sample rate and channels and, on
 * request, normalising, trimming a quiet start and mixing the join between files. CopyAudioFile
 * does it in one call; otherwise a caller runs CreateDestinationFile, then AddFile per source,
 * then FinishDestAudioFile or AbandonDestAudioFile. CopyAudioData drives both routes:
 * CopyRun::walk reads chunks, takeChunk processes them and writeChunk stores them. The tail that
 * one AddFile retains waits in m_pendingMixSamples and is mixed under the start of the next file.
 * The destination is written under a temporary name and takes its real name only when it is
 * committed.
 */
#include "server/audio/cCopyAudioFileNCT.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioInformation.h"
#include "platform/audio/AudioScanBufferForMaxLevel.h"
#include "platform/audio/MP3EncoderSettings.h"
#include "platform/audio/SampleProcessor.h"
#include "platform/audio/SampleRateConverter.h"
#include "platform/audio/TempSibling.h"
#include "platform/audio/WMAFile.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/AudioWorkSteps.h"
#include "server/audio/MultimediaAPI.h"
#include "server/audio/MultimediaNCTAdditions.h"
#include "server/general/krGeneral.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

cCopyAudioFileNCT::cCopyAudioFileNCT()
    : m_processor(std::make_unique<SampleProcessor>()),
      m_rateConverter(std::make_unique<SampleRateConverter>()) {
    m_processor->OptionC(0);
    m_processor->OptionA(0);
    m_processor->OptionB(0);
}

// A destination still open here was never finished, so it is abandoned and its temporary file
// removed rather than put in place half written.
cCopyAudioFileNCT::~cCopyAudioFileNCT() {
    if (m_dest.File) {
        AbandonDestAudioFile();
    }
    m_pendingMixSamples.clear();
    m_pendingMixFrames = 0;
}

// Without a listener the events go to a shared default object, so the copying code can raise them
// with no null check.
cCopyAudioFileNCTEvents& cCopyAudioFileNCT::events() {
    static cCopyAudioFileNCTEvents none;
    return m_events ? *m_events : none;
}

// The lower limit stays just above zero. Unlike the two percentages below, which stop at 100, this
// one may go up to 500.
void cCopyAudioFileNCT::NormalisePercentage(float sNewValue) {
    m_normalisePercentage = static_cast<float>(GeneralUtility.LimitDouble(sNewValue, 0.00001, 500));
}

void cCopyAudioFileNCT::AutoTopThreshold(float value) {
    m_autoTopThreshold = static_cast<float>(GeneralUtility.LimitDouble(value, 0.00001, 100));
}

void cCopyAudioFileNCT::MixVolume(float value) {
    m_mixVolume = static_cast<float>(GeneralUtility.LimitDouble(value, 0.00001, 100));
}

// A code that has no case here still reaches the user, as a number in the default text.
std::string cCopyAudioFileNCT::GetLastErrorDescription() const {
    switch (m_lastErrorCode) {
    case 0:
        return "No problem";
    case -1:
        return "The source file was invalid";
    case -2:
        return "The destination file was invalid";
    case -3:
        return "The sample rate was invalid";
    case -4:
        return "The number of channels was invalid";
    case -5:
        return "The source file could not be opened";
    case -6:
        return "The Start Position in the source file was invalid";
    case -7:
        return "The End Position in the source file was invalid";
    case -8:
        return "The Start Position was after the End Position";
    case -9:
        return "Glidepack could not load";
    case -10:
        return "The destination file could not be created";
    case -11:
        return "No Destination Audio Format was supplied";
    case -12:
        return "The Destination Audio Format Type was invalid";
    case -13:
        return "The amount of audio to retain was invalid";
    default:
        return "Unknown problem, the code was " + std::to_string(m_lastErrorCode);
    }
}

// Only these rates are accepted for a destination; others, 16000 and 24000 among them, make
// CreateDestFile answer -3. That also holds for a rate CopyAudioFile took over from the source
// because the caller gave none.
bool cCopyAudioFileNCT::IsValidSampleRate(int32_t rate) {
    switch (rate) {
    case 8000:
    case 11025:
    case 22050:
    case 32000:
    case 33075:
    case 44100:
    case 48000:
    case 96000:
        return true;
    default:
        return false;
    }
}

bool cCopyAudioFileNCT::IsValidChannelCount(int16_t channels) {
    return channels == 1 || channels == 2;
}

int32_t cCopyAudioFileNCT::CreateDestinationFile(const std::string& DestFileName,
                                                 std::shared_ptr<AudioFormat>& clsDestinationFormat) {
    return CreateDestFile(DestFileName, clsDestinationFormat);
}

// The checks run before anything is touched, so a refused name or format leaves a destination that
// is already open as it was. The first check that fails decides the code.
int32_t cCopyAudioFileNCT::CreateDestFile(const std::string& name,
                                          const std::shared_ptr<AudioFormat>& format) {
    if (name.empty()) {
        return setCode(-2);
    }
    if (!format) {
        return setCode(-11);
    }
    if (format->FormatType() <= 0) {
        return setCode(-12);
    }
    if (!IsValidSampleRate(format->SampleRate())) {
        return setCode(-3);
    }
    if (!IsValidChannelCount(static_cast<int16_t>(format->Channels()))) {
        return setCode(-4);
    }
    // A destination still open would lose its writer here; it is abandoned so that its file goes too.
    if (m_dest.File) {
        AbandonDestAudioFile();
    }
    // The slot shares the format object instead of copying it, and CopyAudioData reads rate and
    // channels from it for each file added. A caller of CreateDestinationFile must therefore leave
    // the format unchanged until the destination is finished; CopyAudioFile passes a copy of its
    // own.
    m_dest.Format = format;
    if (!OpenDestFile(name, m_dest)) {
        return setCode(-10);
    }
    m_destFileName = name;
    return setCode(0);
}

// Creates the writer that suits the format on a temporary file beside path, and fills the slot
// only once the writer stands. On failure it returns false with slot.File still empty and the
// temporary file removed.
bool cCopyAudioFileNCT::OpenDestFile(const std::string& path, AudioFileSlot& slot) {
    // The file of that name is replaced only when the new one is complete; refuse now what could not be.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        ReportError("deleting the destination file " + path, 75, false);
        return false;
    }
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        if (std::filesystem::exists(path, ec)) {
            ReportError("deleting the destination file " + path, errno == EACCES ? 70 : 75, false);
        }
        return false;
    }
    // Collects the failure of the set-up steps below, so that one check after them can release the
    // writer and clean up.
    std::optional<std::string> error;
    const std::string templateName = GetTempFile("", "WAV");
    const AudioFormat& format = *slot.Format;
    if (format.FormatType() == aftWMA) {
        auto writer = std::make_unique<WMAFile>();
        absorb(error, [&] {
            if (!format.WMAProfileText().empty()) {
                writer->Profile(format.WMAProfileText());
            }
        });
        absorb(error, [&] { writer->ProfileNumber(format.WMAProfileNumber()); });
        absorb(error, [&] { writer->SetInputFormat(format.SampleRate(), format.Channels()); });
        absorb(error, [&] { writer->Create(temp); });
        removeQuietly(templateName);
        if (error) {
            // The writer goes first, so that it no longer holds the temporary file when that is
            // deleted.
            writer.reset();
            removeQuietly(temp);
            return false;
        }
        slot.File = std::move(writer);
    } else {
        auto writer = std::make_unique<AudioFile>();
        AudioFile& file = *writer;
        int32_t fileType = aftcDefault;
        bool ok = true;
        switch (format.FormatType()) {
        case aftWAV:
            fileType = aftcWAV;
            // IMA ADPCM is not described by numbers as PCM is: a WAV file in that format is
            // created under templateName and the writer takes its format from it. If the template
            // cannot be made, ok turns false and the destination is not created.
            if (format.FormatTag() == wftIMAADPCM) {
                if (!CreateAudioFile(templateName, format.SampleRate(),
                                     static_cast<int16_t>(format.Channels()), wftIMAADPCM)) {
                    ok = false;
                } else {
                    absorb(error, [&] { file.SetFormatFromWAVFile(templateName); });
                }
            } else {
                int32_t bits = 0;
                format.BitsPerSample(bits);
                absorb(error, [&] { file.SetPCMFormat(format.SampleRate(), format.Channels(), bits); });
            }
            break;
        case aftMP3: {
            fileType = aftcMP3;
            MP3EncoderSettings settings;
            settings.BitRate(format.BitRate());
            settings.Channels(format.Channels());
            settings.SampleRate(format.SampleRate());
            absorb(error, [&] { file.SetMP3Encoder(settings); });
            break;
        }
        case aftOGG:
            fileType = aftcOGG;
            absorb(error, [&] {
                file.SetOGGFormat(format.SampleRate(), format.Channels(), format.BitRate(), 0, 0, true);
            });
            break;
        case aftMP2:
            fileType = aftcMP2;
            absorb(error,
                   [&] { file.SetMP2Format(format.SampleRate(), format.BitRate(), format.Channels()); });
            break;
        default:
            break;
        }
        // By now the writer has taken what it needs from the template, so the file can go whether
        // or not the set-up succeeded.
        removeQuietly(templateName);
        if (ok) {
            absorb(error, [&] { file.SetOutputFormat(format.SampleRate(), format.Channels()); });
            absorb(error, [&] { file.Create(temp, fileType); });
        }
        if (!ok || error) {
            writer.reset();
            removeQuietly(temp);
            return false;
        }
        slot.File = std::move(writer);
    }
    // TempPath marks the slot as a destination: CloseAudioFile renames or deletes a file only when
    // it is set, so a source slot is merely closed. Length and Duration start at zero because
    // writeChunk adds to them.
    slot.TempPath = temp;
    slot.FinalPath = path;
    slot.Duration = 0;
    slot.Length = 0;
    return true;
}

// Returns 0 for success, otherwise an audio error number. An empty file also returns 0 but leaves
// the slot without a reader, which CopyAudioData then answers with -1.
int32_t cCopyAudioFileNCT::OpenSourceFile(const std::string& path, AudioFileSlot& slot) {
    if (FileUtility.FileLength(path) <= 0) {
        return 0;
    }
    auto reader = std::make_unique<AudioFile>();
    try {
        reader->OpenOption(true);
        reader->Open(path, 0, afmRead);
    } catch (const AudioError& e) {
        // An error that carries the number 0 is replaced by aeOpenFailed, since callers take 0 for
        // success.
        return e.number() != 0 ? e.number() : aeOpenFailed;
    } catch (const std::exception&) {
        return aeOpenFailed;
    }
    slot.File = std::move(reader);
    int32_t samples = 0;
    slot.Format = GetAudioFileFormatNCT(path, samples, false);
    // The reader reports milliseconds while the slot keeps seconds: 2500 becomes 2.5.
    // CopyAudioData checks start and end times against this value.
    double ms = 0;
    slot.File->DurationMs(ms);
    slot.Duration = static_cast<float>(ms / 1000.0);
    slot.Length = slot.File->LengthInFrames();
    return 0;
}

// Closes a source or a destination. With commit the finished temporary file is renamed to its
// final name; without it, or when Close fails, the temporary file is deleted and an older file of
// that name stays. Returns false if closing failed or a wanted rename did not happen.
bool cCopyAudioFileNCT::CloseAudioFile(AudioFileSlot& slot, bool commit) {
    bool ok = true;
    if (slot.File) {
        // Duration and length must be read before Close, for the reader or writer is released
        // right after it. For a destination they replace the running totals of writeChunk.
        double ms = 0;
        slot.File->DurationMs(ms);
        slot.Duration = static_cast<float>(ms / 1000.0);
        slot.Length = slot.File->LengthInFrames();
        try {
            slot.File->Close();
        } catch (const std::exception& e) {
            m_writeFailure = e.what();
            ok = false;
        }
        slot.File.reset();
    }
    if (!slot.TempPath.empty()) {
        if (ok && commit) {
            std::error_code ec;
            AdoptReplacedFile(slot.TempPath, slot.FinalPath);
            std::filesystem::rename(slot.TempPath, slot.FinalPath, ec);
            ok = !ec;
        } else {
            ok = ok && !commit;
        }
        // After a successful rename there is nothing left under this name; in the other cases this
        // removes the leftover.
        removeQuietly(slot.TempPath);
        slot.TempPath.clear();
        slot.FinalPath.clear();
    }
    return ok;
}

// Copies one source to a new destination in a single call. StartTime and EndTime are in seconds
// and -1 means the start or the end of the source; CopyAudioData replaces a -1 with the time used,
// so the caller gets the real range back. The source is opened before the destination is created,
// so an unreadable source costs no temporary file.
int32_t cCopyAudioFileNCT::CopyAudioFile(const std::string& SourceFile, const std::string& DestFile,
                                         std::shared_ptr<AudioFormat>& clsDestinationFormat, float& StartTime,
                                         float& EndTime, bool CopyTags) {
    m_writeFailure.clear();
    if (FileUtility.FileLength(SourceFile) < 0) {
        return setCode(-1);
    }
    AudioFileSlot source;
    if (OpenSourceFile(SourceFile, source) != 0) {
        return setCode(-5);
    }
    m_sourceFilename = SourceFile;
    // With no format given the destination takes the source's, and the caller receives that copy
    // through the reference. A WMA source without a profile number has its WMA parameters set from
    // its bit rate, sample rate and channels.
    if (!clsDestinationFormat && source.Format) {
        clsDestinationFormat = source.Format->Clone();
        if (clsDestinationFormat->FormatType() == aftWMA && clsDestinationFormat->WMAProfileNumber() == 0) {
            int32_t spare = 0;
            clsDestinationFormat->SetWMAParameters(source.Format->BitRate(), source.Format->SampleRate(),
                                                   source.Format->Channels(), spare);
        }
    }
    // The caller's format may be shared (the audio settings' upload format): complete a copy of it.
    std::shared_ptr<AudioFormat> destination = clsDestinationFormat ? clsDestinationFormat->Clone() : nullptr;
    // Only missing values, those of zero or less, are filled in, and this must come before
    // CreateDestFile, which would refuse them. A format with rate 0 and a 48000 Hz source gives a
    // 48000 Hz destination.
    if (destination && source.Format) {
        if (destination->Channels() <= 0) {
            destination->Channels(source.Format->Channels());
        }
        if (destination->SampleRate() <= 0) {
            destination->SampleRate(source.Format->SampleRate());
        }
        if (destination->FormatType() == aftWAV && destination->FormatTag() <= 0) {
            destination->FormatTag(source.Format->FormatTag());
        }
    }
    int32_t code = CreateDestFile(DestFile, destination);
    if (code != 0) {
        CloseAudioFile(source);
        m_sourceFilename.clear();
        return code;
    }
    // Nothing is retained here: a single copy has no next file to mix a tail into.
    float retain = 0;
    bool cancel = false;
    code = CopyAudioData(source, StartTime, EndTime, retain, cancel);
    CloseAudioFile(source);
    if (code != 0) {
        m_sourceFilename.clear();
        AbandonDestAudioFile();
        m_destFileName.clear();
        return setCode(code);
    }
    // Audio pending from an earlier AddFile is not written here: only FinishDestAudioFile writes it.
    if (!CloseAudioFile(m_dest, true)) {
        m_sourceFilename.clear();
        m_destFileName.clear();
        return setCode(-10);
    }
    // Tags are written to the file under its final name, so this has to follow the commit. They
    // are an extra: if they cannot be copied, the audio copy still counts as a success.
    if (CopyTags) {
        try {
            AudioInformation info;
            info.Open(SourceFile);
            info.WriteTagsTo(DestFile);
        } catch (...) {
        }
    }
    m_sourceFilename.clear();
    m_destFileName.clear();
    return setCode(0);
}

// Appends a range of a source to the open destination. With RetainLastSecs above 0 the last
// seconds are held back instead of written, ready to be mixed with the start of the next file. On
// an error or a cancel the destination stays open, and the caller decides whether to finish or
// abandon it.
int32_t cCopyAudioFileNCT::AddFile(const std::string& SourceFile, float& StartTime, float& EndTime,
                                   float& RetainLastSecs) {
    if (FileUtility.FileLength(SourceFile) < 0) {
        return setCode(-1);
    }
    if (!m_dest.File) {
        return setCode(-2);
    }
    AudioFileSlot source;
    if (OpenSourceFile(SourceFile, source) != 0) {
        return setCode(-5);
    }
    m_sourceFilename = SourceFile;
    bool cancel = false;
    const int32_t code = CopyAudioData(source, StartTime, EndTime, RetainLastSecs, cancel);
    CloseAudioFile(source);
    if (code == 0) {
        m_sourceFilename.clear();
    }
    return setCode(code);
}

// The tail retained from the last AddFile has no following file to be mixed with, so it is written
// as it stands. That must happen before CloseAudioFile, which releases the writer.
void cCopyAudioFileNCT::FinishDestAudioFile() {
    if (m_pendingMixFrames > 0) {
        try {
            if (m_dest.File) {
                m_dest.File->WriteSamples(m_pendingMixSamples);
            }
        } catch (const std::exception&) {
        }
    }
    m_pendingMixSamples.clear();
    m_pendingMixFrames = 0;
    CloseAudioFile(m_dest, true);
    m_destFileName.clear();
}

// Does nothing when no destination is open or named, so a second call is harmless.
void cCopyAudioFileNCT::AbandonDestAudioFile() {
    if (m_destFileName.empty() && !m_dest.File) {
        return;
    }
    // Nothing reaches the destination's name: the temporary file goes and an older file stays.
    m_pendingMixSamples.clear();
    m_pendingMixFrames = 0;
    CloseAudioFile(m_dest, false);
    m_destFileName.clear();
}

// The working state of one CopyAudioData call, shared by the scan and the copy. It refers to the
// engine and the source reader without owning them, so it must not outlive the source slot.
struct cCopyAudioFileNCT::CopyRun {
    CopyRun(cCopyAudioFileNCT& owner, AudioFileBase& reader) : engine(owner), source(reader) {}

    cCopyAudioFileNCT& engine;
    AudioFileBase& source;
    int32_t startFrame = 0;
    // Length of the wanted range in source frames, counted from startFrame. With toEnd it is only
    // an estimate, used for progress and for placing the retained tail.
    int32_t frames = 0;
    // To the end: read until the source runs out, not to the length its header estimates.
    bool toEnd = false;
    // Position, relative to startFrame, at which the retained tail begins; -1 when nothing is to
    // be retained.
    int32_t retainFrom = -1;
    // Read to the end with something to retain: the destination frames the retained tail holds, so that it
    // is the source's real last seconds when the header's length is wrong.
    int32_t retainFrames = 0;
    int32_t srcRate = 0;
    // Positions count frames of the source's own channel count.
    int16_t srcChannels = 1;
    int16_t dstChannels = 1;
    int32_t dstRate = 0;
    bool converting = false;
    float gain = 0;
    // Frames read so far in the current pass, counted from startFrame; walk sets it back to 0.
    int32_t position = 0;
    // Kept from the scan into the copy, so that a percentage is not raised twice in a row.
    int16_t lastPercentage = -1;
    // False while auto-top is still looking for the first chunk that is loud enough.
    bool topFound = true;
    // Set when a chunk is sized, before it is read, so that takeChunk already sends that same
    // chunk to the retained tail.
    bool retaining = false;
    bool retainedAny = false;
    std::vector<int16_t> retained;

    // With 132300 frames to copy and 44100 read, this gives 33. An empty range counts as complete,
    // which also avoids a division by zero, and the limit holds the result at 100 when reading
    // runs past the estimated length.
    int16_t percentage() const {
        if (frames <= 0) {
            return 100;
        }
        return static_cast<int16_t>(
            GeneralUtility.Limit(roundEven(static_cast<double>(position) / frames * 100), 0, 100));
    }

    // One phase's pass over the source from the start frame, raising the phase's progress event at the top of
    // each pass. A chunk is one second of source audio as chunkFrames shapes it; take gets each chunk read
    // and is false to stop.
    template <class Shape, class Take>
    void walk(void (cCopyAudioFileNCTEvents::*progress)(int16_t, bool&), bool& Cancel, Shape chunkFrames,
              Take take) {
        int32_t spare = 0;
        // Each pass seeks anew, because a scan has already moved the reader through the range that
        // the copy must read again.
        try {
            source.Seek(startFrame, 3, spare);
        } catch (const std::exception&) {
        }
        position = 0;
        // With toEnd the position never ends the loop; an empty read, a read error, a cancel or
        // take returning false does.
        while (position < frames || toEnd) {
            const int16_t p = percentage();
            // Reading on past the estimated length raises no further progress: 100 closes the phase.
            if (p != lastPercentage && position < frames) {
                lastPercentage = p;
                (engine.events().*progress)(p, Cancel);
                if (Cancel) {
                    return;
                }
            }
            int32_t n = chunkFrames(srcRate);
            if (!toEnd) {
                n = std::min(n, frames - position);
            }
            if (n < 1) {
                return;
            }
            std::vector<int16_t> samples;
            try {
                samples = source.ReadSamples(n);
            } catch (const std::exception&) {
                return; // a read failure is the end of the audio
            }
            if (samples.empty()) {
                return;
            }
            // Samples are counted per channel value, so 88200 stereo samples advance the position
            // by 44100 frames.
            position += roundEven(static_cast<double>(samples.size()) / srcChannels);
            if (!take(std::move(samples))) {
                return;
            }
        }
    }
};

// Copies the wanted range of an open source into m_dest and returns 0 or a negative code. Times
// become frames first: from 2 s to 12 s at 44100 Hz gives startFrame 88200, endFrame 529200 and
// 441000 frames. The range is checked before any event is raised or audio written.
int32_t cCopyAudioFileNCT::CopyAudioData(AudioFileSlot& source, float& StartTime, float& EndTime,
                                         float& RetainLastSecs, bool& Cancel) {
    if (!source.File || !source.Format) {
        return setCode(-1);
    }
    if (!m_dest.File) {
        return setCode(-2);
    }
    const AudioFormat& srcFormat = *source.Format;
    const AudioFormat& dstFormat = *m_dest.Format;
    CopyRun run{*this, *source.File};
    run.srcRate = source.File->SampleRate();
    if (StartTime == -1) {
        StartTime = 0;
    } else {
        if (StartTime < 0 || StartTime > source.Duration) {
            return setCode(-6);
        }
        run.startFrame = roundEven(static_cast<double>(StartTime) * run.srcRate);
    }
    int32_t endFrame = 0;
    run.toEnd = EndTime == -1;
    if (run.toEnd) {
        EndTime = source.Duration;
        endFrame = source.Length;
    } else {
        if (EndTime < 0 || EndTime > source.Duration) {
            return setCode(-7);
        }
        endFrame = roundEven(static_cast<double>(EndTime) * run.srcRate);
    }
    if (endFrame < run.startFrame) {
        return setCode(-8);
    }
    run.frames = endFrame - run.startFrame;
    // Retaining 3 s of 441000 frames at 44100 Hz gives 441000 - 132300 = 308700. A tail longer
    // than the range is limited to 0, so the whole range is retained.
    if (RetainLastSecs > 0) {
        run.retainFrom = roundEven(GeneralUtility.LimitDouble(
            run.frames - static_cast<double>(RetainLastSecs) * run.srcRate, 0, run.frames));
    }

    run.srcChannels = static_cast<int16_t>(std::max(1, source.File->Channels()));
    run.dstChannels = static_cast<int16_t>(std::max(1, dstFormat.Channels()));
    run.dstRate = dstFormat.SampleRate();
    // Counted at the destination's rate because takeChunk collects the tail after conversion: 3 s
    // at 48000 Hz is 144000 frames. It stays 0 when an end time was given, which turns
    // writeRetainedExcess off.
    if (run.toEnd && RetainLastSecs > 0) {
        run.retainFrames = roundEven(static_cast<double>(RetainLastSecs) * run.dstRate);
    }
    // Both the format found for the file and the values the reader reports are compared; a
    // difference in either sends the audio through the converter.
    run.converting = srcFormat.SampleRate() != dstFormat.SampleRate() ||
                     srcFormat.Channels() != dstFormat.Channels() || run.srcRate != run.dstRate ||
                     run.srcChannels != run.dstChannels;
    // The processor is set to the destination's format, since takeChunk hands it audio that has
    // already been converted.
    m_processor->Channels(run.dstChannels);
    m_processor->SampleRate(run.dstRate);
    try {
        int32_t spare = 0;
        m_rateConverter->SetSourceFormat(run.srcRate, run.srcChannels);
        m_rateConverter->SetTargetFormat(run.dstRate, run.dstChannels, 16);
        m_rateConverter->Start(1, spare);
    } catch (const std::exception&) {
        return setCode(-1);
    }

    int32_t result = 0;
    // The gain depends on the peak of the whole range, so the source is read through once before
    // the first sample is copied.
    if (m_normalise) {
        scanForGain(run, Cancel);
    }
    if (!Cancel && !copyChunks(run, Cancel)) {
        result = -10;
    }
    // The handler of this last progress event can still cancel; the end event is raised all the
    // same, but the result becomes -14.
    if (result == 0 && !Cancel) {
        events().AddAudioProgress(100, Cancel);
        events().AddAudioEnd();
    }
    if (result == 0 && Cancel) {
        result = -14;
    }
    return setCode(result);
}

// Finds the loudest level in the range, measured on the source's own samples before conversion,
// and derives run.gain from it. A cancel leaves the gain at 0, and CopyAudioData then skips the
// copy.
void cCopyAudioFileNCT::scanForGain(CopyRun& run, bool& Cancel) {
    events().ScanAudioStart(Cancel);
    if (Cancel) {
        return;
    }
    float peak = 0;
    run.walk(
        &cCopyAudioFileNCTEvents::ScanAudioProgress, Cancel, [](int32_t n) { return n; },
        [&](const std::vector<int16_t>& samples) {
            if (samples.size() < 2) {
                return false;
            }
            int32_t r1 = 0, r2 = 0;
            peak = std::max(peak, AudioScanBufferForMaxLevel(samples.data(),
                                                             static_cast<int32_t>(samples.size() * 2),
                                                             run.srcChannels, r1, r2, 24));
            return true;
        });
    if (Cancel) {
        return;
    }
    // A peak of 50 and a target of 90 give a gain of 180. Pure silence has no peak to divide by
    // and gives 0.
    run.gain = peak > 0 ? m_normalisePercentage / peak * 100.0f : 0.0f;
    events().ScanAudioProgress(100, Cancel);
    events().ScanAudioEnd();
}

// Reads, converts and stores the range, then makes the retained tail the pending mix for the next
// file. Returns false only for a failed write; a cancel returns true, because CopyAudioData
// reports it through Cancel.
bool cCopyAudioFileNCT::copyChunks(CopyRun& run, bool& Cancel) {
    events().AddAudioStart(Cancel);
    if (Cancel) {
        return true;
    }
    run.topFound = !m_autoTop;
    bool writeFailed = false;
    const auto chunkFrames = [&](int32_t n) {
        // Cuts the chunks so that one ends exactly where the tail begins. With retainFrom 330750
        // and the position at 308700, a chunk of 44100 is shortened to 22050. From there on the
        // rest is asked for at once, and with toEnd at least one second, so that reading goes on
        // when the header's length was too short.
        if (run.retainFrom != -1) {
            if (run.position >= run.retainFrom) {
                run.retaining = true;
                n = std::max(run.frames - run.position, run.toEnd ? run.srcRate : 0);
            } else if (run.position + n >= run.retainFrom) {
                n = run.retainFrom - run.position;
            }
        }
        // While a tail from the previous file is pending, a chunk asks for no more frames than are
        // left of it.
        if (m_pendingMixFrames > 0) {
            n = GeneralUtility.MinLong(m_pendingMixFrames, n);
        }
        return n;
    };
    run.walk(&cCopyAudioFileNCTEvents::AddAudioProgress, Cancel, chunkFrames,
             [&](std::vector<int16_t> samples) {
                 if (run.converting) {
                     try {
                         samples = SampleRateConverter::toSamples(m_rateConverter->Convert(samples));
                     } catch (const std::exception&) {
                         return false;
                     }
                 }
                 writeFailed = !takeChunk(run, std::move(samples));
                 return !writeFailed;
             });
    // What the converter's filter still holds belongs to the end of the audio.
    if (run.converting && !Cancel && !writeFailed) {
        try {
            auto rest = SampleRateConverter::toSamples(m_rateConverter->Flush());
            if (!rest.empty() && !takeChunk(run, std::move(rest))) {
                writeFailed = true;
            }
        } catch (const std::exception&) {
        }
    }
    // All audio has arrived, so no slack is allowed any more: what lies before the real last
    // seconds is written now.
    if (writeFailed || (!Cancel && !writeRetainedExcess(run, 0))) {
        return false;
    }
    if (!Cancel && run.retainedAny) {
        // The earlier tail may outlast this whole file. Its unused rest follows the newly retained
        // audio, so that it is still played after it.
        if (m_pendingMixFrames >= 1) {
            run.retained.insert(run.retained.end(), m_pendingMixSamples.begin(), m_pendingMixSamples.end());
        }
        m_pendingMixSamples = m_processor->ProcessTail(run.retained);
        m_pendingMixFrames = roundEven(static_cast<double>(m_pendingMixSamples.size()) / run.dstChannels);
    }
    return true;
}

// One chunk through auto-top, gain and the pending mix, and then into the retained tail or the destination;
// false when the destination could not be written.
bool cCopyAudioFileNCT::takeChunk(CopyRun& run, std::vector<int16_t> samples) {
    // Trimming comes before gain and mixing, so the threshold applies to the level before
    // normalising, and dropped audio uses up none of the pending mix. A chunk with nothing left is
    // skipped and the search goes on in the next one; once sound is found, later quiet passages
    // are kept.
    if (m_autoTop && !run.topFound) {
        int32_t level = 0;
        m_processor->LevelFromPercent(m_autoTopThreshold, level);
        m_processor->TrimLeading(samples, level, 0);
        if (samples.size() <= 1) {
            return true;
        }
        run.topFound = true;
    }
    if (m_normalise) {
        m_processor->ApplyGain(samples, run.gain);
    }
    const int32_t chunkFrames = roundEven(static_cast<double>(samples.size()) / run.dstChannels);
    if (m_pendingMixFrames > 0) {
        // Only audio with the pending audio under it is brought to MixVolume: a chunk that rate conversion
        // made longer than what is pending keeps the rest as it is.
        const size_t under = std::min(samples.size(), m_pendingMixSamples.size());
        const std::vector<int16_t> mixed = m_processor->Mix(
            std::vector<int16_t>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(under)),
            m_mixVolume, m_pendingMixSamples, m_mixVolume);
        std::copy(mixed.begin(), mixed.end(), samples.begin());
        if (chunkFrames >= m_pendingMixFrames) {
            m_pendingMixSamples.clear();
            m_pendingMixFrames = 0;
        } else {
            // The part just mixed is removed from the front, so the next chunk continues where
            // this one stopped: after one second of a ten-second tail, nine seconds remain.
            const size_t used = std::min(samples.size(), m_pendingMixSamples.size());
            m_pendingMixSamples.erase(m_pendingMixSamples.begin(),
                                      m_pendingMixSamples.begin() + static_cast<std::ptrdiff_t>(used));
            m_pendingMixFrames = roundEven(static_cast<double>(m_pendingMixSamples.size()) / run.dstChannels);
        }
    }
    if (run.retaining) {
        if (!run.retainedAny) {
            run.retained = m_processor->ProcessTail(samples);
            run.retainedAny = true;
        } else {
            run.retained.insert(run.retained.end(), samples.begin(), samples.end());
        }
        // Up to a second more than the tail is held while reading on past the header's length.
        return writeRetainedExcess(run, run.dstRate);
    }
    return writeChunk(run, samples);
}

bool cCopyAudioFileNCT::writeChunk(CopyRun& run, const std::vector<int16_t>& samples) {
    try {
        m_dest.File->WriteSamples(samples);
    } catch (const std::exception& e) {
        m_writeFailure = e.what();
        return false;
    }
    // Keeps the slot's totals in step with what was really written, in destination frames and
    // seconds.
    const int32_t written = roundEven(static_cast<double>(samples.size()) / run.dstChannels);
    m_dest.Length += written;
    m_dest.Duration += static_cast<float>(written) / static_cast<float>(run.dstRate);
    return true;
}

// A source read to its end retains its real last seconds: what the retained audio holds beyond them and
// beyond slack frames is written, for it came before them.
bool cCopyAudioFileNCT::writeRetainedExcess(CopyRun& run, int32_t slack) {
    if (run.retainFrames <= 0) {
        return true;
    }
    // For a 3 s tail in 44100 Hz stereo, keep is 264600 samples and one second of slack is 88200.
    // Nothing is written until more than 352800 samples are held; then all but the newest 264600
    // go out, oldest first, so the order of the audio is preserved.
    const size_t keep = static_cast<size_t>(run.retainFrames) * static_cast<size_t>(run.dstChannels);
    const size_t slackSamples = static_cast<size_t>(slack) * static_cast<size_t>(run.dstChannels);
    if (run.retained.size() <= keep + slackSamples) {
        return true;
    }
    const auto cut = run.retained.end() - static_cast<std::ptrdiff_t>(keep);
    const std::vector<int16_t> excess(run.retained.begin(), cut);
    run.retained.erase(run.retained.begin(), cut);
    return writeChunk(run, excess);
}
