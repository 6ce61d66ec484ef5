/*
 * Moves the number of players and the upload format between memory and the "Audio" key of a
 * profile in the registry store. Loading first puts the defaults in place and then lays the stored
 * values over them, so an unknown profile still leaves usable settings. The format travels as one
 * text, written by Serialise and read back by Deserialise.
 */
#include "platform/playout/AudioSettings.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/utility/RegistryStore.h"

namespace {

using Hive = RegistryStore::Hive;
constexpr int16_t kDefaultPlayers = 2;

std::shared_ptr<AudioFormat> defaultUploadFormat() {
    auto f = std::make_shared<AudioFormat>();
    f->FormatType(aftWAV);
    f->FormatTag(wftPCM);
    f->SampleRate(44100);
    f->Channels(2);
    return f;
}

} // namespace

AudioSettings::AudioSettings() : m_uploadFormat(defaultUploadFormat()) {}

void AudioSettings::UploadFormat(std::shared_ptr<AudioFormat> format) {
    // Null brings the default format back, so SaveProfile can use m_uploadFormat without a check.
    m_uploadFormat = format ? std::move(format) : defaultUploadFormat();
}

void AudioSettings::LoadProfile(const std::string& name, bool& ok) {
    NumberPlayers = kDefaultPlayers;
    m_uploadFormat = defaultUploadFormat();
    const std::string stored = TavonaProfiles::isValidName(name) ? TavonaProfiles::find(name) : "";
    ok = !stored.empty();
    if (!ok) {
        return;
    }
    const std::string key = TavonaProfiles::key(stored, "Audio");
    const int32_t players =
        RegistryStore::readDWORD(Hive::LocalMachine, key, "NumberPlayers").value_or(kDefaultPlayers);
    // The range is checked before narrowing, because 40000 would turn into -25536 as an int16_t;
    // such a value gives 2 players instead.
    NumberPlayers = static_cast<int16_t>(players > 0 && players <= 32767 ? players : kDefaultPlayers);
    if (const auto text = RegistryStore::readString(Hive::LocalMachine, key, "UploadFormat");
        text && !text->empty()) {
        m_uploadFormat->Deserialise(*text);
    }
}

void AudioSettings::SaveProfile(const std::string& name, bool& ok) {
    ok = false;
    if (!TavonaProfiles::isValidName(name)) {
        return;
    }
    const std::string stored = TavonaProfiles::find(name);
    // A known profile is written under its stored name, a new one under the name given.
    const std::string key = TavonaProfiles::key(stored.empty() ? name : stored, "Audio");
    ok = RegistryStore::writeDWORD(Hive::LocalMachine, key, "NumberPlayers", NumberPlayers) &&
         RegistryStore::writeString(Hive::LocalMachine, key, "UploadFormat", m_uploadFormat->Serialise());
}
