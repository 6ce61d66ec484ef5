#pragma once

#include <string>

class QUrl;

// The program's addresses and the one way it opens them: through the desktop, as http, https or mailto URLs
// only (a local file for the help), never through a shell.
class ProgramLinks {
public:
    static inline const std::string ForumAddress = "https://forum.korrin.example/tavona";
    static inline const std::string SupportWebsiteAddress = "https://support.korrin.example/tavona";
    static inline const std::string HomePageAddress = "https://www.korrin.example/";
    // The About box shows these two as its support links.
    static inline const std::string SupportWeb = "support.korrin.example";
    static inline const std::string SupportEmail = "support@korrin.example";

    // Hands an http, https or mailto URL to the desktop; any other text is refused and traced. True when
    // handed over (whatever the desktop then does with it).
    static bool openAddress(const std::string& address);
    static bool openUrl(const QUrl& url);
    // "mailto:" with the address and the subject, percent-encoded.
    static QUrl mailUrl(const std::string& address, const std::string& subject);
    // An existing local file, opened by the desktop's program for it.
    static bool openLocalFile(const std::string& path);
};
