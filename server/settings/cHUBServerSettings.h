#pragma once

#include "server/general/FileHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioFormat;

// The server's settings, kept under a per-profile registry key.
class cHUBServerSettings {
public:
    cHUBServerSettings();
    ~cHUBServerSettings();

    int32_t ListenPort = 0;
    int32_t DataPort = 0;
    bool MinimiseToTray = false;
    std::string LogsFolder;
    std::string CacheFolder;
    bool AllowServerToCacheCarts = false;
    bool AllowClientToClearCache = false;
    bool AllowBlankPasswordLogins = false;
    bool IdleAllowTimeout = false;
    // 32-bit so that every idle time the settings dialog takes (up to 1440 minutes) fits.
    int32_t IdleTimeoutSecs = 0;
    bool NormaliseUploads = false;
    int16_t NormaliseUploadsPercent = 0;
    // Largest upload the data port takes, in MiB; a bigger one is abandoned and nothing is stored.
    int32_t MaxUploadMB = 2048;

    // True only when the key is given, the logs and cache folders both exist and the cache folder is not one
    // the cache must not use (CacheFolderConflict); unless bSilent, that last refusal is shown in a message.
    bool LoadSettings(const std::string& strRegKey, bool bSilent);
    bool SaveSettings(const std::string& strRegKey);
    // Deletes the names the audio cache makes in the cache folder; false, with nothing deleted and the reason
    // traced, when emptying the folder would be dangerous (CacheClearRefusal). See docs/linux.md.
    bool ClearCache();
    // Why the cache folder must not be emptied, or "" when it may.
    std::string CacheClearRefusal() const;
    // Why cacheFolder cannot be the audio cache, or "": it is, or holds, a folder of the station's or the
    // program's own (an audio-store location, the logs folder, the program data folder and the like).
    static std::string CacheFolderConflict(const std::string& cacheFolder, const std::string& logsFolder);
    // The operator's message for a CacheFolderConflict reason.
    static std::string CacheFolderMessage(const std::string& conflict);
    // Deletes what a killed run left: the cache's temporary and part files, and the part files beside the
    // audio store's audio. For the start, before any client is served. The cache folder is held as in use
    // from then on, while this object lives: the cache's leftovers are removed only when no other server's
    // run holds the folder (two servers may share one cache), so work under way of another is never taken.
    void RemoveLeftovers();
    // Shows the settings dialog; after OK saves under the last loaded key and loads again.
    bool DisplaySettings(bool bEnableOK);
    // The folder the next settings dialog opens on, by its value's name ("LogsFolder" or "CacheFolder"),
    // after the start named it missing; "" (and after each showing) opens on the first field.
    void openOnFolder(const std::string& valueName) { m_openOnFolder = valueName; }
    const std::string& folderToOpenOn() const { return m_openOnFolder; }

    std::string SelectedDatabase() const { return {}; }

    std::shared_ptr<AudioFormat> SongFormat() const { return m_songFormat; }
    void SongFormat(std::shared_ptr<AudioFormat> format) { m_songFormat = std::move(format); }
    std::shared_ptr<AudioFormat> LinkFormat() const { return m_linkFormat; }
    void LinkFormat(std::shared_ptr<AudioFormat> format) { m_linkFormat = std::move(format); }
    int32_t SegueLinkFirstCart() const { return m_segueLinkFirstCart; }
    void SegueLinkFirstCart(int32_t value) { m_segueLinkFirstCart = value; }
    int32_t SegueLinkLastCart() const { return m_segueLinkLastCart; }
    void SegueLinkLastCart(int32_t value) { m_segueLinkLastCart = value; }

    // The folder the default logs and cache folders sit in: the playout data location followed by
    // "/Voice Hub", or the mapped default folder when there is no playout library.
    static std::string baseFolder();
    // Gives the playout library's data location; "" (or no provider) means there is no library.
    static void setDataLocationProvider(std::function<std::string()> provider);
    // The settings dialog; without one installed (no display) DisplaySettings shows nothing and gives false.
    using Dialog = std::function<bool(cHUBServerSettings& settings, bool bEnableOK)>;
    static void setDialog(Dialog dialog);

    // The default formats, made fresh for each use.
    static std::shared_ptr<AudioFormat> defaultDownloadFormat();
    static std::shared_ptr<AudioFormat> defaultUploadFormat();

private:
    // The cache folder this run uses, locked shared while it runs (from RemoveLeftovers on, and a folder
    // chosen later in the dialog), and its name as set then.
    FileHandle m_cacheInUse;
    std::string m_cacheHeld;
    void holdCacheFolder(FileHandle folder);
    std::shared_ptr<AudioFormat> m_songFormat;
    std::shared_ptr<AudioFormat> m_linkFormat;
    int32_t m_segueLinkFirstCart = 0;
    int32_t m_segueLinkLastCart = 0;
    std::string m_loadedKey;
    std::string m_openOnFolder;
};
