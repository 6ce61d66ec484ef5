/*
 * These tests drive the log requests of the channel protocol through a connected client and check
 * three things for each request: the reply, the event the channel raises and what the station
 * database then holds. The fixture logs in, selects the station and installs an event recorder;
 * each test sends a request through ask(), which returns the reply and leaves the order of reply
 * and event behind. The recorder and ask() share the client's socket, so whichever reads the reply
 * first notes it in the shared order list. Tests change and read the database through the same
 * global object the server side uses, except one that writes from a second SQLite connection. The
 * last test skips the station selection and sends the requests with no database open.
 */
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/playout/PlayoutText.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/LogItemDescription.h"
#include "server/protocol/cHoldJournal.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/Patience.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sqlite3.h>

namespace {

using ItemPtr = std::shared_ptr<LogItem>;

std::string ref(Date d) {
    return GeneralUtility.DateToText(d);
}

// The date starts at 0 and a missing reference is read as empty text, so callers can compare the
// result with real references, which are not 0 in these tests.
Date refOf(const std::string& serialised) {
    Date d = 0;
    cGeneralUtility::tryTextToDate(PlayoutText::value(serialised, "reference").value_or(""), d);
    return d;
}

// Records where each LogOperation falls against the request's reply: the reply counts as before the event
// when the client can read it while the event is raised.
struct OrderedEvents : RecordedChannelEvents {
    // Null switches the look at the socket off; events are still recorded then.
    ProtocolClient* client = nullptr;
    // Holds "reply" and "event" in the order they were noticed since ask() last cleared it.
    std::vector<std::string> order;
    // Set when the recorder has already taken the reply off the socket. ask() must hand this one
    // back, because a second read would not find it.
    ProtocolClient::MaybeReply early;
    // The base class stores the event text first, so it is in seen whatever the look at the socket
    // finds. "event" is added only after the look, which is what makes a reply sent earlier come
    // out as "reply", "event".
    void LogOperation(int32_t eAction, bool bSuccess, const std::string& strDescription) override {
        RecordedChannelEvents::LogOperation(eAction, bSuccess, strDescription);
        // Once a reply has been taken for this request there is nothing more to look for, so later
        // events of the same request skip the wait.
        if (client && !early) {
            // A reply sent before the event is in the socket already: a short look finds it, and a longer
            // one would only wait out the replies that come after.
            if (const auto line = client->readLine(100)) {
                early = ProtocolClient::parse(*line);
                order.push_back("reply");
            }
        }
        order.push_back("event");
    }
};

// Gives each test a client that is logged in with a station selected, and a recorder that sees
// only what happens after that.
class LogRequests : public ::testing::Test {
protected:
    ChannelFixture f;
    ProtocolClient client;
    OrderedEvents events;

    void SetUp() override {
        // The recorder goes in before the login, but it gets the client only afterwards. Otherwise
        // its look at the socket could take the replies the login itself waits for.
        f.channel->setEvents(&events);
        ASSERT_TRUE(f.connectLoginSelect(client));
        events.client = &client;
        // Events of the login and selection are dropped, so lastEvent() and the size of seen speak
        // of the test's own requests.
        events.seen.clear();
    }
    // The channel outlives this recorder and the client; its last releases go to the fixture's recorder.
    void TearDown() override {
        // The recorder lets go of the client first, so an event raised during the rest of the
        // teardown makes no read on it.
        events.client = nullptr;
        f.channel->setEvents(&f.events);
    }

    // The reply of one request; nothing when none comes.
    ProtocolClient::MaybeReply ask(const std::string& word, const std::string& params,
                                   int timeoutMs = kPatienceMs) {
        // Both are cleared before sending, so a reply or event of an earlier request cannot be
        // counted for this one.
        events.order.clear();
        events.early.reset();
        client.send(word, params, "7");
        // The reply is taken by the event recorder when it comes first, so it is read in short slices.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        ProtocolClient::MaybeReply reply;
        // The loop ends on either way the reply can arrive. A read slice of 50 ms bounds how long
        // it goes on waiting after the recorder has taken the reply.
        while (!reply && !events.early && std::chrono::steady_clock::now() < end) {
            reply = client.readReply(50);
        }
        // The recorder has already put "reply" into the order list, so it is not added again here.
        if (events.early) {
            return events.early;
        }
        // The reply was read here, not during an event, so it is noted after the events seen so
        // far: "event", "reply" when one was raised, or "reply" alone when none was.
        if (reply) {
            events.order.push_back("reply");
        }
        return reply;
    }
    // Takes or releases a hold, which has no reply, and returns once the server handled it.
    void hold(Date reference, bool on) {
        // With no client set, an event raised by the hold leaves the socket alone, so nothing is
        // read from it before handled() runs. The event is still added to seen, which matters to
        // tests that count back from the end.
        events.client = nullptr;
        client.send("HUBC_LOCKITEM",
                    ProtocolClient::quotedParams({{"reference", ref(reference)}, {"lock", on ? "1" : "0"}}));
        EXPECT_TRUE(client.handled());
        events.client = &client;
    }
    // Empty when nothing was recorded, so a comparison fails with a readable message instead of
    // reading past an empty list.
    std::string lastEvent() const { return events.seen.empty() ? "" : events.seen.back(); }

    // Walks the database from the first item, asking each time for the one after the last
    // reference found, so the list is in log order and reflects the log at the moment of the call.
    std::vector<ItemPtr> log() const {
        std::vector<ItemPtr> items;
        for (auto x = gStationDatabase->FirstItem(0, true); x;
             x = gStationDatabase->NextItem(x->Reference, true)) {
            items.push_back(x);
        }
        return items;
    }
    // Keeps log order, so an index means the same item in each test as long as the log is
    // unchanged. The index is not checked: a test that takes [4] needs at least five items of that
    // type.
    std::vector<ItemPtr> ofType(int32_t type) const {
        std::vector<ItemPtr> items;
        for (const auto& x : log()) {
            if (x->ItemType == type) {
                items.push_back(x);
            }
        }
        return items;
    }
    // Null when no item has exactly this reference; the deletion and move tests rely on that.
    ItemPtr item(Date d) const { return gStationDatabase->GetItem(d, false); }
    // References of item1..itemN of a section, and the count it gives.
    static std::vector<Date> sectionRefs(const ProtocolClient::Reply& reply) {
        std::vector<Date> refs;
        // The count drives the loop, so a count of 3 reads item1, item2 and item3. A count that is
        // no number throws and fails the test.
        const int count = std::stoi(reply.value("count"));
        for (int i = 1; i <= count; ++i) {
            const std::string text = reply.value("item" + std::to_string(i));
            // An entry sent without an item becomes 0, which is how the expected lists write it.
            refs.push_back(text.empty() ? 0 : refOf(text));
        }
        return refs;
    }
    // The count is passed as text so that tests can send it in whatever form they like.
    ProtocolClient::MaybeReply section(const std::string& op, Date start, const std::string& numItems = "1") {
        return ask("HUBC_GETLOGSECTION", ProtocolClient::quotedParams(
                                             {{"numitems", numItems}, {"startref", ref(start)}, {"op", op}}));
    }
};

// Each operation looks for one item relative to the start reference. The answer still has one
// entry when nothing is found; that entry is just empty.
TEST_F(LogRequests, SectionOfOneItemByOperation) {
    const auto items = log();
    ASSERT_GE(items.size(), 30u);
    const Date first = items.front()->Reference;
    const Date last = items.back()->Reference;
    const Date mid = items[10]->Reference;
    // Halfway between two neighbours, so it is a valid reference that no item has. "first" from
    // here must find items[11], the next one along, while "item" must find nothing.
    const Date between = (items[10]->Reference + items[11]->Reference) / 2;
    const Date hour = gStationDatabase->HourStart(mid);
    // The rows cover both ends of the log: "next" from the last item, "prev" from the first,
    // "last" from beyond the end and "hourstart" from before the first item all give an empty
    // entry. "FIRST" and "HourStart" show that the case of the operation does not matter.
    struct Case {
        std::string op;
        Date start;
        Date expected; // 0: an entry without an item
    } cases[] = {
        {"first", between, items[11]->Reference},
        {"FIRST", first - 1, first},
        {"last", mid, last},
        {"last", last + 1, 0},
        {"next", mid, items[11]->Reference},
        {"next", last, 0},
        {"prev", mid, items[9]->Reference},
        {"prev", first, 0},
        {"item", mid, mid},
        {"item", between, 0},
        {"hourstart", mid, hour},
        {"HourStart", first - 1, 0},
    };
    for (const auto& c : cases) {
        const auto reply = section(c.op, c.start);
        ASSERT_TRUE(reply) << c.op;
        EXPECT_EQ(reply->word, "HUBS_NEWLOGSECTION");
        EXPECT_EQ(reply->value("count"), "1") << c.op;
        EXPECT_EQ(sectionRefs(*reply), std::vector<Date>{c.expected}) << c.op << " " << ref(c.start);
        // The hour marker belongs to pages; a request with one of these operations leaves the
        // value empty.
        EXPECT_EQ(reply->value("hourstartitem"), "") << c.op;
    }
    // The items travel in full.
    const auto reply = section("item", mid);
    EXPECT_EQ(reply->value("item1"), items[10]->Serialise(true));
}

// A client opens its log view at the hour the server gave it, in the server's own words.
TEST_F(LogRequests, TheCurrentHourTextReadsAsAReference) {
    const auto hour = ask("HUBC_GETCURRENTHOUR", "");
    ASSERT_TRUE(hour);
    const std::string slashed = hour->value("time");
    // The fifth and eighth characters must be the slashes of a date written like 2024/05/06. This
    // is checked before they are replaced below, so a change of format fails here and not further
    // down.
    ASSERT_EQ(slashed.substr(4, 1) + slashed.substr(7, 1), "//") << slashed;
    std::string dashed = slashed;
    dashed[4] = dashed[7] = '-';
    std::vector<std::string> replies;
    // The same moment is asked for in both spellings. Only the separators differ, so the two
    // answers have to match in full.
    for (const auto& text : {slashed, dashed}) {
        const auto reply = ask("HUBC_GETLOGSECTION",
                               ProtocolClient::quotedParams({{"numitems", "5"}, {"startref", text}, {"op", ""}}));
        ASSERT_TRUE(reply) << text;
        EXPECT_EQ(reply->value("count"), "5") << text;
        EXPECT_NE(reply->value("hourstartitem"), "") << text;
        replies.push_back(reply->params);
    }
    // Whole parameter strings are compared, which covers the items and the hour marker as well as
    // the count.
    EXPECT_EQ(replies[0], replies[1]);
    const auto marker = ask("HUBC_GETLOGSECTION", ProtocolClient::quotedParams(
                                                      {{"numitems", "1"}, {"startref", slashed}, {"op", "hourstart"}}));
    ASSERT_TRUE(marker);
    // The slashed text sent as the start must lead to the marker whose reference is the dashed
    // text read as a date.
    EXPECT_EQ(sectionRefs(*marker), std::vector<Date>{GeneralUtility.TextToDate(dashed)});
}

// An empty operation asks for a page, and so does the word "page". A page begins with the item
// before the start, and the count includes that extra item.
TEST_F(LogRequests, PagesStartOneItemEarlyAndStopAtTheEnd) {
    const auto items = log();
    const size_t n = items.size();
    const Date mid = items[10]->Reference;
    // The marker is fetched directly to compare with the one sent along with the page; the
    // assertion keeps a null from being dereferenced below.
    const auto hourItem = gStationDatabase->HourItem(mid);
    ASSERT_TRUE(hourItem);

    auto reply = section("", mid, "5");
    ASSERT_TRUE(reply);
    // Five items from a start at items[10] are items[9] to items[13]: one before the start, the
    // start itself and three after it.
    std::vector<Date> expected;
    for (size_t i = 9; i < 14; ++i) {
        expected.push_back(items[i]->Reference);
    }
    EXPECT_EQ(reply->value("count"), "5");
    EXPECT_EQ(sectionRefs(*reply), expected);
    EXPECT_EQ(reply->value("hourstartitem"), hourItem->Serialise(false));

    // Before the log there is no item before the first, and no hour.
    reply = section("page", items.front()->Reference - 1, "2");
    // With nothing in front of the first item the page starts at that item, so two asked for are
    // items[0] and items[1].
    EXPECT_EQ(sectionRefs(*reply), (std::vector<Date>{items[0]->Reference, items[1]->Reference}));
    EXPECT_EQ(reply->value("hourstartitem"), "");

    // Three items left of ten asked for.
    reply = section("", items[n - 2]->Reference, "10");
    // The start is the last item but one, so the page holds the item before it, the start and the
    // final item. The count tells how many were sent, not how many were asked for.
    EXPECT_EQ(reply->value("count"), "3");
    EXPECT_EQ(sectionRefs(*reply),
              (std::vector<Date>{items[n - 3]->Reference, items[n - 2]->Reference, items[n - 1]->Reference}));

    // Past the end: an empty section without an hour.
    reply = section("", items.back()->Reference + 0.001, "10");
    // The step back by one item does not apply here: with nothing at or after the start, the last
    // item is not sent either.
    EXPECT_EQ(reply->value("count"), "0");
    EXPECT_EQ(reply->value("hourstartitem"), "");
}

// The item count comes as free text. These rows pin down how text that is empty, fractional,
// negative, too large or not a number is read.
TEST_F(LogRequests, OddItemCounts) {
    const auto items = log();
    const Date start = items[5]->Reference;
    // Empty text means one item, and so does a pair of quotes. Halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4. A leading number is used and the rest ignored, so "2abc" gives
    // 2, while "abc" gives 0. Negative counts give an empty page. The page starts at items[4], one
    // before the start, so the whole rest of the log is its size less 4.
    struct Case {
        std::string numItems;
        std::string count;
    } cases[] = {
        {"", "1"},
        {"\"\"", "1"},
        {"0", "0"},
        {"-3", "0"},
        {"2.5", "2"},
        {"3.5", "4"},
        {" 2", "2"},
        {"2abc", "2"},
        {"abc", "0"},
        {"1e1", "10"},
        {"-1e300", "0"},
        // More than the section list holds is the whole rest of this small log.
        {"99999999999999999999", std::to_string(items.size() - 4)},
        {"1e999", std::to_string(items.size() - 4)},
    };
    for (const auto& c : cases) {
        // The two double quotes travel escaped inside the quoted value.
        const auto reply = ask(
            "HUBC_GETLOGSECTION",
            ProtocolClient::quotedParams({{"numitems", c.numItems}, {"startref", ref(start)}, {"op", ""}}));
        ASSERT_TRUE(reply) << c.numItems;
        EXPECT_EQ(reply->value("count"), c.count) << "numitems " << c.numItems;
    }
    // A plain empty value asks for one item as well.
    const auto reply =
        ask("HUBC_GETLOGSECTION",
            "numitems= startref=\"" + cGeneralUtility::escapeQuoted(ref(start)) + "\" op=\"item\"");
    EXPECT_EQ(reply->value("count"), "1");
}

// A writer on its own connection keeps changing one item's title while pages are read: every write gets
// through well within its busy wait (a page holds the file only for its own read), and every page shows one
// whole title, escaped and unescaped intact.
TEST_F(LogRequests, PagesReadWhileAnotherConnectionWrites) {
    const auto items = log();
    ASSERT_GE(items.size(), 30u);
    // The item has to lie within the first 40 of the log, since that is the page read below;
    // otherwise seen stays false and the test fails.
    const Date target = ofType(litAudio)[2]->Reference;
    const std::string original = item(target)->Title(1);
    // The titles hold characters that matter to the text format: quotes, an equals sign, percent
    // signs, a line break and blanks at both ends. A title cut short or escaped wrongly would
    // match none of them.
    const std::vector<std::string> titles = {"plain", "a \"quoted\" = 100% title", "line\r\nbreak %25 %",
                                             "  blanks  "};
    // The three values are shared between the writer thread and the test thread, hence atomic.
    // They are declared before the thread so that they outlive it.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::atomic<int> busy = 0;
    // Joined on every path, so a failed assertion below reports instead of ending the program.
    std::jthread writer([&] {
        sqlite3* db = nullptr;
        // SQLite can hand back a connection even when opening fails, so it is closed on this path
        // too. The -1 makes the check for zero at the end fail, so a writer that never started is
        // not mistaken for one that met no trouble.
        if (sqlite3_open_v2(f.station.station().databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            busy = -1;
            sqlite3_close(db);
            return;
        }
        // A write that finds the file locked waits up to this long before it gives up, so a failed
        // step means that a reader held the file for longer than that.
        sqlite3_busy_timeout(db, kPatienceMs);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE LogItems SET Title = ?1 WHERE Reference = ?2", -1, &update, nullptr);
        // The limit ends the thread even if stop is never set; with the pause of 1 ms, 400 rounds
        // take at least 400 ms.
        for (int i = 0; !stop && i < 400; ++i) {
            const std::string& title = titles[static_cast<size_t>(i) % titles.size()];
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on
            // how long the string lives.
            sqlite3_bind_text(update, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(update, 2, target);
            // An UPDATE is complete only at SQLITE_DONE. Any other result is counted as a failure,
            // not just a locked file.
            if (sqlite3_step(update) == SQLITE_DONE) {
                ++written;
            } else {
                ++busy;
            }
            // A statement must be reset before new values can be bound; without this the next
            // round's binds would be refused.
            sqlite3_reset(update);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_finalize(update);
        sqlite3_close(db);
    });
    // Declared after the thread, so it is destroyed before it. On an early return stop is set
    // first and the join in the thread's destructor then ends soon. The stop request of
    // std::jthread itself would do nothing, because the lambda takes no stop token.
    struct StopWriter {
        std::atomic<bool>& stop;
        ~StopWriter() { stop = true; }
    } stopWriter{stop};
    int pages = 0;
    for (; pages < 60; ++pages) {
        // Starts at the first item and asks for 40, so the page is the first 40 items and the log
        // must hold at least that many.
        const auto reply = section("", items.front()->Reference, "40");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->value("count"), "40");
        bool seen = false;
        for (int i = 1; i <= 40; ++i) {
            const std::string text = reply->value("item" + std::to_string(i));
            if (refOf(text) == target) {
                seen = true;
                const std::string title = PlayoutText::value(text, "title").value_or("?");
                // The original title is allowed because a page may be read before the first write.
                // A missing title reads as "?", which is none of the titles written.
                EXPECT_TRUE(title == original ||
                            std::find(titles.begin(), titles.end(), title) != titles.end())
                    << title;
            }
        }
        EXPECT_TRUE(seen);
    }
    // The writer is stopped and joined before the counters are read, so they are final. It also
    // means that the save below meets no competing writer.
    stop = true;
    writer.join();
    EXPECT_EQ(busy, 0);
    // Without this check the test would pass even if the writer had changed nothing.
    EXPECT_GT(written, 0);
    // The server's own connection still writes after all those reads: no read was left open.
    auto song = item(target);
    song->Title(1, "after");
    EXPECT_TRUE(gStationDatabase->SaveItem(target, song));
    EXPECT_EQ(item(target)->Title(1), "after");
}

TEST_F(LogRequests, SentItemIsStoredAndNotified) {
    // Read before the hold is taken, so this copy does not carry the mark the hold sets in the
    // database.
    const auto song = ofType(litAudio)[1];
    ASSERT_TRUE(song);
    // A hold taken after the client read the item survives its edit.
    hold(song->Reference, true);
    // A copy, so that the item as first read stays unchanged.
    auto edited = *song;
    edited.Title(1, "New \"Title\" = 100%");
    auto reply =
        ask("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", edited.Serialise(true)}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGENTRYOK");
    EXPECT_EQ(reply->params, "");
    // For this request the event is raised before the reply goes out; deletions and moves do it
    // the other way round.
    EXPECT_EQ(events.order, (std::vector<std::string>{"event", "reply"}));
    const auto stored = item(song->Reference);
    EXPECT_EQ(stored->Title(1), "New \"Title\" = 100%");
    EXPECT_NE(stored->Flags & lifHeld, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix. The rest of the text, the item's description, is checked only for the title.
    EXPECT_EQ(lastEvent().rfind("LogOperation 8 1 Updated Log Item ", 0), 0u) << lastEvent();
    EXPECT_NE(lastEvent().find("\"New \"Title\" = 100%\""), std::string::npos) << lastEvent();

    // The change is told to the station: the hour and the item's log time.
    PlayoutDatabase db(f.station.station().databasePath, false);
    auto row = db.prepare("SELECT HourStart, LogDay, LogSeconds, Flag1, Flag2 FROM LogChanges");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.real(0), gStationDatabase->HourStart(song->Reference));
    EXPECT_EQ(row.integer(1), gStationDatabase->LogDay(song->Reference));
    // Compared in single precision, so a difference beyond that does not count as a failure.
    EXPECT_FLOAT_EQ(static_cast<float>(row.real(2)), static_cast<float>(stored->StartSeconds));
    EXPECT_EQ(row.integer(3), 1);
    EXPECT_EQ(row.integer(4), 1);
    // One edit leaves exactly one row; a second would mean that the change was told twice.
    EXPECT_FALSE(row.step());
}

TEST_F(LogRequests, SentItemRefusals) {
    const auto songs = ofType(litAudio);
    auto locked = item(songs[2]->Reference);
    locked->Flags |= lifZoltLocked;
    // The lock is saved straight to the database, so the server meets it as part of the stored
    // item.
    gStationDatabase->SaveItem(locked->Reference, locked);
    auto edited = *locked;
    edited.Title(1, "Changed");
    // The sent copy claims to be unlocked. The refusal must come from the stored flags, or a
    // client could lift the lock by leaving the flag out.
    edited.Flags = 0;

    auto reply =
        ask("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", edited.Serialise(true)}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGENTRYBAD");
    EXPECT_EQ(item(locked->Reference)->Title(1), locked->Title(1));
    EXPECT_EQ(lastEvent().rfind("LogOperation 8 0 Failed to update Log Item ", 0), 0u);
    EXPECT_NE(lastEvent().find(" because it is currently locked by Zolt."), std::string::npos) << lastEvent();
    EXPECT_EQ(events.order, (std::vector<std::string>{"event", "reply"}));

    // One entry has no reference, one has a reference that is not a date and one has a length that
    // is not a number. All three get the same event text, which names no item.
    for (const std::string& bad : {std::string("type=1"), std::string("reference=\"tomorrow\" type=1"),
                                   "reference=\"" + cGeneralUtility::escapeQuoted(ref(songs[3]->Reference)) +
                                       "\" type=1 length=long"}) {
        reply = ask("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", bad}}));
        ASSERT_TRUE(reply) << bad;
        EXPECT_EQ(reply->word, "HUBS_LOGENTRYBAD") << bad;
        EXPECT_EQ(
            lastEvent(),
            "LogOperation 8 0 Failed to insert new Log Item because the serialisation string was malformed");
    }

    // The log refuses a plain item on an hour marker's place.
    auto onMarker = *songs[3];
    // The copied song takes the exact reference of its hour's marker, so saving it would replace
    // the marker.
    onMarker.Reference = gStationDatabase->HourStart(songs[3]->Reference);
    reply = ask("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", onMarker.Serialise(true)}}));
    EXPECT_EQ(reply->word, "HUBS_LOGENTRYBAD");
    EXPECT_EQ(lastEvent().rfind("LogOperation 8 0 Failed to update Log Item ", 0), 0u) << lastEvent();
    // The marker has to be there still: a refused item must not have overwritten it.
    EXPECT_EQ(item(onMarker.Reference)->ItemType, litHourMarker);

    const size_t seen = events.seen.size();
    // Short on purpose: no reply comes.
    EXPECT_FALSE(ask("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", "   "}}), 300));
    // A blank entry is dropped in silence, so the number of events must not change either.
    EXPECT_EQ(events.seen.size(), seen);
}

// A request that is not permanent switches the state: the first one marks the item as deleted and
// the same request again restores it. The permanent one then removes it from the log.
TEST_F(LogRequests, ItemsAreSoftDeletedRestoredAndDeleted) {
    const auto song = ofType(litAudio)[0];
    const Date d = song->Reference;
    const auto params = [&](const std::string& permanent) {
        return ProtocolClient::quotedParams(
            {{"reference", ref(d)}, {"deletepermanent", permanent}, {"deletevoice", "0"}});
    };
    auto reply = ask("HUBC_DELETERESTOREITEM", params("0"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_ITEMDELETED");
    EXPECT_EQ(reply->params, "");
    EXPECT_EQ(events.order, (std::vector<std::string>{"reply", "event"}));
    EXPECT_NE(item(d)->Status & lisSoftDeleted, 0);
    // The description is taken before the change.
    EXPECT_EQ(lastEvent(), "LogOperation 5 1 Soft Deleted Log Item " + LogItemDescription(song));

    reply = ask("HUBC_DELETERESTOREITEM", params("0"));
    EXPECT_EQ(reply->word, "HUBS_ITEMDELETED");
    EXPECT_EQ(item(d)->Status & lisSoftDeleted, 0);
    EXPECT_EQ(lastEvent().rfind("LogOperation 6 1 Restored Log Item ", 0), 0u) << lastEvent();

    // The text is taken now because the item is gone once the request is handled, and the event is
    // expected to describe it as it was.
    const std::string desc = LogItemDescription(item(d));
    reply = ask("HUBC_DELETERESTOREITEM", params("1"));
    EXPECT_EQ(reply->word, "HUBS_ITEMDELETED");
    EXPECT_FALSE(item(d));
    EXPECT_EQ(lastEvent(), "LogOperation 4 1 Deleted Log Item " + desc);
}

// The reply alone does not always tell that a deletion failed: two of the three cases here answer
// HUBS_ITEMDELETED, and only the event reports the failure.
TEST_F(LogRequests, RefusedDeletionsAreReportedAsFailures) {
    // A permanent delete that leaves the item in place sends the item back.
    const Date marker = ofType(litHourMarker)[1]->Reference;
    auto reply = ask("HUBC_DELETERESTOREITEM",
                     ProtocolClient::quotedParams(
                         {{"reference", ref(marker)}, {"deletepermanent", "1.0"}, {"deletevoice", ""}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_NEWLOGSECTION");
    EXPECT_EQ(reply->value("count"), "1");
    EXPECT_EQ(reply->value("item1"), item(marker)->Serialise(false));
    EXPECT_EQ(lastEvent(), "LogOperation 4 0 Failed to delete Log Item " + LogItemDescription(item(marker)));

    auto locked = item(ofType(litAudio)[1]->Reference);
    locked->Flags |= lifZoltLocked;
    gStationDatabase->SaveItem(locked->Reference, locked);
    // A "2" does not count as permanent: the event has number 5, the one for a soft delete. The
    // locked item keeps its status.
    reply =
        ask("HUBC_DELETERESTOREITEM",
            ProtocolClient::quotedParams({{"reference", ref(locked->Reference)}, {"deletepermanent", "2"}}));
    EXPECT_EQ(reply->word, "HUBS_ITEMDELETED");
    EXPECT_EQ(item(locked->Reference)->Status, 0);
    EXPECT_EQ(lastEvent(), "LogOperation 5 0 Failed to soft delete Log Item " + LogItemDescription(locked));

    // A reference that cannot be read leads to no item, so the event names an unknown one in place
    // of a description.
    reply = ask("HUBC_DELETERESTOREITEM",
                ProtocolClient::quotedParams({{"reference", "yesterday"}, {"deletepermanent", "1"}}));
    EXPECT_EQ(reply->word, "HUBS_ITEMDELETED");
    EXPECT_EQ(lastEvent(), "LogOperation 4 0 Failed to delete Log Item Unknown Log Item");
}

TEST_F(LogRequests, PermanentDeleteOfAVoiceLinkCanTakeItsAudio) {
    // A recorded voice link names an audio item that nothing else in the log uses.
    auto link = item(ofType(litVoiceLink)[0]->Reference);
    link->HDRef = "5000";
    gStationDatabase->SaveItem(link->Reference, link);
    auto audio = std::make_shared<HDItem>();
    audio->Title = "Recorded link";
    // SaveHDItem gives 0 when it succeeds. The read after it proves that the audio was there, so
    // its absence at the end can only come from the deletion.
    ASSERT_EQ(f.objects.playout->SaveHDItem("5000", audio, 1, false, false), 0);
    ASSERT_TRUE(f.objects.playout->GetHDItem("5000", 1));
    const auto reply =
        ask("HUBC_DELETERESTOREITEM",
            ProtocolClient::quotedParams(
                {{"reference", ref(link->Reference)}, {"deletepermanent", "1"}, {"deletevoice", "1"}}));
    EXPECT_EQ(reply->word, "HUBS_ITEMDELETED");
    EXPECT_FALSE(f.objects.playout->GetHDItem("5000", 1));
}

// A hold whose new place cannot be recorded would leave a mark no journal holds: it ends at that place.
TEST_F(LogRequests, AMovedHoldThatCannotBeRecordedEnds) {
    const auto songs = ofType(litAudio);
    const Date src = songs[4]->Reference;
    TempFolder dir;
    const std::string journal = dir.file("held.journal");
    // The journal has to be set before the hold is taken, so that the hold is recorded in this
    // file.
    f.channel->setHoldJournal(journal);
    hold(src, true);
    ASSERT_NE(item(src)->Flags & lifHeld, 0);
    // A folder with the journal's name takes the place of the file. The journal can then no longer
    // be written, which makes recording the new place fail while the move itself goes through.
    std::filesystem::remove(journal);
    std::filesystem::create_directory(journal);
    const auto reply =
        ask("HUBC_MOVELOGITEM",
            ProtocolClient::quotedParams({{"sourceref", ref(src)}, {"destref", ref(songs[1]->Reference)}}));
    ASSERT_EQ(reply->word, "HUBS_LOGITEMMOVED");
    Date moved = 0;
    ASSERT_TRUE(cGeneralUtility::tryTextToDate(reply->value("destref"), moved));
    EXPECT_EQ(item(moved)->Flags & lifHeld, 0);
    EXPECT_TRUE(f.channel->holdJournal().entries().empty());
    ASSERT_GE(events.seen.size(), 2u);
    // The release of the hold is the last event but one, so it is raised before the final event of
    // the request.
    EXPECT_EQ(events.seen[events.seen.size() - 2].rfind("LogOperation 10 1 Unlocked Log Item ", 0), 0u);
}

TEST_F(LogRequests, ItemsMoveAboveAnotherAndTheirHoldFollows) {
    const auto songs = ofType(litAudio);
    const Date src = songs[4]->Reference;
    const Date dst = songs[1]->Reference;
    // Both descriptions are taken before the move, because the event names the items as they stood
    // then.
    const std::string d1 = LogItemDescription(songs[4]);
    const std::string d2 = LogItemDescription(songs[1]);
    hold(src, true);

    auto reply = ask("HUBC_MOVELOGITEM",
                     ProtocolClient::quotedParams({{"sourceref", ref(src)}, {"destref", ref(dst)}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGITEMMOVED");
    EXPECT_EQ(events.order, (std::vector<std::string>{"reply", "event"}));
    EXPECT_EQ(reply->value("sourceref"), ref(src));
    // The moved item gets a new reference, which only the reply tells. The item after it must be
    // the destination, which keeps its own.
    Date moved = 0;
    ASSERT_TRUE(cGeneralUtility::tryTextToDate(reply->value("destref"), moved));
    EXPECT_FALSE(item(src));
    ASSERT_TRUE(item(moved));
    EXPECT_EQ(gStationDatabase->NextItem(moved, true)->Reference, dst);
    EXPECT_EQ(lastEvent(), "LogOperation 7 1 Log Item " + d1 + " moved above item " + d2);

    // Releasing the hold finds the item at its new place; the hold journal followed it there.
    EXPECT_NE(item(moved)->Flags & lifHeld, 0);
    const auto& journal = f.channel->holdJournal().entries();
    // Exactly one entry: the move replaces the old place with the new one and does not add to it.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].reference, moved);
    hold(moved, false);
    EXPECT_EQ(item(moved)->Flags & lifHeld, 0);
    EXPECT_TRUE(f.channel->holdJournal().entries().empty());

    const Date marker = ofType(litHourMarker)[0]->Reference;
    // Two sources that cannot be moved: an hour marker, and a text that is no date. For the
    // second, 0.0 stands for the item in the expected event. The reply gives the source text back
    // as it was sent, even when it could not be read.
    for (const auto& [source, text] :
         {std::pair{marker, ref(marker)}, std::pair{0.0, std::string("not a date")}}) {
        reply = ask("HUBC_MOVELOGITEM",
                    ProtocolClient::quotedParams({{"sourceref", text}, {"destref", ref(dst)}}));
        ASSERT_TRUE(reply) << text << " " << lastEvent();
        EXPECT_EQ(reply->word, "HUBS_LOGITEMMOVEFAIL");
        EXPECT_EQ(reply->value("sourceref"), text);
        EXPECT_EQ(reply->value("destref"), "");
        EXPECT_EQ(lastEvent(), "LogOperation 7 0 Failed to move Log Item " +
                                   LogItemDescription(item(source)) + " above item " +
                                   LogItemDescription(item(dst)));
    }
}

TEST_F(LogRequests, ItemsConvertBetweenCartAndVoiceLink) {
    const auto song = ofType(litAudio)[0];
    // The same parameters serve both directions, since the request looks at the item's present
    // type: a cart becomes a voice link and a voice link becomes a cart.
    const auto params = ProtocolClient::quotedParams({{"reference", ref(song->Reference)}});
    auto reply = ask("HUBC_CONVERTITEMTOVOICELINK", params);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("result"), "1");
    EXPECT_EQ(events.order, (std::vector<std::string>{"reply", "event"}));
    EXPECT_EQ(lastEvent(),
              "LogOperation 9 1 Log Item " + LogItemDescription(song) + " was converted to a voice link");
    const auto link = item(song->Reference);
    EXPECT_EQ(link->ItemType, litVoiceLink);
    // The new voice link is given to the user who asked for it.
    EXPECT_EQ(link->Contact, f.station.loginName());

    reply = ask("HUBC_CONVERTITEMTOVOICELINK", params);
    EXPECT_EQ(reply->value("result"), "1");
    // The event describes the item as it was before the request, here still a voice link.
    EXPECT_EQ(lastEvent(),
              "LogOperation 9 1 Log Item " + LogItemDescription(link) + " was converted to a cart");
    EXPECT_EQ(item(song->Reference)->ItemType, litAudio);

    const auto marker = ofType(litHourMarker)[0];
    reply = ask("HUBC_CONVERTITEMTOVOICELINK",
                ProtocolClient::quotedParams({{"reference", ref(marker->Reference)}}));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(lastEvent(), "LogOperation 9 0 Failed to convert Log Item " + LogItemDescription(marker) +
                               " to a voice link");
    // A reference just beside the song's matches no item. The event then has neither a description
    // nor a target type, which explains the two blanks in a row and the open end.
    reply = ask("HUBC_CONVERTITEMTOVOICELINK",
                ProtocolClient::quotedParams({{"reference", ref(song->Reference + 1e-6)}}));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(lastEvent(), "LogOperation 9 0 Failed to convert Log Item  to a ");
}

TEST_F(LogRequests, HoursAreSoftDeletedAndRestoredNeverHardDeleted) {
    const auto marker = ofType(litHourMarker)[1];
    const Date start = marker->Reference;
    const auto songs = ofType(litAudio);
    // Looks for a song in the marker's hour so that the request can name the hour by one of its
    // items. The result is used without a check, so the log must have a song in that hour.
    const auto inHour = *std::find_if(songs.begin(), songs.end(), [&](const ItemPtr& x) {
        return gStationDatabase->HourStart(x->Reference) == start;
    });
    const auto params = [&](const std::string& remove, const std::string& hard) {
        return ProtocolClient::quotedParams(
            {{"reference", ref(inHour->Reference)}, {"deletehour", remove}, {"harddelete", hard}});
    };

    // Asking for both a deletion and a hard one is refused outright: the marker and the song keep
    // their status of 0.
    auto reply = ask("HUBC_DELETERESTOREHOUR", params("1", "1"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_HOURDELETED");
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(events.order, (std::vector<std::string>{"event", "reply"}));
    EXPECT_EQ(lastEvent(),
              "LogOperation 0 0 The user attempted to permanently delete an hour.  This should never "
              "happen in this version.  Please contact Korrin.");
    EXPECT_EQ(item(start)->Status, 0);
    EXPECT_EQ(item(inHour->Reference)->Status, 0);

    reply = ask("HUBC_DELETERESTOREHOUR", params("1", "0"));
    EXPECT_EQ(reply->value("result"), "1");
    EXPECT_NE(item(inHour->Reference)->Status & lisSoftDeleted, 0);
    EXPECT_EQ(lastEvent(), "LogOperation 1 1 Soft deleted hour " + LogItemDescription(item(start)));
    // The hour is soft deleted already, so a second attempt changes nothing and fails. An empty
    // harddelete counts as not hard.
    reply = ask("HUBC_DELETERESTOREHOUR", params("1", ""));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(lastEvent().rfind("LogOperation 1 0 Failed to soft delete hour ", 0), 0u);

    // Without deletehour the request is a restore, and harddelete then has no effect even when it
    // is 1.
    reply = ask("HUBC_DELETERESTOREHOUR", params("0", "1"));
    EXPECT_EQ(reply->value("result"), "1");
    EXPECT_EQ(item(inHour->Reference)->Status, 0);
    EXPECT_EQ(lastEvent(), "LogOperation 2 1 Restored hour " + LogItemDescription(item(start)));
    // Empty values mean a restore as well. It fails because the hour has just been restored.
    reply = ask("HUBC_DELETERESTOREHOUR", params("", ""));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(lastEvent().rfind("LogOperation 2 0 Failed to restore hour ", 0), 0u);

    // No hour: result 0 and no event.
    const size_t seen = events.seen.size();
    for (const std::string& where : {ref(log().front()->Reference - 1), std::string("soon")}) {
        reply = ask("HUBC_DELETERESTOREHOUR",
                    ProtocolClient::quotedParams({{"reference", where}, {"deletehour", "1"}}));
        EXPECT_EQ(reply->value("result"), "0") << where;
    }
    EXPECT_EQ(events.seen.size(), seen);
}

TEST_F(LogRequests, HourModes) {
    const auto marker = ofType(litHourMarker)[1];
    const Date start = marker->Reference;
    // The requests name the item after the marker, yet the mode is stored on the marker, so the
    // hour must be found from an item inside it.
    const Date inside = gStationDatabase->NextItem(start, true)->Reference;
    const std::string at =
        " " + DateTimeUtility.FormatTime(gStationDatabase->LogTime(start).Seconds, 4) + " to ";
    // The rows run in order on one hour, so each starts from what the row before left. The fourth
    // sets mode 2 without fading, and the refused ones after it must still find 2 there. A mode of
    // 0.4 is taken as 0, while 5, -1 and the huge values are refused.
    struct Case {
        std::string mode;
        std::string fade;
        std::string result;
        std::string text; // after the description
        int32_t storedMode;
    } cases[] = {
        {"2", "1", "1", "Changed hour mode for ", 2},
        {"1", "1", "1", "Changed hour mode for ", 1},
        {"0.4", "0", "1", "Changed hour mode for ", 0},
        {"2", "0", "1", "Changed hour mode for ", 2},
        {"5", "0", "0", "Failed to change hour mode for ", 2},
        {"-1", "0", "0", "Failed to change hour mode for ", 2},
        {"1e12", "0", "0", "Failed to change hour mode for ", 2},
        {"-1e999", "0", "0", "Failed to change hour mode for ", 2},
    };
    // Indexed by the stored mode, 0 to 2.
    const char* names[] = {"Standby", "Live Assist", "Automation"};
    for (const auto& c : cases) {
        const auto reply =
            ask("HUBC_CHANGEHOURMODE",
                ProtocolClient::quotedParams(
                    {{"reference", ref(inside)}, {"playoutmode", c.mode}, {"autofade", c.fade}}));
        ASSERT_TRUE(reply) << c.mode;
        EXPECT_EQ(reply->word, "HUBS_HOURMODECHANGED");
        EXPECT_EQ(reply->value("result"), c.result) << c.mode;
        EXPECT_EQ(events.order, (std::vector<std::string>{"event", "reply"}));
        const auto now = item(start);
        EXPECT_EQ(now->Mode, c.storedMode) << c.mode;
        std::string name;
        // A refused mode has no name, so its event ends right after " to ". Fading has its own
        // name only together with mode 2: mode 1 with autofade 1 is still called "Live Assist".
        if (c.result == "1") {
            name = c.storedMode == 2 && c.fade == "1" ? "Auto-Fade" : names[c.storedMode];
        }
        EXPECT_EQ(lastEvent(),
                  "LogOperation 3 " + c.result + " " + c.text + LogItemDescription(now) + at + name)
            << c.mode;
        // The flag is set by the first row and must be gone after the second, although that one
        // asks for fading too: it goes with mode 2 only.
        EXPECT_EQ((now->Flags & lifAutoFade) != 0, c.storedMode == 2 && c.fade == "1" && c.result == "1")
            << c.mode;
    }
    // A reference beyond the last item leads to no hour that can be changed: result 0, and no
    // event at all.
    const size_t seen = events.seen.size();
    const auto reply = ask("HUBC_CHANGEHOURMODE",
                           ProtocolClient::quotedParams(
                               {{"reference", ref(log().back()->Reference + 1)}, {"playoutmode", "1"}}));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(events.seen.size(), seen);
}

TEST_F(LogRequests, AudioItemsArePutIntoTheLog) {
    const auto before = ofType(litAudio)[2];
    const Date d = before->Reference;
    const auto cart = f.objects.playout->GetHDItem("2001", 1);
    ASSERT_TRUE(cart);

    auto reply = ask(
        "HUBC_ADDHDITEM",
        ProtocolClient::quotedParams(
            {{"reference", ref(d)}, {"hditem", cart->Serialise()}, {"sweeper", "1"}, {"replaceentry", "0"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_ITEMADDED");
    EXPECT_EQ(reply->value("result"), "1");
    EXPECT_EQ(events.order, (std::vector<std::string>{"reply", "event"}));
    // The reference sent keeps its item and the new one goes directly in front of it, so it is
    // found as the item before.
    auto added = gStationDatabase->PrevItem(d, true);
    EXPECT_EQ(added->HDRef, "2001");
    EXPECT_EQ(added->ItemType, litSweeper);
    EXPECT_EQ(lastEvent(), "LogOperation 11 1 Cart 2001 added before: " + LogItemDescription(item(d)));

    // With replaceentry set, the cart takes the place of the item at the reference. The event
    // still says "added before" and describes the new item, because the text is built after the
    // change. The item needs no more than its own reference, and without sweeper it goes in as
    // plain audio.
    reply = ask("HUBC_ADDHDORDBITEM",
                ProtocolClient::quotedParams(
                    {{"reference", ref(d)}, {"hditem", "reference=\"1002\""}, {"replaceentry", "1"}}));
    EXPECT_EQ(reply->value("result"), "1");
    EXPECT_EQ(item(d)->HDRef, "1002");
    EXPECT_EQ(item(d)->ItemType, litAudio);
    EXPECT_EQ(lastEvent(), "LogOperation 11 1 Cart/DBItem 1002 added before: " + LogItemDescription(item(d)));

    // Counted before the two refused requests, to show that neither leaves an item behind: one
    // names cart 77, the other a reference that is no date.
    const size_t count = log().size();
    reply = ask("HUBC_ADDHDITEM",
                ProtocolClient::quotedParams({{"reference", ref(d)}, {"hditem", "reference=\"77\""}}));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(lastEvent(), "LogOperation 11 0 Failed to add cart 77");
    reply = ask("HUBC_ADDHDORDBITEM",
                ProtocolClient::quotedParams({{"reference", "never"}, {"hditem", cart->Serialise()}}));
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_EQ(lastEvent(), "LogOperation 11 0 Failed to add cart/DBItem 2001");
    EXPECT_EQ(log().size(), count);
}

// Before a database is selected the log is empty and every change fails; the connection goes on.
TEST(LogRequestsWithoutDatabase, AnswerAsAnEmptyLog) {
    ChannelFixture f;
    ProtocolClient client;
    ASSERT_TRUE(f.connect(client));
    client.send(
        "HUBC_LOGIN",
        ProtocolClient::quotedParams({{"username", f.station.loginName()}, {"password", f.passwordDigest()}}),
        "1");
    ASSERT_EQ(client.readReply()->word, "HUBS_LOGGEDIN");
    // The client is logged in but has selected no station. The whole test depends on this, so it
    // ends here if a database is open after all.
    ASSERT_FALSE(gStationDatabase->isOpen());
    const std::string someRef = ref(45000.5);
    // An empty value means that only the word and the message id of the reply are checked. Even
    // the one-item operation "first" counts 0 here, while with an open log it gives one empty
    // entry.
    struct Case {
        std::string word;
        std::string params;
        std::string reply;
        std::string value; // of "result", or "count" for a section
    } cases[] = {
        {"HUBC_GETLOGSECTION",
         ProtocolClient::quotedParams({{"numitems", "10"}, {"startref", someRef}, {"op", ""}}),
         "HUBS_NEWLOGSECTION", "0"},
        {"HUBC_GETLOGSECTION",
         ProtocolClient::quotedParams({{"numitems", "1"}, {"startref", "no date"}, {"op", "first"}}),
         "HUBS_NEWLOGSECTION", "0"},
        {"HUBC_SENDLOGENTRY",
         ProtocolClient::quotedParams(
             {{"logitem", "reference=\"" + cGeneralUtility::escapeQuoted(someRef) + "\" type=1"}}),
         "HUBS_LOGENTRYBAD", ""},
        {"HUBC_DELETERESTOREITEM",
         ProtocolClient::quotedParams({{"reference", someRef}, {"deletepermanent", "1"}}), "HUBS_ITEMDELETED",
         ""},
        {"HUBC_MOVELOGITEM", ProtocolClient::quotedParams({{"sourceref", someRef}, {"destref", someRef}}),
         "HUBS_LOGITEMMOVEFAIL", ""},
        {"HUBC_CONVERTITEMTOVOICELINK", ProtocolClient::quotedParams({{"reference", someRef}}),
         "HUBS_CONVTOVOICELINK", "0"},
        {"HUBC_DELETERESTOREHOUR",
         ProtocolClient::quotedParams({{"reference", someRef}, {"deletehour", "1"}}), "HUBS_HOURDELETED",
         "0"},
        {"HUBC_CHANGEHOURMODE", ProtocolClient::quotedParams({{"reference", someRef}, {"playoutmode", "1"}}),
         "HUBS_HOURMODECHANGED", "0"},
        {"HUBC_ADDHDITEM",
         ProtocolClient::quotedParams({{"reference", someRef}, {"hditem", "reference=\"1001\""}}),
         "HUBS_ITEMADDED", "0"},
        {"HUBC_ADDHDORDBITEM",
         ProtocolClient::quotedParams({{"reference", someRef}, {"hditem", "reference=\"1001\""}}),
         "HUBS_ITEMADDED", "0"},
    };
    for (const auto& c : cases) {
        client.send(c.word, c.params, "3");
        const auto reply = client.readReply();
        ASSERT_TRUE(reply) << c.word;
        EXPECT_EQ(reply->word, c.reply) << c.word;
        // The reply carries the id of its request, so a late answer to something else would be
        // noticed.
        EXPECT_EQ(reply->messageId, "3");
        if (!c.value.empty()) {
            EXPECT_EQ(reply->value(c.reply == "HUBS_NEWLOGSECTION" ? "count" : "result"), c.value) << c.word;
        }
    }
    client.send("HUBC_LOCKITEM", ProtocolClient::quotedParams({{"reference", someRef}, {"lock", "1"}}), "4");
    // Short on purpose: no reply comes.
    EXPECT_FALSE(client.readLine(200));
    // None of the failed requests may have cost the client its connection.
    EXPECT_TRUE(f.channel->Connected());
}

} // namespace
