/*
 * Checks addresses before QDesktopServices gets them. openAddress parses a text and passes it to
 * openUrl, which lets through only what isWebOrMail accepts; openLocalFile goes its own way and
 * asks for an existing file instead. The desktop's own answer is dropped, so true says only that
 * the call was made.
 */
#include "server/app/ProgramLinks.h"

#include "server/general/krGeneral.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

bool isWebOrMail(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        return !url.host().isEmpty();
    }
    return scheme == "mailto" && !url.path().isEmpty() && !url.path().contains('/');
}

} // namespace

bool ProgramLinks::openAddress(const std::string& address) {
    // StrictMode turns malformed text into an invalid URL, which openUrl refuses, instead of
    // repairing it.
    return openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

bool ProgramLinks::openUrl(const QUrl& url) {
    if (!isWebOrMail(url)) {
        DebugLog("Link refused (not an http, https or mailto address): " + url.toString().toStdString(),
                 dbmNormal, krNoIndent);
        return false;
    }
    DebugLog("Open link " + url.toString().toStdString(), dbmDefault, krNoIndent);
    QDesktopServices::openUrl(url);
    return true;
}

QUrl ProgramLinks::mailUrl(const std::string& address, const std::string& subject) {
    QUrl url;
    url.setScheme("mailto");
    url.setPath(QString::fromStdString(address));
    // Fully encoded, so that "&" or "#" in the subject cannot start another field.
    url.setQuery("subject=" + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(subject))),
                 QUrl::StrictMode);
    return url;
}

bool ProgramLinks::openLocalFile(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    if (!file.isFile()) {
        DebugLog("No such file to open: " + path, dbmNormal, krNoIndent);
        return false;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    return true;
}
