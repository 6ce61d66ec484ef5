#pragma once

#include <memory>
#include <string>

class AudioSettings;
class DirectoryInterface;
class PlayoutAudio;
class PlayoutGeneral;
class PlayoutLogging;
class StationDatabase;
class TavonaLibraries;

// The program-wide playout objects of the server program. Start-up creates them in this order: library,
// directory, audio settings, the one PlayoutInterface object (held as its three views), then the station
// database; shut-down releases them in the reverse order (docs/playout.md). Empty when not created.
inline std::shared_ptr<TavonaLibraries> gTavonaLibrary;
inline std::shared_ptr<DirectoryInterface> gDirectory;
inline std::shared_ptr<AudioSettings> gAudioSettings;
inline std::shared_ptr<PlayoutGeneral> gPlayoutGeneral;
inline std::shared_ptr<PlayoutAudio> gPlayoutAudio;
inline std::shared_ptr<PlayoutLogging> gPlayoutLogging;
inline std::shared_ptr<StationDatabase> gStationDatabase;
inline std::string gProfileName;
