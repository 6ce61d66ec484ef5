/*
 * Builds a small demonstration station on disk: a profile, a login, generated audio and a log of
 * hours around the present. buildDemoStation runs the steps in a fixed order, because the later
 * ones load the profile that saveProfile writes and the log entries refer to audio by the
 * references under which addAudio saved it. The station database gets its final name last, and
 * that file is what existingStation looks for, so a finished station is returned as it is while an
 * interrupted run is built again. Failures are raised as std::runtime_error or come from the file
 * system calls.
 */
#include "tools/demo/DemoStation.h"

#include "platform/audio/AudioFormat.h"
#include "platform/db/Database.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/modCrypt.h"
#include "server/station/DAO_DatabaseFunctions.h"

#include <openssl/rand.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Used both as the description of the database and as the StationName in the registry and in the
// station's settings.
const std::string kStationName = "Demo FM";
const std::string kDatabaseFile = "Tavona3.mdb";

// The reference ties the parts together: the audio is saved under it and log entries carry it as
// HDRef. Intro and extro are seconds as well and are scaled with the length, so at scale 0.1 the
// first song has length 21.4, intro 1.2 and extro 19.6.
struct DemoAudio {
    const char* reference;
    const char* title;
    const char* artist;
    double length; // seconds at scale 1
    double intro;
    double extro;
    const char* notes;
};

// Invented titles and artists.
const DemoAudio kSongs[] = {
    {"1001", "Harbour Lights", "The Tidewaters", 214, 12, 196, "Cold end"},
    {"1002", "Paper Satellites", "Mira Callow", 187, 8, 171, ""},
    {"1003", "Late Train North", "Ostend Radio Club", 243, 15, 222, "Fades early"},
    {"1004", "Copper Sky", "June Alder", 198, 10, 180, ""},
    {"1005", "Static Hearts", "The Long Weekend", 226, 18, 205, ""},
    {"1006", "Signal Fire", "Hollis & Reed", 172, 6, 158, "Short intro"},
    {"1007", "Glass Meridian", "Ana Vey", 259, 20, 236, ""},
    {"1008", "Slow Orbit", "Kestrel Lane", 205, 9, 188, ""},
};

// addLog picks these by position: the first opens each hour and the second follows the sixth song,
// so their order matters.
const DemoAudio kJingles[] = {
    {"2001", "Demo FM - Top of the Hour", "Demo FM", 12, 0, 11, "Station ident"},
    {"2002", "Demo FM - More Music", "Demo FM", 8, 0, 7, "Sweeper"},
};

std::string generatePassword() {
    // No look-alike characters, so the printed password is easy to type.
    static const std::string alphabet = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char bytes[14];
    // RAND_bytes returns 1 on success. With any other result the buffer must not be used, so no
    // password is made.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random data for a password");
    }
    std::string password;
    for (const unsigned char b : bytes) {
        // The remainder keeps the index inside the 55 characters: a byte of 60 gives 60 % 55 = 5,
        // the letter f.
        password += alphabet[b % alphabet.size()];
    }
    return password;
}

// Writes the low bytes of the value, lowest first, as WAV headers need: 0x1234 in two bytes
// becomes 34 12. The count may be at most 4, because a shift by 32 is not defined for a 32-bit
// value.
void putLE(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// The station database of the profile when it is there already (wherever the profile's data lives).
std::string existingStation(const DemoStationOptions& options) {
    // The profile is looked up before it is loaded, so an unknown name gives an empty path, which
    // the caller takes as a station still to be built.
    if (TavonaProfiles::find(options.profile).empty()) {
        return "";
    }
    TavonaSettings settings;
    bool ok = false;
    settings.LoadProfile(options.profile, ok);
    const std::string path = settings.DataLocation + "/" + settings.DatabaseName;
    std::error_code ec;
    // Both parts of the path must be filled, as an empty folder would turn the path into one at
    // the root of the drive. The error_code form reports an unreadable path as no file instead of
    // throwing.
    return ok && !settings.DataLocation.empty() && !settings.DatabaseName.empty() &&
                   fs::is_regular_file(path, ec)
               ? path
               : "";
}

void saveProfile(const DemoStationOptions& options, const DemoStationResult& result) {
    TavonaSettings settings;
    bool ok = false;
    // Loads what the profile already holds, so that settings not assigned below keep their values
    // when it is saved. A failed load does not stop the run, since the profile may be new.
    settings.LoadProfile(options.profile, ok);
    settings.SettingsVersion = 3.0f;
    settings.DataLocation = result.dataFolder;
    settings.StationMode = TavonaSettings::smSingleStation;
    settings.OnAirMode = 255;
    settings.SegueEditorWarning = true;
    settings.QuitNeedsLogin = true;
    settings.DatabaseName = kDatabaseFile;
    if (!settings.SaveProfile(options.profile)) {
        throw std::runtime_error("could not save the profile " + options.profile);
    }
    const std::string key = TavonaProfiles::key(options.profile);
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, key, "StationName", kStationName);
    RegistryStore::writeString(RegistryStore::Hive::LocalMachine, key, "ComputerName", "Studio 1");
    RegistryStore::writeDWORD(RegistryStore::Hive::LocalMachine, key + "\\SetupWizard", "Role", 1);

    AudioSettings audio;
    audio.LoadProfile(options.profile, ok);
    auto format = std::make_shared<AudioFormat>();
    format->FormatType(aftWAV);
    format->FormatTag(wftPCM);
    format->SampleRate(options.sampleRate);
    format->Channels(options.channels);
    // Kilobits a second for 16-bit samples: 44100 Hz in two channels gives 44100 * 2 * 16 / 1000,
    // about 1411.
    format->BitRate(options.sampleRate * options.channels * 16 / 1000);
    audio.UploadFormat(format);
    audio.SaveProfile(options.profile, ok);

    ClipdeckInterface clipdeck;
    clipdeck.LoadProfile(options.profile);
    clipdeck.setLocations({result.clipdeckFolder});
    clipdeck.CartCount(ClipdeckInterface::kDefaultCartCount);
    clipdeck.SaveProfile(options.profile);
}

// Returns the password as plain text, because the directory receives only a hash of it and the
// caller could not show it otherwise. A contact that is already there keeps its rights and card
// but gets the new password, so a repeated build changes the login.
std::string addUser(const DemoStationOptions& options, const DemoStationResult& result) {
    DirectoryInterface directory;
    directory.Profile = options.profile;
    bool ok = false;
    directory.OpenDirectory(result.directoryFolder, "", true, true, ok);
    if (!ok) {
        throw std::runtime_error("could not open the directory in " + result.directoryFolder);
    }
    auto contact = directory.FindContact(options.loginName);
    if (!contact) {
        ContactRights rights;
        rights.LoginAllowed = true;
        rights.EditAudio = true;
        contact = directory.AddContact(
            options.loginName, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Demo Presenter\r\nEND:VCARD\r\n", rights);
    }
    const std::string password = options.password.empty() ? generatePassword() : options.password;
    // The hash is taken over the ANSI form of the text, not its UTF-8 bytes; for characters
    // outside ASCII the two forms hash differently.
    contact->SetPassword(MD5Hex(AnsiText::fromUtf8(password)), options.passwordIterations);
    int32_t result32 = 0;
    directory.CloseDirectory(result32);
    return password;
}

void addAudio(const DemoStationOptions& options, PlayoutInterface& playout) {
    uint32_t seed = 1;
    auto save = [&](const DemoAudio& a) {
        auto item = std::make_shared<HDItem>();
        item->Title = a.title;
        item->Artist = a.artist;
        item->Length = static_cast<float>(a.length * options.audioScale);
        item->Intro = static_cast<float>(a.intro * options.audioScale);
        item->Extro = static_cast<float>(a.extro * options.audioScale);
        // Saving comes before the samples are written because the name of the audio file is read
        // from the item afterwards. The item is tested for null as well, since it is used again
        // after the call.
        if (playout.SaveHDItem(a.reference, item, 1, true, false) != 0 || !item) {
            throw std::runtime_error(std::string("could not save audio item ") + a.reference);
        }
        playout.SetNotes(a.reference, a.notes);
        // Uses the scaled length from the item, so file and entry agree. The seed rises with each
        // item, 1 for the first song and 9 for the first jingle, which gives the same tunes on
        // every build.
        writeDemoAudio(item->AudioFileName, item->Length, options.sampleRate, options.channels, seed++);
    };
    for (const auto& a : kSongs) {
        save(a);
    }
    for (const auto& a : kJingles) {
        save(a);
    }
}

std::shared_ptr<LogItem> audioEntry(const DemoAudio& a, int32_t type, double scale) {
    auto item = std::make_shared<LogItem>();
    item->ItemType = type;
    item->HDRef = a.reference;
    item->Title(1, a.title);
    item->Title(2, a.artist);
    item->Length = a.length * scale;
    return item;
}

void addLog(const DemoStationOptions& options, StationDatabase& station) {
    const Date now = options.now != 0.0 ? options.now : DateTimeUtility.Now();
    // Dates count in days, so multiplying by 24 and rounding down numbers the present hour from
    // day zero. Working in whole hours lets the range cross midnight without special cases.
    const auto presentHour = static_cast<int64_t>(std::floor(now * 24.0));
    size_t song = 0;
    for (int64_t index = presentHour - options.hoursBefore; index <= presentHour + options.hoursAfter;
         ++index) {
        // Integer division rounds towards zero, so negative hours are shifted first: index -1
        // gives (-1 - 23) / 24 = day -1 and hour 23.
        const int64_t day = index >= 0 ? index / 24 : (index - 23) / 24;
        const auto hour = static_cast<int32_t>(index - day * 24);
        const Date start = StationDatabase::hourReference(day, hour);
        auto marker = std::make_shared<LogItem>();
        marker->ItemType = litHourMarker;
        // Hours 6 to 9 are live assist and the rest automation. Of the hours divisible by 3, this
        // leaves 0, 3, 12, 15, 18 and 21 for the automatic fade below.
        marker->Mode = hour >= 6 && hour < 10 ? lhmLiveAssist : lhmAutomation;
        if (marker->Mode == lhmAutomation && hour % 3 == 0) {
            marker->Flags = lifAutoFade;
        }
        if (!station.SaveItem(start, marker)) {
            throw std::runtime_error("could not save an hour marker");
        }
        // One slot a minute keeps references apart whatever the items' lengths.
        int slot = 1;
        auto put = [&](const std::shared_ptr<LogItem>& item) {
            // Slot 0 is the hour's own start, which the marker has taken, so items begin one
            // minute later.
            const Date reference = start + static_cast<double>(slot++ * 60) / 86400.0;
            if (!station.SaveItem(reference, item)) {
                throw std::runtime_error("could not save a log item");
            }
        };
        put(audioEntry(kJingles[0], litSweeper, options.audioScale));
        double filled = kJingles[0].length;
        int inHour = 0;
        // Filling counts unscaled seconds, so a small audio scale does not add songs. The first
        // hour takes 12 + 16 songs of 3408 + 8 = 3428 seconds and ends at slot 19. A pass adds at
        // most two items, so the slot limit keeps the last one at minute 59 or earlier.
        while (filled < 3300.0 && slot < 59) {
            // The song counter lives outside the hour loop, so an hour continues the list where
            // the one before stopped.
            const DemoAudio& a = kSongs[song++ % std::size(kSongs)];
            put(audioEntry(a, litAudio, options.audioScale));
            filled += a.length;
            if (++inHour == 2) {
                auto link = std::make_shared<LogItem>();
                link->ItemType = litVoiceLink;
                link->Title(1, "Voice link");
                put(link);
            }
            if (inHour == 6) {
                put(audioEntry(kJingles[1], litSweeper, options.audioScale));
                filled += kJingles[1].length;
            }
        }
    }
}

void stampDescription(const std::string& path) {
    PlayoutDatabase db(path, false);
    tyDateTime now;
    // Rounds down to a whole second before the conversion, so no fraction of a second reaches the
    // stored text.
    DateTimeUtility.DateToDateTime(std::floor(DateTimeUtility.Now() * 86400.0) / 86400.0, now);
    db.prepare(
          "UPDATE \"Description\" SET \"Version\" = ?1, \"LastAccessed\" = ?2, \"LastAccessedSoftware\" = ?3")
        .bind(1, 3.0)
        .bind(2, GeneralUtility.DateToText(DateTimeUtility.DateTimeToDate(now)))
        .bind(3, std::string("Tavona v3 Demo"))
        .run();
}

} // namespace

// Turns the return code into text: an empty string means success, anything else is the message to
// report. PrepareDatabase works on a local copy of the description, so the caller's string stays
// as it was.
std::string prepareStationDatabase(const std::string& path, const std::string& description) {
    std::string text = description;
    const int16_t rc = PrepareDatabase(path, StationDatabaseType, true, text, "");
    return rc == 0 ? std::string() : "PrepareDatabase failed with " + std::to_string(rc);
}

// Writes a 16-bit PCM WAV file in which the same seed, length and format give the same samples.
// The sample rate must be at least 2, because half of it is the beat length and serves as a
// divisor. A negative length counts as zero and leaves a header without samples.
void writeDemoAudio(const std::string& path, double seconds, int32_t sampleRate, int32_t channels,
                    uint32_t seed) {
    const auto frames = static_cast<uint32_t>(std::llround(std::max(seconds, 0.0) * sampleRate));
    const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
    // The samples go to a side file that is renamed at the end, so a file under the final name is
    // complete. The inner block closes the stream before the rename.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 is 36. One
        // second at 44100 Hz in stereo has 176400 data bytes and a size of 176436.
        putLE(out, 36 + dataBytes, 4);
        out.write("WAVEfmt ", 8);
        putLE(out, 16, 4);
        putLE(out, 1, 2);
        putLE(out, static_cast<uint32_t>(channels), 2);
        putLE(out, static_cast<uint32_t>(sampleRate), 4);
        putLE(out, static_cast<uint32_t>(sampleRate * channels * 2), 4);
        putLE(out, static_cast<uint32_t>(channels * 2), 2);
        putLE(out, 16, 2);
        out.write("data", 4);
        putLE(out, dataBytes, 4);

        // A pentatonic tune, one note a beat at 120 beats a minute, over a bass note a bar.
        static const double scale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25};
        uint32_t state = seed * 2654435761u + 1;
        const auto beat = static_cast<uint32_t>(sampleRate / 2);
        double melody = scale[0];
        double bass = scale[0] / 2;
        std::vector<char> block;
        block.reserve(static_cast<size_t>(beat) * static_cast<size_t>(channels) * 2 + 8);
        // Two seconds of fade at each end, or a quarter of the length when that is shorter, so the
        // two fades never meet: an item of 1.2 seconds fades over 0.3.
        const double fade = std::min(2.0 * sampleRate, frames / 4.0);
        for (uint32_t i = 0; i < frames; ++i) {
            if (i % beat == 0) {
                // Unsigned arithmetic wraps by definition, so the sequence is the same on each
                // platform. The notes are picked from the upper bits of the state.
                state = state * 1664525u + 1013904223u;
                melody = scale[(state >> 16) % std::size(scale)];
                if (i % (beat * 4) == 0) {
                    bass = scale[(state >> 24) % 4] / 2;
                }
            }
            const double t = static_cast<double>(i) / sampleRate;
            const double inBeat = static_cast<double>(i % beat) / beat;
            // The melody note dies away within its beat while the bass holds. The two amplitudes
            // add up to 0.55 at most, about 18022 after scaling, so the sample always fits 16
            // bits.
            double v = 0.35 * std::sin(2 * std::numbers::pi * melody * t) * std::exp(-3.0 * inBeat) +
                       0.2 * std::sin(2 * std::numbers::pi * bass * t);
            // Distance to the nearer end of the file, which is zero for the first and last frames,
            // so the sound starts and stops in silence without a click.
            const double edge = std::min<double>(i, frames - 1 - i);
            if (edge < fade) {
                v *= edge / fade;
            }
            const auto sample = static_cast<int16_t>(std::lround(v * 32767.0));
            for (int32_t c = 0; c < channels; ++c) {
                block.push_back(static_cast<char>(sample & 0xFF));
                block.push_back(static_cast<char>((sample >> 8) & 0xFF));
            }
            // Writes out about half a second at a time, so memory use does not grow with the
            // length of the item.
            if (block.size() >= static_cast<size_t>(beat) * static_cast<size_t>(channels) * 2) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                block.clear();
            }
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        // Flushing here brings a write error to light while the file still has its temporary name.
        if (!out.flush()) {
            throw std::runtime_error("could not write " + temp);
        }
    }
    fs::rename(temp, path);
}

DemoStationResult buildDemoStation(const DemoStationOptions& options) {
    if (options.root.empty() || !TavonaProfiles::isValidName(options.profile)) {
        throw std::runtime_error("a root folder and a valid profile name are needed");
    }
    DemoStationResult result;
    // Made absolute because the folders are stored in the profile and must still be right when a
    // later program starts in another directory.
    const std::string root = fs::absolute(options.root).lexically_normal().string();
    result.dataFolder = root + "/Tavona";
    result.directoryFolder = root + "/Directory";
    result.clipdeckFolder = root + "/Clipdeck";
    result.databasePath = result.dataFolder + "/" + kDatabaseFile;
    result.databaseId = fs::path(kDatabaseFile).stem().string();
    // A finished station is reported where its profile says it is, even outside the given root.
    // Returning here leaves the log and the login untouched, and the result carries no new
    // password.
    if (const std::string existing = existingStation(options); !existing.empty()) {
        DemoStationResult found;
        found.databasePath = existing;
        found.dataFolder = fs::path(existing).parent_path().string();
        found.databaseId = fs::path(existing).stem().string();
        return found;
    }
    for (const auto& folder : {result.dataFolder, result.directoryFolder, result.clipdeckFolder}) {
        fs::create_directories(folder);
    }
    // Has to come before the objects below load the profile, and the folders must exist before the
    // directory is opened in one of them.
    saveProfile(options, result);
    result.password = addUser(options, result);

    auto library = std::make_shared<TavonaLibraries>();
    bool ok = false;
    library->Settings()->LoadProfile(options.profile, ok);
    auto audio = std::make_shared<AudioSettings>();
    audio->LoadProfile(options.profile, ok);
    auto playout = std::make_shared<PlayoutInterface>();
    // The library and the audio settings are handed over before Initialise, and its return code is
    // what shows whether the store could be opened with them.
    playout->Library(library);
    playout->AudioSettings(audio);
    int32_t rc = 0;
    playout->Initialise(rc);
    if (rc != 0) {
        throw std::runtime_error("could not open the audio store in " + result.clipdeckFolder);
    }
    // The audio is stored before the log, so the references that the log entries carry already
    // exist.
    addAudio(options, *playout);

    // Built under another name and renamed when complete, so that a failed run never leaves a file that
    // the next run would take for a finished station.
    const std::string building =
        result.dataFolder + "/" + result.databaseId + ".building" + kDatabaseExtension;
    std::error_code ec;
    // Clears away what an interrupted run may have left under this name, so the database starts
    // from nothing.
    fs::remove(building, ec);
    if (const std::string failure = prepareStationDatabase(building, kStationName); !failure.empty()) {
        throw std::runtime_error(failure);
    }
    stampDescription(building);
    StationDatabase station;
    station.Library(library);
    station.PlayoutAudio(playout);
    if (station.Open(building, "") != 0) {
        throw std::runtime_error("could not open " + building);
    }
    station.SaveSetting("StationName", kStationName);
    station.SaveSetting("BeenSet", "1");
    addLog(options, station);
    // The database is closed before the rename so that the finished file moves as a whole; Windows
    // commonly refuses to rename a file that is still open.
    station.Close();
    fs::rename(building, result.databasePath);
    result.built = true;
    return result;
}
