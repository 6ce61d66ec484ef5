#include "server/protocol/cNetServerCmdChannel.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/cCopyAudioFileNCT.h"
#include "server/general/krGeneral.h"
#include "server/protocol/AudioRequests.h"
#include "server/protocol/AudioTransfers.h"
#include "server/protocol/GeneralRequests.h"
#include "server/protocol/LogItemHolds.h"
#include "server/protocol/LogRequests.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/Request.h"
#include "server/protocol/frmSocket.h"
#include "server/settings/cHUBServerSettings.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

const char* const kClass = "cNetServerCmdChannel::";

} // namespace

cNetServerCmdChannel::cNetServerCmdChannel() {
    RoutineTrace trace(std::string(kClass) + "Initialise");
    m_listen = std::make_unique<frmSocket>();
    m_refusals.resize(1);
    m_holds = std::make_unique<LogItemHolds>(static_cast<RequestChannel&>(*this));
    m_connection = std::make_unique<frmSocket>();
    m_connection->setReadBufferLimit(static_cast<int64_t>(kReadBufferSize));
    // Socket events come from the event loop, which no error may reach.
    connect(m_listen.get(), &frmSocket::ConnectionRequest, this, [this] {
        guardedCall("cNetServerCmdChannel::ConnectionRequest", [this] { onConnectionRequest(); });
    });
    connect(m_connection.get(), &frmSocket::DataArrival, this,
            [this] { guardedCall("cNetServerCmdChannel::DataArrival", [this] { onDataArrival(); }); });
    connect(m_connection.get(), &frmSocket::Close, this,
            [this] { guardedCall("cNetServerCmdChannel::Close", [this] { onClose(); }); });
    connect(m_connection.get(), &frmSocket::Error, this, [this](const QString& description) {
        guardedCall("cNetServerCmdChannel::Error", [&] { onError(description); });
    });
    m_loginGrace.setSingleShot(true);
    connect(&m_loginGrace, &QTimer::timeout, this,
            [this] { guardedCall("cNetServerCmdChannel::LoginGrace", [this] { onLoginGraceOver(); }); });
    initialiseAudio();
}

cNetServerCmdChannel::~cNetServerCmdChannel() {
    RoutineTrace trace(std::string(kClass) + "Terminate");
    if (m_connection && m_connection->State() != frmSocket::sckClosed) {
        m_connection->close();
        dropConnectionState();
    }
    m_listen->close();
    m_refusals.clear();
    terminateAudio();
}

std::string cNetServerCmdChannel::logSectionParams(const std::string& strParam) const {
    return LogRequests::logSectionParams(strParam);
}

cNetServerCmdChannelEvents& cNetServerCmdChannel::events() {
    static cNetServerCmdChannelEvents none;
    return m_events ? *m_events : none;
}

std::string cNetServerCmdChannel::RemoteIP() const {
    return m_connection ? m_connection->RemoteHostIP() : std::string();
}

int32_t cNetServerCmdChannel::RemotePort() const {
    return m_connection ? m_connection->RemotePort() : 0;
}

std::string cNetServerCmdChannel::ConnectStatus() const {
    if (!m_listen || !m_connection) {
        return "ERROR instantiating Socket";
    }
    return frmSocket::statusText(*m_listen, *m_connection);
}

int32_t cNetServerCmdChannel::LocalPort() const {
    if (!m_connection) {
        return 0;
    }
    if (m_listen->State() == frmSocket::sckListening && m_connection->State() == frmSocket::sckClosed) {
        return m_listen->LocalPort();
    }
    return m_connection->LocalPort();
}

bool cNetServerCmdChannel::listen(int32_t iPort) {
    RoutineTrace trace(std::string(kClass) + "Listen");
    DebugLog("iPort = " + std::to_string(iPort));
    if (iPort <= 0) {
        m_listenError = "no port is set";
        trace.exit("iPort <= 0");
        return false;
    }
    if (m_connected) {
        endConnection(End::Relisten, "");
    } else if (m_connection->State() != frmSocket::sckClosed) {
        m_connection->close();
        dropConnectionState();
    }
    m_listen->close();
    if (!m_listen->listen(iPort)) {
        m_listenError = m_listen->ListenError();
        trace.exit("Opening the listen port");
        return false;
    }
    m_listenError.clear();
    m_connected = false;
    m_holds->clearStale();
    return true;
}

void cNetServerCmdChannel::dropConnectionState() {
    const uint64_t ending = m_generation++;
    m_receiveBuffer.clear();
    m_taken = 0;
    // A request of the connection that waits ends here when it only reads: nobody takes its reply. A change
    // goes on, and a login still decides whether the changes sent after it are carried out.
    if (m_waiting->of(ending) && m_waiting->afterClose() == AfterClose::Drop) {
        m_waiting->abandon();
    } else if (m_waiting->of(ending)) {
        m_waiting->clientLeft(ending, receiptsUntil(ending));
    }
    m_connected = false;
    m_loggedIn = false;
    m_loggedInOnce = false;
    m_failedLogins = 0;
    m_loginGrace.stop();
    m_graceOver = false;
    m_linesBeforeGraceOver = 0;
    // The data port serves only the client that is connected; a transfer under way goes on to its end.
    m_transfers->withdraw();
    m_holds->releaseAll();
}

void cNetServerCmdChannel::setHoldJournal(const std::string& path) {
    m_holds->setJournal(path);
}

const cHoldJournal& cNetServerCmdChannel::holdJournal() const {
    return m_holds->journal();
}

void cNetServerCmdChannel::onConnectionRequest() {
    while (QTcpSocket* request = m_listen->nextPending()) {
        RoutineTrace trace(std::string(kClass) + "clsListen_ConnectionRequest");
        DebugLog("requestID=" + std::to_string(request->socketDescriptor()));
        // A client that closed and connects again at once may come before the event loop saw its close.
        if (m_connected && m_connection->PeerClosed()) {
            DebugLog("The connected client has closed already");
            endConnection(End::Close, "");
        }
        if (m_connection->State() == frmSocket::sckClosed) {
            if (!m_connection->accept(request)) {
                continue;
            }
            ++m_generation;
            m_receiveBuffer.clear();
            m_taken = 0;
            const auto& app = App();
            const std::string greeting = "+Connected AppName=\"" + app.EXEName + "\" Version=\"" +
                                         std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                                         std::to_string(app.Revision) + "\"";
            // The greeting is the new connection's own line, never a reply of a request still running for the
            // connection before it.
            sendOwnLine(greeting, "", "");
            m_connected = true;
            m_loggedIn = false;
            m_loggedInOnce = false;
            m_failedLogins = 0;
            m_graceOver = false;
            m_linesBeforeGraceOver = 0;
            m_loginGrace.start(m_loginGraceMs);
            DebugLog("RaiseEvent Connected");
            events().Connected();
        } else {
            refuse(request);
        }
    }
}

void cNetServerCmdChannel::refuse(QTcpSocket* request) {
    size_t busy = 0;
    for (const auto& slot : m_refusals) {
        busy += slot ? 1 : 0;
    }
    if (busy >= kMaxRefusals) {
        request->abort();
        request->deleteLater();
        return;
    }
    size_t index = 1;
    while (index < m_refusals.size() && m_refusals[index]) {
        ++index;
    }
    if (index == m_refusals.size()) {
        m_refusals.emplace_back();
    }
    m_refusals[index] = std::make_unique<frmSocket>();
    frmSocket& window = *m_refusals[index];
    if (window.accept(request)) {
        tyDateTime last;
        DateTimeUtility.DateToDateTime(m_lastActive, last);
        sendLine(&window, nullptr,
                 "+ConnectRefused Another user is already connected!  They were last active at " +
                     DateTimeUtility.FormatTime(last.Seconds, 4),
                 "", false, "");
    }
    // The refused client gets its line and is closed; no loop waits here, so the connected client and the
    // running request go on undisturbed.
    window.close();
    m_refusals[index].reset();
    while (m_refusals.size() > 1 && !m_refusals.back()) {
        m_refusals.pop_back();
    }
}

bool cNetServerCmdChannel::sendLine(frmSocket* socket, const Request* request, const std::string& strMsg,
                                    const std::string& params, bool escaped, const std::string& strMsgID) {
    RoutineTrace trace(std::string(kClass) + "SendData");
    if (DebugLogEnabled()) {
        DebugLog("strMsg = " + strMsg);
        DebugLog("strParams = " + maskPasswords(escaped ? cGeneralUtility::unescapeQuoted(params) : params));
        DebugLog("strMsgID = " + strMsgID);
    }
    // A reply of a request its client sent before it closed goes nowhere: nobody reads it. It counts as
    // given, so the request ends as the client asked (a database it selected stays open for its later
    // changes).
    if (request && request->ofClosedClient()) {
        trace.exit("The client has closed");
        return true;
    }
    // A reply of a request whose client has gone since never reaches the next client.
    if (!socket || (request && request->connection() != m_generation)) {
        trace.exit("clsSocket is nothing");
        return false;
    }
    std::string line = strMsg;
    if (!strMsgID.empty()) {
        line = GeneralUtility.AddParameter(line, "messageid", strMsgID, "=", true, " ");
    }
    if (!params.empty()) {
        line.reserve(line.size() + params.size() + 10);
        line += " params=\"";
        if (escaped) {
            line += params;
        } else {
            cGeneralUtility::appendEscaped(line, params);
        }
        line += '"';
    }
    if (!socket->send(AnsiText::fromUtf8(line) + "\r\n")) {
        DebugLog(
            "Message Send Failed.  err.number = 40006; err.Description = Wrong protocol or connection state "
            "for the requested transaction or request");
        return false;
    }
    return true;
}

bool cNetServerCmdChannel::sendOwnLine(const std::string& strMsg, const std::string& strParams,
                                       const std::string& strMsgID) {
    return sendLine(m_connection.get(), nullptr, strMsg, strParams, false, strMsgID);
}

bool cNetServerCmdChannel::reply(const Request& request, const std::string& strMsg, const std::string& params,
                                 bool escaped) {
    return sendLine(m_connection.get(), &request, strMsg, params, escaped, request.msgid());
}

void cNetServerCmdChannel::onDataArrival() {
    RoutineTrace trace(std::string(kClass) + "clsSocket_DataArrival");
    if (!takeArrivedText()) {
        trace.exit("Request line too long");
        return;
    }
    if (m_requestOf) {
        trace.exit("Already in sub");
        return;
    }
    scheduleLines();
}

bool cNetServerCmdChannel::lineWaits() const {
    return m_receiveBuffer.find("\r\n", m_taken) != std::string::npos;
}

void cNetServerCmdChannel::scheduleLines() {
    if (m_linesScheduled || (m_leftLines.empty() && !m_waiting->ready() && !lineWaits())) {
        return;
    }
    m_linesScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_linesScheduled = false;
            guardedCall("cNetServerCmdChannel::HandleLine", [this] { handleOneLine(); });
        },
        Qt::QueuedConnection);
}

std::string cNetServerCmdChannel::nextWord() const {
    const size_t eol = m_receiveBuffer.find("\r\n", m_taken);
    if (eol == std::string::npos) {
        return {};
    }
    const size_t blank = m_receiveBuffer.find(' ', m_taken);
    return m_receiveBuffer.substr(m_taken, std::min(eol, blank) - m_taken);
}

namespace {

struct LineParts {
    std::string word;
    std::string msgid;
    std::string params;
};

LineParts partsOf(const std::string& line) {
    LineParts parts;
    parts.word = line.substr(0, line.find(' '));
    std::string text = line;
    std::string name = "msgid";
    parts.msgid = ExtractParameterValue(text, name, "=", true, " ");
    text = line;
    name = "params";
    parts.params = ExtractParameterValue(text, name, "=", true, " ");
    return parts;
}

} // namespace

bool cNetServerCmdChannel::takeLine(std::string& line) {
    const size_t eol = m_receiveBuffer.find("\r\n", m_taken);
    if (eol == std::string::npos) {
        return false;
    }
    line.assign(m_receiveBuffer, m_taken, eol - m_taken);
    m_taken = eol + 2;
    // The lines taken leave the buffer in one go now and then: erasing each from the front would move the
    // whole buffer once per line.
    if (m_taken == m_receiveBuffer.size()) {
        m_receiveBuffer.clear();
        m_taken = 0;
    } else if (m_taken > kMaxLineLength && m_taken * 2 > m_receiveBuffer.size()) {
        m_receiveBuffer.erase(0, m_taken);
        m_taken = 0;
    }
    return true;
}

void cNetServerCmdChannel::handleOneLine() {
    // A running request (a host's handler may let the event loop run) picks the lines up when done.
    if (m_requestOf) {
        return;
    }
    // A request whose wait is over goes on before anything that came after it.
    if (m_waiting->ready()) {
        resumeWaiting();
        return;
    }
    // What a client that has closed asked for comes before any line of a later client.
    if (!m_leftLines.empty()) {
        handleLeftLine();
        return;
    }
    if (!m_connected || m_waiting->holds(m_generation, nextWord())) {
        return;
    }
    // A client that closed before logging in asks nothing more: its close is taken before its remaining
    // lines.
    if (!m_loggedIn && m_connection->PeerClosed()) {
        onClose();
        return;
    }
    if (!lineWaits()) {
        return;
    }
    // The bytes the client sent on the data port before this line are taken first: the line never overtakes
    // them (an upload's end before the next announcement). A slice a pass: the line waits, not the loop.
    if (!m_transfers->catchUp()) {
        scheduleLines();
        return;
    }
    std::string text;
    if (!takeLine(text)) {
        return;
    }
    if (m_graceOver && m_linesBeforeGraceOver > 0) {
        --m_linesBeforeGraceOver;
    }
    // The buffer holds only the present connection's text (it is emptied whenever a connection ends).
    LineParts parts = partsOf(text);
    const AfterClose after = afterCloseOf(parts.word);
    runLine({m_generation, std::move(parts.word), UnZipString(parts.params), std::move(parts.msgid), after});
    dropWhenGraceOver();
}

void cNetServerCmdChannel::keepEditsOfClosedClient() {
    size_t kept = 0;
    size_t dropped = 0;
    std::string text;
    while (takeLine(text)) {
        const LineParts parts = partsOf(text);
        const AfterClose after = afterCloseOf(parts.word);
        if (after == AfterClose::Drop) {
            ++dropped;
            continue;
        }
        m_leftLines.push_back({m_generation, parts.word, UnZipString(parts.params), parts.msgid, after});
        ++kept;
    }
    if (kept > 0 || m_waiting->of(m_generation)) {
        m_leftClients[m_generation] = {m_loggedIn, std::chrono::steady_clock::now()};
    }
    DebugLog("The client closed with " + std::to_string(kept) + " requests to carry out; " +
                 std::to_string(dropped) + " others are dropped",
             kept + dropped > 0 ? dbmNormal : dbmVerbose);
}

void cNetServerCmdChannel::handleLeftLine() {
    // A login of that client still being checked decides whether what it sent after it is carried out; a
    // further login waits for any check under way (one at a time).
    if (m_waiting->holds(m_leftLines.front().connection, m_leftLines.front().word)) {
        return;
    }
    RequestLine left = std::move(m_leftLines.front());
    m_leftLines.pop_front();
    RoutineTrace trace(std::string(kClass) + "CarryOutClosedClientsRequest");
    DebugLog("strCmd = " + left.word);
    if (left.afterClose == AfterClose::LogOut) {
        m_leftClients[left.connection].loggedIn = false;
    } else if (left.afterClose == AfterClose::LogIn || m_leftClients[left.connection].loggedIn) {
        runLine(std::move(left));
    } else {
        trace.exit("The client is not logged in");
    }
    forgetDoneClosedClients();
    scheduleLines();
}

void cNetServerCmdChannel::resumeWaiting() {
    RequestLine line = m_waiting->resume();
    DebugLog("The waiting request " + line.word + " goes on");
    runLine(std::move(line));
    m_waiting->resumed();
    forgetDoneClosedClients();
    dropWhenGraceOver();
    scheduleLines();
}

void cNetServerCmdChannel::runLine(RequestLine line) {
    Request request(*this, std::move(line));
    m_requestOf = request.connection();
    try {
        // A request of a client that has closed is traced as its own routine.
        std::optional<RoutineTrace> arrival;
        if (!request.ofClosedClient()) {
            arrival.emplace(std::string(kClass) + "clsSocket_DataArrival");
        }
        ProcessCommand(request);
    } catch (const std::exception& e) {
        DebugLog(std::string("Request failed: ") + e.what());
    } catch (...) {
        DebugLog("Request failed");
    }
    m_requestOf.reset();
    // Lines that came while the request let the event loop run raise no arrival of their own.
    if (takeArrivedText()) {
        scheduleLines();
    }
}

void cNetServerCmdChannel::forgetDoneClosedClients() {
    std::erase_if(m_leftClients, [this](const auto& entry) {
        const uint64_t generation = entry.first;
        return !m_waiting->of(generation) &&
               std::none_of(m_leftLines.begin(), m_leftLines.end(),
                            [generation](const RequestLine& left) { return left.connection == generation; });
    });
}

void cNetServerCmdChannel::closedClientLoggedIn(uint64_t generation, bool admitted) {
    const auto entry = m_leftClients.find(generation);
    if (entry == m_leftClients.end()) {
        return;
    }
    if (admitted) {
        DebugLog("The closed client's later changes are carried out");
        entry->second.loggedIn = true;
        return;
    }
    // A login that fails logs the client out, and a client that has gone does not try again: the rest of its
    // lines go.
    DebugLog("The closed client's later changes are not carried out");
    std::erase_if(m_leftLines,
                  [generation](const RequestLine& left) { return left.connection == generation; });
    m_leftClients.erase(entry);
}

bool cNetServerCmdChannel::takeArrivedText(bool fromSystem) {
    std::string raw;
    if (fromSystem) {
        // Also what the system holds that the socket has not read yet: up to one byte past the bound, so a
        // client beyond it is still told apart.
        const size_t waiting = m_receiveBuffer.size() - m_taken;
        const size_t room = waiting < kMaxBufferedText ? kMaxBufferedText - waiting + 1 : 1;
        m_connection->readWaiting(raw, room);
    } else {
        raw = m_connection->readAll();
    }
    const std::string data = AnsiText::toUtf8(raw);
    if (data.empty()) {
        return true;
    }
    // A "password" item can be split over two arrivals: the new text is masked within its unfinished line.
    const size_t lastEnd = m_receiveBuffer.rfind("\r\n");
    const size_t lineStart = lastEnd == std::string::npos || lastEnd + 2 < m_taken ? m_taken : lastEnd + 2;
    const size_t shown = std::min(data.size(), kTracedTextLength);
    const std::string masked = maskPasswords(m_receiveBuffer.substr(lineStart) + data.substr(0, shown));
    m_receiveBuffer += data;
    DebugLog("strData = " + masked.substr(masked.size() - shown) +
             (shown < data.size() ? " ... (" + std::to_string(data.size()) + " bytes)" : std::string()));
    if (receiveBufferOverflows()) {
        DebugLog("Dropping the client: request line longer than " + std::to_string(kMaxLineLength) +
                 " bytes or more than " + std::to_string(kMaxBufferedText) + " bytes waiting");
        endConnection(End::Drop, "Request line too long");
        return false;
    }
    return true;
}

std::string cNetServerCmdChannel::tracedText(const std::string& text) {
    const std::string masked = maskPasswords(text);
    if (masked.size() <= kTracedTextLength) {
        return masked;
    }
    return masked.substr(0, kTracedTextLength) + " ... (" + std::to_string(text.size()) + " bytes)";
}

bool cNetServerCmdChannel::receiveBufferOverflows() const {
    const auto lastEnd = m_receiveBuffer.rfind("\r\n");
    const size_t lineStart = lastEnd == std::string::npos || lastEnd + 2 < m_taken ? m_taken : lastEnd + 2;
    const size_t unfinished = m_receiveBuffer.size() - lineStart;
    // Complete lines can pile up while a long request runs; they are bounded too.
    return unfinished > kMaxLineLength || m_receiveBuffer.size() - m_taken > kMaxBufferedText;
}

void cNetServerCmdChannel::onClose() {
    endConnection(End::Close, "");
}

void cNetServerCmdChannel::onError(const QString& description) {
    endConnection(End::Failure, description.toStdString());
}

void cNetServerCmdChannel::endConnection(End end, const std::string& failure) {
    if (!m_connected) {
        return;
    }
    if (end != End::Drop) {
        // Every byte the client sent before its end is read first, however the end was learned: the socket's
        // notice, a new connection that met it, a drop, a failure.
        if (!takeArrivedText(true)) {
            return;
        }
        if (end == End::Relisten && m_connection->PeerClosed()) {
            end = End::Close;
        }
        // The connection ends at once. What a logged-in client asked to change is still carried out, in its
        // order, one request per pass of the event loop; what only reads is dropped, since nobody reads the
        // reply. So is what a client that logged in before sent behind a login, when that login lets it in,
        // whether the login is being checked or still waits (a new start may have logged the client out). A
        // client that never logged in gets nothing more done for it.
        if (m_loggedIn || m_loggedInOnce) {
            keepEditsOfClosedClient();
        }
    }
    CloseSocket(end != End::Close);
    if (end == End::Failure || end == End::Drop) {
        events().ConnectionFail(failure);
    }
    scheduleLines();
}

void cNetServerCmdChannel::onLoginGraceOver() {
    if (!m_connected || m_loggedIn) {
        return;
    }
    // Lines the client sent in time are handled first, however long the server held them unread (behind the
    // work of a client before, or a check): the time counts against the client, never the server's own work.
    // Only those: what comes after the time cannot keep the slot.
    if (!takeArrivedText(true)) {
        return;
    }
    scheduleLines();
    m_graceOver = true;
    m_linesBeforeGraceOver = 0;
    for (size_t at = m_receiveBuffer.find("\r\n", m_taken); at != std::string::npos;
         at = m_receiveBuffer.find("\r\n", at + 2)) {
        ++m_linesBeforeGraceOver;
    }
    dropWhenGraceOver();
}

void cNetServerCmdChannel::dropWhenGraceOver() {
    const bool worked = m_requestOf == m_generation || m_waiting->of(m_generation);
    if (!m_graceOver || !m_connected || m_loggedIn || m_linesBeforeGraceOver > 0 || worked) {
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", m_loginGraceMs / 1000.0);
    const std::string reason = std::string("Not logged in within ") + seconds + " seconds";
    DebugLog("Dropping the client: " + reason, dbmNormal);
    endConnection(End::Drop, reason);
}

void cNetServerCmdChannel::CloseSocket(bool bError) {
    RoutineTrace trace(std::string(kClass) + "CloseSocket");
    DebugLog(std::string("bError = ") + (bError ? "True" : "False"));
    m_connection->close();
    if (!bError) {
        events().ConnectionClose();
    }
    dropConnectionState();
}

void cNetServerCmdChannel::ProcessCommand(Request& request) {
    RoutineTrace trace(std::string(kClass) + "ProcessCommand");
    const std::string& strCmd = request.line().word;
    // A closed client's request was traced by its word already, when it was taken up.
    const bool connected = !request.ofClosedClient();
    if (connected) {
        DebugLog("strCmd = " + strCmd);
    }
    DebugLog("strParam = " + tracedText(request.params()));
    DebugLog("strMsgID = " + request.msgid());
    // Only a logged-in client is active: lines before a login cannot keep the slot or show in the refusal.
    if (connected && m_loggedIn) {
        m_lastActive = DateTimeUtility.Now();
    }
    if (!objectsSet(true, &trace)) {
        return;
    }
    // A closed client's request was let in when it was taken up.
    if (connected && !m_loggedIn && strCmd != "HUBC_CONNECT" && strCmd != "HUBC_LOGIN") {
        return;
    }
    dispatch(request);
}

bool cNetServerCmdChannel::objectsSet(bool everything, RoutineTrace* trace) const {
    const char* missing = nullptr;
    if (!Settings) {
        missing = "clsSettings";
    } else if (!PlayoutSys) {
        missing = "clsPlayoutSys";
    } else if (everything && !Tavona) {
        missing = "clsTavona";
    } else if (everything && !ContactsDirectory) {
        missing = "clsDirctory";
    }
    if (missing && trace) {
        trace->exit(std::string(missing) + " is nothing");
    }
    return !missing;
}

void cNetServerCmdChannel::dispatch(Request& request) {
    for (const auto& row : requests()) {
        if (request.line().word == row.word) {
            row.handler(request);
            return;
        }
    }
}

AfterClose cNetServerCmdChannel::afterCloseOf(const std::string& word) {
    for (const auto& row : requests()) {
        if (word == row.word) {
            return row.afterClose;
        }
    }
    return AfterClose::Drop;
}

namespace {

// A handler on the station database runs only while one is open: without one its request is not answered.
template <void (*Handler)(Request&, StationDatabase&)> void onStation(Request& request) {
    if (gStationDatabase) {
        Handler(request, *gStationDatabase);
    }
}

} // namespace

std::span<const cNetServerCmdChannel::Row> cNetServerCmdChannel::requests() {
    // Tested in this order; the first equal word is handled. The last column: what becomes of the request
    // when its client closes before it is handled.
    static const Row table[] = {
        {"HUBC_CONNECT", &GeneralRequests::onConnect, AfterClose::LogOut},
        {"HUBC_LOGIN", &GeneralRequests::onLogin, AfterClose::LogIn},
        {"HUBC_GETDBLIST", &GeneralRequests::onGetDbList, AfterClose::Drop},
        {"HUBC_SELECTDB", &GeneralRequests::onSelectDb, AfterClose::CarryOut},
        {"HUBC_GETAUDIO", &AudioRequests::onGetAudio, AfterClose::Drop},
        {"HUBC_DELETEHDITEM", &AudioRequests::onDeleteHDItem, AfterClose::CarryOut},
        {"HUBC_NEWAUDIO", &AudioRequests::onNewAudio, AfterClose::CarryOut},
        {"HUBC_GETLOGSECTION", &LogRequests::onGetLogSection, AfterClose::Drop},
        {"HUBC_SENDLOGENTRY", &onStation<&LogRequests::onSendLogEntry>, AfterClose::CarryOut},
        {"HUBC_LOCKITEM", &GeneralRequests::onLockItem, AfterClose::Drop},
        {"HUBC_GETCURRENTHOUR", &GeneralRequests::onGetCurrentHour, AfterClose::Drop},
        {"HUBC_ISLOGEMPTY", &GeneralRequests::onIsLogEmpty, AfterClose::Drop},
        {"HUBC_DELETERESTOREITEM", &onStation<&LogRequests::onDeleteRestoreItem>, AfterClose::CarryOut},
        {"HUBC_ISHDREFVALID", &AudioRequests::onIsHDRefValid, AfterClose::Drop},
        {"HUBC_MOVELOGITEM", &onStation<&LogRequests::onMoveLogItem>, AfterClose::CarryOut},
        {"HUBC_GETHDMODIFIED", &AudioRequests::onGetHDModified, AfterClose::Drop},
        {"HUBC_GETHDREFERENCE", &AudioRequests::onGetHDReference, AfterClose::Drop},
        {"HUBC_CONVERTITEMTOVOICELINK", &onStation<&LogRequests::onConvertItemToVoiceLink>,
         AfterClose::CarryOut},
        {"HUBC_DELETERESTOREHOUR", &onStation<&LogRequests::onDeleteRestoreHour>, AfterClose::CarryOut},
        {"HUBC_CHANGEHOURMODE", &onStation<&LogRequests::onChangeHourMode>, AfterClose::CarryOut},
        {"HUBC_CLEARCACHE", &GeneralRequests::onClearCache, AfterClose::CarryOut},
        {"HUBC_CANCELCOMPRESS", &AudioRequests::onCancelCompress, AfterClose::CarryOut},
        {"HUBC_ADDHDITEM", &onStation<&LogRequests::onAddHDItem>, AfterClose::CarryOut},
        {"HUBC_ADDHDORDBITEM", &onStation<&LogRequests::onAddHDOrDBItem>, AfterClose::CarryOut},
        {"HUBC_GETHDITEMNOTES", &AudioRequests::onGetHDItemNotes, AfterClose::Drop},
    };
    return table;
}

void cNetServerCmdChannel::logOut() {
    if (std::exchange(m_loggedIn, false)) {
        m_graceOver = false;
        m_loginGrace.start(m_loginGraceMs);
    }
}

void cNetServerCmdChannel::decideLogin(const Request& request, const std::string& username, int32_t reason) {
    // A login a client sent before it closed decides only whether its later changes are carried out.
    if (request.connection() != m_generation) {
        closedClientLoggedIn(request.connection(), reason == 0);
        return;
    }
    events().UserLoginAttempt(username, reason);
    // The host may have let the event loop run: a client that has gone meanwhile decides nothing for the
    // next one, only whether its own later changes are carried out.
    if (request.connection() != m_generation) {
        closedClientLoggedIn(request.connection(), reason == 0);
        return;
    }
    if (reason != 0) {
        logOut();
        reply(request, "HUBS_LOGINFAIL",
              GeneralUtility.AddParameter("", "reason", std::to_string(reason), "=", false, " "), false);
        if (++m_failedLogins >= kMaxFailedLogins && m_connected) {
            const std::string why = std::to_string(m_failedLogins) + " failed logins";
            DebugLog("Dropping the client: " + why, dbmNormal);
            endConnection(End::Drop, why);
        }
        return;
    }
    m_loggedIn = true;
    m_loggedInOnce = true;
    m_loginGrace.stop();
    m_graceOver = false;
    m_lastActive = DateTimeUtility.Now();
    std::string prx;
    {
        std::ifstream in(App().Path + "/hub.prx", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Single-byte text: each byte is one Windows-1252 character.
        prx = in ? AnsiText::toUtf8(text.str()) : std::string();
    }
    const auto current = ContactsDirectory->CurrentContact();
    std::string list = addQuoted("", "vcard", current ? current->VCard() : "");
    list = addQuoted(list, "guid", current ? current->Guid() : "");
    list = addQuoted(list, "loginname", current ? current->LoginName() : "");
    list = addQuoted(list, "linkformat", Settings->LinkFormat() ? Settings->LinkFormat()->Serialise() : "");
    list = addQuoted(list, "prxfiledata", prx);
    reply(request, "HUBS_LOGGEDIN", list, false);
}
