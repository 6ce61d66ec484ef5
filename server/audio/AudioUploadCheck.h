#pragma once

#include <string>

// Whether a received audio file is whole and sound: it decodes to its end without an error and without a
// packet the decoder must pass over (in MPEG audio, one that held an audio frame), holds at least one
// sample, reaches the length its container declares where it declares one (a WAV file's data size, an ASF
// file's size, the frame count of an MP3 file's Xing, Info or VBRI header), and an Ogg file has every page
// of each stream. A client killed during an upload closes its connection as a finished one does, so only
// the file can tell. False with a reason otherwise.
// `unaccepted`, when given, receives what the check found the file to hold where that is audio it could read
// but of none of the kinds the server takes (FLAC; AAC in an .m4a file), by its codec's name: "FLAC", "AAC".
// "" for a file of a kind it takes, however damaged, and for one whose audio it could not read.
bool IsCompleteAudioFile(const std::string& path, std::string& reason, std::string* unaccepted = nullptr);
