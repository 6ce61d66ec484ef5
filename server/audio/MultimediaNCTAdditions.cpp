/*
 * Opens an audio file and copies what it reports about itself into an AudioFormat. The kind found
 * on opening chooses the format type; where that is not enough, the file's extension or a row of
 * probes decides, and the first match wins. A type still at aftUnknown at the end turns the result
 * into nothing.
 */
#include "server/audio/MultimediaNCTAdditions.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioInformation.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cFileUtility.h"
#include "server/audio/AudioWorkSteps.h"
#include "server/general/krGeneral.h"

#include <cmath>
#include <exception>
#include <optional>

std::shared_ptr<AudioFormat> GetAudioFileFormatNCT(const std::string& file, int32_t& samples,
                                                   bool detailedWMA) {
    DebugLog("Started GetAudioFileFormatNCT " + file, dbmNormal, krIndent);
    if (FileUtility.FileLength(file) <= 0) {
        DebugLog("Finish GetAudioFileFormatNCT (Filelength <=0)", dbmNormal, krOutdent);
        return nullptr;
    }
    samples = 0;
    AudioInformation info;
    std::optional<std::string> error;
    // Both calls run even when the first raises, but an error from either ends the function; the
    // log gets the first message.
    absorb(error, [&] { info.OpenOption(true); });
    absorb(error, [&] { info.Open(file); });
    if (error) {
        DebugLog("Finish GetAudioFileFormatNCT (err: " + *error + ")", dbmNormal, krOutdent);
        return nullptr;
    }

    auto format = std::make_shared<AudioFormat>();
    format->FormatType(aftUnknown);
    format->Channels(info.Channels());
    format->SampleRate(info.SampleRate());
    // Bit rate in kbit/s, halves to the even neighbour.
    const auto setBitRate = [&] {
        // In the default rounding mode 128500 gives 128 and 129500 gives 130.
        format->BitRate(static_cast<int32_t>(std::lrint(info.BitRate() / 1000.0)));
    };
    const auto setWMA = [&] {
        if (detailedWMA) {
            int32_t spare = 0;
            // The type is not set here: unless SetWMAParameters sets it, it stays aftUnknown and
            // the function returns nothing.
            format->SetWMAParameters(static_cast<int32_t>(std::lrint(info.BitRate() / 1000.0)),
                                     info.SampleRate(), info.Channels(), spare);
        } else {
            format->WMAProfileNumber(-1);
            format->FormatType(aftWMA);
            setBitRate();
        }
    };
    const auto typed = [&](int32_t type) {
        format->FormatType(type);
        setBitRate();
    };

    switch (info.FileKind()) {
    case afkWAV:
        format->FormatType(aftWAV);
        format->FormatTag(info.WAVFormatTag());
        break;
    case afkMPEG: {
        // A known extension settles the type, so the probes run for other names only. A file that
        // passes none of them keeps aftUnknown.
        const std::string ext = AnsiText::lower(FileUtility.FileExtension(file));
        if (ext == "mp2") {
            format->FormatType(aftMP2);
        } else if (ext == "mp3" || ext == "mpc") {
            format->FormatType(aftMP3);
        } else if (info.IsMP3File(file)) {
            format->FormatType(aftMP3);
        } else if (info.IsMP2File(file)) {
            format->FormatType(aftMP2);
        } else if (info.IsMPEGFile(file)) {
            format->FormatType(aftMP3);
        }
        setBitRate();
        break;
    }
    case afkOGG:
        typed(aftOGG);
        break;
    case afkMP3:
        typed(aftMP3);
        break;
    case afkWMA:
        setWMA();
        break;
    default:
        // The order matters for a file that more than one probe would accept: WMA is asked first
        // and WAV last.
        if (info.IsWMAFile(file)) {
            setWMA();
        } else if (info.IsMP2File(file)) {
            typed(aftMP2);
        } else if (info.IsMP3File(file)) {
            typed(aftMP3);
        } else if (info.IsMPEGFile(file)) {
            typed(aftMP3);
        } else if (info.IsOGGFile(file)) {
            typed(aftOGG);
        } else if (info.IsWAVFile(file)) {
            format->FormatType(aftWAV);
        }
        break;
    }
    format->Description(info.Description());

    std::shared_ptr<AudioFormat> result;
    // The sample count is read before CloseFile, while the file is still open; for an unknown type
    // samples stays 0.
    if (format->FormatType() != aftUnknown) {
        samples = info.Samples();
        result = format;
    }
    info.CloseFile();
    DebugLog("Finish GetAudioFileFormatNCT Samples:" + std::to_string(samples), dbmNormal, krOutdent);
    return result;
}
