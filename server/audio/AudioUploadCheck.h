#pragma once

#include <string>

// Whether a received audio file is whole: it decodes to its end without an error, holds at least one
// sample, and reaches the length its container declares where it declares one (a WAV file's data size, an
// ASF file's size, the frame count of an MP3 file's Xing, Info or VBRI header). A client killed during an
// upload closes its connection as a finished one does, so only the file can tell. False with a reason
// otherwise.
bool IsCompleteAudioFile(const std::string& path, std::string& reason);
