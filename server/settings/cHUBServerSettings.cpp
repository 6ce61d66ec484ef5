/*
 * Reads the server's settings from a registry key, writes them back, and guards and cleans the
 * folder that holds the audio cache. LoadSettings fills the fields and remembers its key;
 * DisplaySettings passes the object to the installed dialog, then saves under that key and loads
 * again. CacheFolderConflict decides whether a folder may be the cache, and its answer governs
 * loading, clearing and the removal of leftovers. RemoveLeftovers also takes the folder lock that
 * DisplaySettings later moves to a newly chosen folder. The data location provider and the dialog
 * are shared by the whole process, so they have to be installed before the calls that rely on
 * them.
 */
#include "server/settings/cHUBServerSettings.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/TempSibling.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/audio/AudioCache.h"
#include "server/general/krGeneral.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>

namespace {

namespace fs = std::filesystem;

// Both hooks are empty until their setters are called, so each use tests them first or works with
// an empty result.
std::function<std::string()> g_dataLocation;
cHUBServerSettings::Dialog g_dialog;

constexpr int32_t kDefaultCommandPort = 6940;
constexpr int32_t kDefaultDataPort = 6941;
constexpr int32_t kDefaultIdleTimeoutSecs = 300;
constexpr int32_t kDefaultNormalisePercent = 75;
// Far above any link or song a client uploads (an hour of 48 kHz stereo PCM is some 660 MiB).
constexpr int32_t kDefaultMaxUploadMB = 2048;
constexpr int32_t kDownloadProfile = 2;
constexpr int32_t kUploadProfile = 8;

// Every format made here is given this path before its profile number or its stored text, because
// the number refers to a profile in that file.
std::string profileFile() {
    return App().Path + "/hub.prx";
}

// The mapped default folder ("C:\Voice Hub"): "Voice Hub" in the user's data directory.
std::string defaultBase() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG rules ask, and so is an empty one; both lead to the
    // folder under HOME.
    if (xdg && *xdg == '/') {
        return std::string(xdg) + "/Voice Hub";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/Voice Hub";
}

int32_t readNumber(const std::string& key, const char* name, int32_t defaultValue) {
    return RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key, name, defaultValue);
}

// A stored number outside the 16-bit range gives the default.
int16_t readShort(const std::string& key, const char* name, int32_t defaultValue) {
    const int32_t value = readNumber(key, name, defaultValue);
    // Tested before the cast, which would otherwise wrap: a stored 70000 would become 4464,
    // whereas here it gives the default.
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        return static_cast<int16_t>(defaultValue);
    }
    return static_cast<int16_t>(value);
}

// The download format must name a WMA profile that the profiles file has, or the cache cannot be written.
bool isProfileFormat(const AudioFormat& format) {
    return format.FormatType() == aftWMA && format.profile().has_value();
}

// Where the two sides are the same folder, or child lies inside parent. Both are resolved first.
bool sameOrInside(const fs::path& child, const fs::path& parent, bool inside) {
    auto c = child.begin();
    auto p = parent.begin();
    // Compares whole path components, so "/a/bc" does not count as inside "/a/b", as it would with
    // a text prefix. An empty component comes from a trailing slash and ends the parent.
    for (; p != parent.end() && !p->empty(); ++p, ++c) {
        if (c == child.end() || *c != *p) {
            return false;
        }
    }
    // At this point the parent is a leading part of the child. Nothing left over, or just a
    // trailing slash, means the same folder; a longer child counts only when inside is set.
    const bool same = c == child.end() || c->empty();
    return same || inside;
}

fs::path resolved(const std::string& folder) {
    std::error_code ec;
    // Follows links in the part of the path that exists and accepts a rest that does not. If the
    // lookup fails, the text is merely tidied and links in it stay unresolved.
    fs::path p = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) {
        p = fs::path(folder).lexically_normal();
    }
    return p;
}

// Folders the cache must never be, nor hold: the program's and the station's own, each with its name for
// the reasons given.
std::vector<std::pair<std::string, std::string>> protectedFolders(const std::string& logsFolder) {
    // Built anew for each check, so a changed store or directory location is noticed. The order
    // matters: the first folder that conflicts is the one named to the operator.
    std::vector<std::pair<std::string, std::string>> folders;
    const auto add = [&](const std::string& folder, const std::string& what) {
        if (!folder.empty()) {
            folders.emplace_back(folder, what);
        }
    };
    add(logsFolder, "the logs folder");
    add(LinuxFolders::dataFolder(), "the program data folder");
    add(RegistryStore::folder(), "the configuration store");
    add(g_dataLocation ? g_dataLocation() : std::string(), "the playout data folder");
    // The playout objects may be absent, for example in a run without the library; their folders
    // are then left out of the list.
    if (gTavonaLibrary && gTavonaLibrary->Settings()) {
        add(gTavonaLibrary->Settings()->DataLocation, "the playout data folder");
    }
    if (gDirectory) {
        add(gDirectory->DirectoryLocation(), "the user directory");
    }
    if (gPlayoutAudio && gPlayoutAudio->Clipdeck()) {
        const auto& store = *gPlayoutAudio->Clipdeck();
        // Locations are numbered from 1 up to and including the count.
        for (int32_t i = 1; i <= store.LocationCount(); ++i) {
            add(store.Location(i), "an audio-store location");
        }
    }
    return folders;
}

// Deletes the plain files directly in the folder whose names pass the test; links and sub-folders stay and
// each failure is ignored.
void removeNamed(const fs::path& folder, const std::function<bool(const std::string&)>& test) {
    std::error_code ec;
    // A folder that cannot be opened, or an error while moving on, ends the loop quietly. Errors
    // on a single file go to a separate code, so one file that cannot be deleted does not stop the
    // rest.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        // symlink_status looks at the entry itself. With status, a link to a plain file would pass
        // as a plain file.
        if (it->symlink_status(fileError).type() == fs::file_type::regular &&
            test(it->path().filename().string())) {
            fs::remove(it->path(), fileError);
        }
    }
}

} // namespace

// Both formats exist from the start, so SaveSettings can dereference them even if no format was
// ever loaded.
cHUBServerSettings::cHUBServerSettings()
    : m_songFormat(std::make_shared<AudioFormat>()), m_linkFormat(std::make_shared<AudioFormat>()) {}

cHUBServerSettings::~cHUBServerSettings() = default;

void cHUBServerSettings::setDataLocationProvider(std::function<std::string()> provider) {
    g_dataLocation = std::move(provider);
}

void cHUBServerSettings::setDialog(Dialog dialog) {
    g_dialog = std::move(dialog);
}

std::string cHUBServerSettings::baseFolder() {
    const std::string location = g_dataLocation ? g_dataLocation() : std::string();
    if (location.empty()) {
        return defaultBase();
    }
    std::string base = location;
    // Trailing slashes go first, so "/srv/data//" gives "/srv/data/Voice Hub". The size test keeps
    // a lone "/" from being emptied.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/Voice Hub";
}

std::shared_ptr<AudioFormat> cHUBServerSettings::defaultDownloadFormat() {
    auto format = std::make_shared<AudioFormat>();
    format->FormatType(aftWMA);
    format->ProfileFile(profileFile());
    format->WMAProfileNumber(kDownloadProfile);
    return format;
}

std::shared_ptr<AudioFormat> cHUBServerSettings::defaultUploadFormat() {
    auto format = std::make_shared<AudioFormat>();
    format->FormatType(aftWMA);
    format->ProfileFile(profileFile());
    format->WMAProfileNumber(kUploadProfile);
    return format;
}

bool cHUBServerSettings::LoadSettings(const std::string& strRegKey, bool bSilent) {
    // Without a key nothing is touched, and the key remembered from an earlier load stays in
    // force.
    if (strRegKey.empty()) {
        return false;
    }
    const std::string& key = strRegKey;
    ListenPort = readNumber(key, "CommandPort", kDefaultCommandPort);
    DataPort = readNumber(key, "DataPort", kDefaultDataPort);
    // This switch is on only for a stored 1, while the cache and login switches further down
    // accept any value other than 0.
    IdleAllowTimeout = readNumber(key, "IdleAllowTimeout", 1) == 1;
    IdleTimeoutSecs = readNumber(key, "IdleTimeoutSecs", kDefaultIdleTimeoutSecs);
    MinimiseToTray = readNumber(key, "MinimiseToTray", 1) == 1;

    // The folder defaults depend on the data location, so the provider must be installed before
    // the first load.
    const std::string base = baseFolder();
    LogsFolder = RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, "LogsFolder", base + "/Logs");
    CacheFolder = RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, "CacheFolder", base + "/Cache");

    AllowServerToCacheCarts = readNumber(key, "AllowServerToCacheCarts", 1) != 0;
    AllowClientToClearCache = readNumber(key, "AllowClientToClearCache", 1) != 0;
    AllowBlankPasswordLogins = readNumber(key, "AllowBlankPasswordLogins", 1) != 0;

    const auto download = defaultDownloadFormat();
    // The stored text is a parameter list holding a count, the number of the default and the
    // format itself. Only format1 is read back.
    std::string defaultSongs = GeneralUtility.AddParameter("", "count", "1", "=", false, " ");
    defaultSongs = GeneralUtility.AddParameter(defaultSongs, "default", "1", "=", false, " ");
    defaultSongs =
        GeneralUtility.AddParameter(defaultSongs, "format1", download->Serialise(), "=", true, " ");
    std::string songs =
        RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, "AllowedSongFormats", defaultSongs);
    std::string name = "format1";
    const std::string stored = ExtractParameterValue(songs, name, "=", true, " ");
    if (!stored.empty()) {
        auto format = std::make_shared<AudioFormat>();
        format->ProfileFile(profileFile());
        format->Deserialise(stored);
        // A stored format that is not WMA or has no known profile is replaced by the default. If
        // the list has no format1 entry, the format already held is kept.
        m_songFormat = isProfileFormat(*format) ? format : download;
    }

    const auto upload = defaultUploadFormat();
    const std::string link =
        RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, "LinkFormat", upload->Serialise());
    if (!link.empty()) {
        auto format = std::make_shared<AudioFormat>();
        format->ProfileFile(profileFile());
        format->Deserialise(link);
        m_linkFormat = format;
    }

    NormaliseUploads = readNumber(key, "NormaliseUploads", 1) == 1;
    NormaliseUploadsPercent = readShort(key, "NormaliseUploadsPercent", kDefaultNormalisePercent);
    MaxUploadMB = readNumber(key, "MaxUploadMB", kDefaultMaxUploadMB);
    // Zero or a negative number does not mean "no limit"; it gives the default limit.
    if (MaxUploadMB <= 0) {
        MaxUploadMB = kDefaultMaxUploadMB;
    }
    m_segueLinkFirstCart = readNumber(key, "SegueLinkFirstCart", 0);
    m_segueLinkLastCart = readNumber(key, "SegueLinkLastCart", 0);

    // Remembered before the folder checks, because a load that fails on them leads to the dialog,
    // and DisplaySettings needs the key to save what is corrected there. The fields are filled by
    // then too, so the dialog can show them.
    m_loadedKey = strRegKey;
    // Loading does not create the folders. The dialog's OK does that.
    if (!FileUtility.FolderExists(LogsFolder) || !FileUtility.FolderExists(CacheFolder)) {
        return false;
    }
    const std::string conflict = CacheFolderConflict(CacheFolder, LogsFolder);
    if (!conflict.empty()) {
        DebugLog("The audio cache folder \"" + CacheFolder + "\" cannot be used: it " + conflict, dbmNormal,
                 krNoIndent);
        // The caller shows the settings dialog next; this says what to change there.
        if (!bSilent) {
            MsgBox(CacheFolderMessage(conflict), MsgBoxStyle::vbExclamation, App().Title);
        }
        return false;
    }
    return true;
}

bool cHUBServerSettings::SaveSettings(const std::string& strRegKey) {
    const std::string& key = strRegKey;
    const std::string base = baseFolder();
    bool ok = true;
    const auto number = [&](const char* name, int32_t value, int32_t defaultValue) {
        // The write comes before "&& ok" so that every value is attempted even after one has
        // failed. The other way round, the first failure would skip all later writes.
        ok = RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, name, value, defaultValue) && ok;
    };
    const auto text = [&](const char* name, const std::string& value, const std::string& defaultValue) {
        ok = RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, name, value, defaultValue) && ok;
    };
    // For the numbers and the folders the default passed here equals the one LoadSettings uses;
    // change the two together. The formats are written with an empty default instead.
    number("CommandPort", ListenPort, kDefaultCommandPort);
    number("DataPort", DataPort, kDefaultDataPort);
    number("IdleAllowTimeout", IdleAllowTimeout ? 1 : 0, 1);
    number("IdleTimeoutSecs", IdleTimeoutSecs, kDefaultIdleTimeoutSecs);
    number("MinimiseToTray", MinimiseToTray ? 1 : 0, 1);
    text("LogsFolder", LogsFolder, base + "/Logs");
    text("CacheFolder", CacheFolder, base + "/Cache");
    number("AllowServerToCacheCarts", AllowServerToCacheCarts ? 1 : 0, 1);
    number("AllowClientToClearCache", AllowClientToClearCache ? 1 : 0, 1);
    number("AllowBlankPasswordLogins", AllowBlankPasswordLogins ? 1 : 0, 1);

    // Mirrors the list LoadSettings takes apart: one format, named format1, which is also the
    // default.
    std::string songs = GeneralUtility.AddParameter("", "count", "1", "=", true, " ");
    songs = GeneralUtility.AddParameter(songs, "default", "1", "=", true, " ");
    songs = GeneralUtility.AddParameter(songs, "format" + std::to_string(1), m_songFormat->Serialise(), "=",
                                        true, " ");
    text("AllowedSongFormats", songs, "");
    text("LinkFormat", m_linkFormat->Serialise(), "");
    number("SegueLinkFirstCart", m_segueLinkFirstCart, 0);
    number("SegueLinkLastCart", m_segueLinkLastCart, 0);
    number("NormaliseUploads", NormaliseUploads ? 1 : 0, 1);
    number("NormaliseUploadsPercent", NormaliseUploadsPercent, kDefaultNormalisePercent);
    number("MaxUploadMB", MaxUploadMB, kDefaultMaxUploadMB);
    return ok;
}

// The reasons are sentence endings that follow "it", as in "it is not set", so a new one must fit
// both the log line and CacheFolderMessage.
std::string cHUBServerSettings::CacheFolderConflict(const std::string& cacheFolder,
                                                    const std::string& logsFolder) {
    if (cacheFolder.empty()) {
        return "is not set";
    }
    if (!fs::path(cacheFolder).is_absolute()) {
        return "is not an absolute path";
    }
    // Compared after resolving, so a link that leads to a protected folder is treated as that
    // folder.
    const fs::path cache = resolved(cacheFolder);
    if (cache == cache.root_path()) {
        return "is the root of the file system";
    }
    for (const auto& [folder, what] : protectedFolders(logsFolder)) {
        // The protected folder is the cache folder or lies inside it; a cache inside one of them is fine.
        if (sameOrInside(resolved(folder), cache, true)) {
            return "is or holds " + what + " (" + folder + ")";
        }
    }
    return {};
}

std::string cHUBServerSettings::CacheFolderMessage(const std::string& conflict) {
    return "The audio cache folder cannot be used: it " + conflict + ".\r\nPlease choose a different folder.";
}

std::string cHUBServerSettings::CacheClearRefusal() const {
    return CacheFolderConflict(CacheFolder, LogsFolder);
}

// The folder is checked again right before deleting, since it may have been changed since the
// load. True means the sweep was made, not that every file went: removeNamed ignores files it
// cannot delete.
bool cHUBServerSettings::ClearCache() {
    const std::string refusal = CacheClearRefusal();
    if (!refusal.empty()) {
        DebugLog("The cache was not cleared: the cache folder \"" + CacheFolder + "\" " + refusal, dbmNormal,
                 krNoIndent);
        return false;
    }
    // The temporary names belong to work under way (an upload waiting to be stored, a compression being
    // written), whose owner removes them; a killed run's go at the next start.
    removeNamed(resolved(CacheFolder), [&](const std::string& name) {
        return AudioCache::isCacheName(name, m_songFormat.get()) &&
               !AudioCache::isLeftoverName(name, m_songFormat.get());
    });
    return true;
}

// The two halves are independent: a refused cache folder skips the first, while the audio store's
// locations are swept in either case.
void cHUBServerSettings::RemoveLeftovers() {
    // Only the cache's temporary names here: its finished files are the cache itself. Every run holds its
    // cache folder shared; a run that gets it alone knows that no other server's work is under way in it.
    if (CacheClearRefusal().empty()) {
        const fs::path cache = resolved(CacheFolder);
        // O_DIRECTORY makes the open fail on anything but a folder. O_CLOEXEC keeps a started
        // program from inheriting the descriptor, which would keep the lock alive after this run
        // ends.
        FileHandle folder(::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Asks for the exclusive lock without waiting. Only EWOULDBLOCK means that another holder
        // exists; if the folder cannot be opened or locked for another reason, the sweep goes
        // ahead. errno is read directly after flock, before another call can change it.
        const bool shared =
            folder.get() >= 0 && ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (shared) {
            DebugLog("Another server uses the cache folder \"" + CacheFolder +
                         "\": its temporary files are left to it",
                     dbmNormal, krNoIndent);
        } else {
            removeNamed(cache, [&](const std::string& name) {
                return AudioCache::isLeftoverName(name, m_songFormat.get());
            });
        }
        // Passed on in both cases: after a sweep the exclusive lock becomes a shared one, and
        // beside another server this run joins as a further holder.
        holdCacheFolder(std::move(folder));
    }
    if (gPlayoutAudio && gPlayoutAudio->Clipdeck()) {
        const auto& store = *gPlayoutAudio->Clipdeck();
        for (int32_t i = 1; i <= store.LocationCount(); ++i) {
            if (!store.Location(i).empty()) {
                removeNamed(store.Location(i),
                            [](const std::string& name) { return isTempSiblingName(name); });
            }
        }
    }
}

// On a descriptor that already has the exclusive lock this turns it into a shared one, so other
// servers can join. The call waits while another run holds the folder exclusively, which lasts as
// long as its sweep.
void cHUBServerSettings::holdCacheFolder(FileHandle folder) {
    if (folder.get() >= 0) {
        ::flock(folder.get(), LOCK_SH);
    }
    m_cacheInUse = std::move(folder);
    // The name is kept as typed, not resolved, because DisplaySettings compares it with
    // CacheFolder to see whether the folder was changed.
    m_cacheHeld = CacheFolder;
}

bool cHUBServerSettings::DisplaySettings(bool bEnableOK) {
    // Runs a copy, so the function stays alive even if setDialog replaces the hook while the
    // dialog is open.
    const Dialog dialog = g_dialog;
    const bool accepted = dialog ? dialog(*this, bEnableOK) : false;
    m_openOnFolder.clear();
    // If no key was ever loaded, an accepted dialog has changed the fields of this object but
    // nothing is stored.
    if (!accepted || m_loadedKey.empty()) {
        return accepted;
    }
    // Loading again puts the new values through the same checks as at the start, and its answer
    // becomes the result. It is silent because the dialog has already shown its own messages.
    if (SaveSettings(m_loadedKey)) {
        const bool loaded = LoadSettings(m_loadedKey, true);
        // A cache folder chosen while the server runs is held from now on, as the one it started with, so a
        // start of another server sharing it leaves this run's temporary files.
        if (loaded && m_cacheInUse.get() >= 0 && CacheFolder != m_cacheHeld && CacheClearRefusal().empty()) {
            // Reached only when RemoveLeftovers has already opened a folder, so a dialog shown
            // before that takes no lock. Storing the new handle replaces the old one.
            holdCacheFolder(
                FileHandle(::open(resolved(CacheFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        }
        return loaded;
    }
    MsgBox("There was a problem storing your settings changes!", MsgBoxStyle::vbExclamation, App().Title);
    return false;
}
