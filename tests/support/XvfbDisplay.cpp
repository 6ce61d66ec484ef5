/*
 * Runs an Xvfb process for as long as the object lives and lists its windows with xwininfo. The
 * name is set only as the constructor's last step, so a failure anywhere before leaves it empty.
 */
#include "tests/support/XvfbDisplay.h"

#include "tests/support/Patience.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>

XvfbDisplay::XvfbDisplay(int width, int height) {
    // Xvfb picks a free display itself, its lock files settling a race with a test started beside this one,
    // and writes the number to its standard output once clients can connect.
    m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width).arg(height),
                            "-nolisten", "tcp", "-noreset"});
    if (!m_server.waitForStarted(kPatienceMs)) {
        return;
    }
    QByteArray number;
    const QDeadlineTimer deadline(kPatienceMs);
    // The number may arrive in pieces, so reading goes on until its newline, the server's exit or
    // the deadline.
    while (!number.contains('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        number += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    // "99\n" gives ":99"; without the newline the digits could be cut short, so they are not used.
    if (number.contains('\n') && ok) {
        m_name = std::string(":").append(std::to_string(display));
    }
}

XvfbDisplay::~XvfbDisplay() {
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(2000);
    }
}

bool XvfbDisplay::hasWindow(const std::string& title) const {
    QProcess list;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(m_name));
    list.setProcessEnvironment(env);
    list.start("xwininfo", {"-root", "-tree"});
    list.waitForFinished(kPatienceMs);
    // The quotes and the colon around the title keep it from matching a part of a longer one.
    return list.readAllStandardOutput().toStdString().find(" \"" + title + "\": ") != std::string::npos;
}
