#pragma once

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

    // True only when the key is given and the logs and cache folders both exist. bSilent has no effect.
    bool LoadSettings(const std::string& strRegKey, bool bSilent);
    bool SaveSettings(const std::string& strRegKey);
    // Deletes the audio cache's own files in the cache folder; see docs/linux.md for what it refuses.
    void ClearCache();
    // Shows the settings dialog; after OK saves under the last loaded key and loads again.
    bool DisplaySettings(bool bEnableOK);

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
    std::shared_ptr<AudioFormat> m_songFormat;
    std::shared_ptr<AudioFormat> m_linkFormat;
    int32_t m_segueLinkFirstCart = 0;
    int32_t m_segueLinkLastCart = 0;
    std::string m_loadedKey;
};
