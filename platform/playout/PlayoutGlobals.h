#pragma once

#include <memory>
#include <string>

class AudioSettings;
class DirectoryInterface;
class PlayoutInterface;
class StationDatabase;
class TavonaLibraries;

// The program-wide playout objects of the server program. Start-up creates them in this order: library,
// directory, audio settings, the one playout object (held three times), then the station database; shut-down
// releases them in the reverse order (docs/playout.md). Empty when not created.
inline std::shared_ptr<TavonaLibraries> gTavonaLibrary;
inline std::shared_ptr<DirectoryInterface> gDirectory;
inline std::shared_ptr<AudioSettings> gAudioSettings;
inline std::shared_ptr<PlayoutInterface> gPlayoutGeneral;
inline std::shared_ptr<PlayoutInterface> gPlayoutAudio;
inline std::shared_ptr<PlayoutInterface> gPlayoutLogging;
inline std::shared_ptr<StationDatabase> gStationDatabase;
inline std::string gProfileName;
