#pragma once

#include "tests/support/Patience.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A scripted client of the command protocol for tests. It speaks Windows-1252 on the wire and UTF-8 to the
// test, and while it waits it lets the Qt event loop of the test's thread run, so a server living on that
// loop answers.
class ProtocolClient {
public:
    ProtocolClient() = default;
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    bool connect(uint16_t port, int timeoutMs = kPatienceMs);
    void close();
    // Ends the sending side only, as a client that has said all it has to say does: the server sees the end
    // after every byte sent. (A close with replies left unread resets the connection, and the network then
    // drops what the server had not read yet.)
    void closeSending();
    // Ends the connection with a reset, as a client that aborts does.
    void reset();
    bool isOpen() const { return m_fd >= 0; }

    // Sends raw bytes as they are.
    bool sendRaw(const std::string& bytes);
    // Sends as much of the bytes as the network takes now, without waiting; the number sent.
    size_t sendSome(const std::string& bytes);
    // Lets the network hold this many bytes of ours before a send waits, so that a large send goes out
    // without the server's event loop running meanwhile.
    void setSendBuffer(int bytes);
    // Sends "<word> msgid="<id>" params="<params>"" and CR LF, quoting as the protocol does; an empty msgid
    // or params leaves that item out.
    bool send(const std::string& word, const std::string& params = "", const std::string& msgid = "");
    // The bytes of that request line, as send() writes them (to hand them over with sendSome()).
    static std::string lineOf(const std::string& word, const std::string& params = "",
                              const std::string& msgid = "");

    // The next line without its CR LF, converted to UTF-8; nothing when none arrives in time.
    std::optional<std::string> readLine(int timeoutMs = kPatienceMs);
    // True when the server closed the connection within the time (after any lines still unread).
    bool waitClosed(int timeoutMs = kPatienceMs);

    struct Reply {
        std::string word;
        std::string messageId;
        std::string params;
        // The value of an item of params, decoded.
        std::string value(const std::string& name) const;
    };
    // A reply that may not have come. When it did not, -> reads an empty reply, so the checks on it fail and
    // the rest of the test runs, where an empty std::optional would end the program.
    class MaybeReply : public std::optional<Reply> {
    public:
        using std::optional<Reply>::optional;
        MaybeReply(std::optional<Reply> reply) : std::optional<Reply>(std::move(reply)) {}
        const Reply* operator->() const { return has_value() ? &**this : &none(); }

    private:
        static const Reply& none() {
            static const Reply empty;
            return empty;
        }
    };
    static Reply parse(const std::string& line);
    // Reads lines until one whose word is not "HUBS_KEEPALIVE"; keep-alive lines are collected.
    MaybeReply readReply(int timeoutMs = kPatienceMs, std::vector<Reply>* keepAlives = nullptr);

    // Waits until the server handled every request sent before, for those without a reply: one connection's
    // requests are answered in order, so the reply of a later one comes after them. True when that reply is
    // the next one (no other came first); needs a logged-in connection.
    bool handled(int timeoutMs = kPatienceMs);

    // A parameter list of quoted items, as requests carry them.
    static std::string quotedParams(std::initializer_list<std::pair<const char*, std::string>> items);
    // The decoded value of an item of a parameter list.
    static std::string valueIn(const std::string& list, const std::string& name);

    // Pumps the Qt event loop of this thread for a while.
    static void pump(int ms);
    // Pumps it until done() holds or timeoutMs passed; whether done() held.
    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs);

private:
    bool fill(int timeoutMs);

    int m_fd = -1;
    std::string m_buffer;
    bool m_eof = false;
};
