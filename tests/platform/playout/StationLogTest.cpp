/*
 * Exercises a station's playout log through StationDatabase: walking it, reading it hour by hour,
 * saving, moving, converting and deleting items, and turning items into text and back. An item's
 * Reference is a date counted in days, and its value both identifies the item and fixes its place
 * in the log, so most checks look up neighbours by reference. One station is built for the suite;
 * SetUp then opens a fresh copy of its database, and the tests change that copy through db. Calls
 * that find or move nothing answer with an empty pointer, false or 0.0, and the tests check those
 * answers as closely as the successes. A separate test covers the bounds of LogItemList.
 */
#include "tests/support/FixtureStation.h"

#include "platform/db/SqliteDatabase.h"
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/LogItemList.h"
#include "platform/playout/PlayoutError.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/StationSettings.h"
#include "platform/utility/cGeneralUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

class StationLogTest : public ::testing::Test {
protected:
    // The station is built once and shared by the suite. Tests must not write to its own database
    // file, since later tests copy from it.
    static void SetUpTestSuite() { s_station = new FixtureStation(); }
    static void TearDownTestSuite() {
        delete s_station;
        s_station = nullptr;
    }

    // Every test works on its own copy of the station database, so that changes never leak between tests.
    void SetUp() override {
        o = s_station->open();
        // The shared file is closed before it is copied, and the same database object is then
        // opened on the copy, so the pointer held in o stays the one the tests use.
        o.database->Close();
        copy = folder.file("station.mdb");
        std::filesystem::copy_file(s_station->station().databasePath, copy);
        // A fatal failure here makes the test framework skip the test body, so no test runs with
        // db still null.
        ASSERT_EQ(o.database->Open(copy, ""), 0);
        db = o.database.get();
    }

    // Collects the marker and what follows it until HourStart gives another hour. Index 0 is
    // therefore the marker and index 1 the first item after it. Soft-deleted items stay in the
    // list, so indexes do not shift after a soft delete. If nothing is stored at start, the list
    // is empty.
    std::vector<std::shared_ptr<LogItem>> hour(Date start) {
        std::vector<std::shared_ptr<LogItem>> items;
        for (auto x = db->GetItem(start, true); x && db->HourStart(x->Reference) == start;
             x = db->NextItem(x->Reference, true)) {
            items.push_back(x);
        }
        return items;
    }

    // The log's first item is an hour marker, as the first test checks, so its reference is also
    // the start of an hour. The pointer is not tested here: the log must hold at least one item.
    Date firstHour() { return db->FirstItem(0, true)->Reference; }

    static FixtureStation* s_station;
    TempFolder folder;
    FixtureStation::Objects o;
    std::string copy;
    // Borrowed from o.database, which owns it; valid only as long as o keeps that object.
    StationDatabase* db = nullptr;
};

FixtureStation* StationLogTest::s_station = nullptr;

TEST_F(StationLogTest, WalksTheLogInReferenceOrder) {
    auto first = db->FirstItem(0, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ItemType, litHourMarker);
    EXPECT_FALSE(db->PrevItem(first->Reference, true));
    int count = 1;
    Date last = first->Reference;
    for (auto x = db->NextItem(first->Reference, true); x; x = db->NextItem(x->Reference, true)) {
        EXPECT_GT(x->Reference, last);
        last = x->Reference;
        ++count;
    }
    EXPECT_EQ(db->LastItem(0, true)->Reference, last);
    // The limit given to LastItem is inclusive: the last reference itself still finds the item,
    // while a day later finds nothing.
    EXPECT_EQ(db->LastItem(last, true)->Reference, last);
    EXPECT_FALSE(db->LastItem(last + 1, true));
    EXPECT_FALSE(db->NextItem(last, true));
    // PrevItem also works from a reference that no item holds. 1e-9 of a day is under a tenth of a
    // millisecond, yet enough to make the last item count as lying before it.
    EXPECT_EQ(db->PrevItem(last + 1e-9, true)->Reference, last);
    EXPECT_GT(count, 20);
    EXPECT_FALSE(db->IsLogEmpty());
    // GetItem does not settle for a near neighbour: 1e-7 of a day, about 9 milliseconds, is
    // already a miss.
    EXPECT_FALSE(db->GetItem(first->Reference + 1e-7, true));
}

TEST_F(StationLogTest, EveryHourStartsWithItsMarkerAndHoldsAVoiceLink) {
    int hours = 0;
    for (auto m = db->FirstItem(0, true); m; m = db->NextItem(m->Reference, true)) {
        if (m->ItemType != litHourMarker) {
            continue;
        }
        ++hours;
        const auto items = hour(m->Reference);
        // The marker plus at least three items. Tests that index into an hour depend on it being
        // filled like this.
        ASSERT_GT(items.size(), 3u);
        EXPECT_EQ(db->HourStart(items.back()->Reference), m->Reference);
        EXPECT_EQ(db->HourItem(items.back()->Reference)->Reference, m->Reference);
        bool link = false;
        for (const auto& x : items) {
            link = link || x->ItemType == litVoiceLink;
        }
        EXPECT_TRUE(link);
        const tyDateTime t = db->LogTime(m->Reference);
        EXPECT_EQ(t.Day, db->LogDay(m->Reference));
        // Seconds is compared as a float, so the double in StartSeconds is narrowed first;
        // otherwise rounding alone could make the two differ.
        EXPECT_FLOAT_EQ(t.Seconds, static_cast<float>(m->StartSeconds));
    }
    EXPECT_EQ(hours, 3);
    // Before the first marker there is no hour.
    EXPECT_EQ(db->HourStart(firstHour() - 1e-6), 0.0);
    // 1e-6 of a day is about 0.09 seconds before the first marker. HourStart answers 0.0 there and
    // HourItem an empty pointer.
    EXPECT_FALSE(db->HourItem(firstHour() - 1e-6));
}

TEST_F(StationLogTest, StartTimesFollowOrderAndLengthsSkippingDeletedItems) {
    const Date start = firstHour();
    auto items = hour(start);
    // The marker's start is its time of day in seconds, taken from the fraction of the date. For
    // example, 6:00 is 0.25 of a day, and 0.25 * 86400 gives 21600. Rounding removes the error of
    // the binary fraction.
    EXPECT_DOUBLE_EQ(items[0]->StartSeconds, std::round((start - std::floor(start)) * 86400.0));
    for (size_t i = 1; i < items.size(); ++i) {
        // Start times are a running sum: an item starting at 100 with length 30 puts the next one
        // at 130.
        EXPECT_DOUBLE_EQ(items[i]->StartSeconds, items[i - 1]->StartSeconds + items[i - 1]->Length) << i;
    }
    const auto victim = items[2];
    ASSERT_TRUE(db->DeleteRestoreItem(victim->Reference, false, false));
    items = hour(start);
    // The deleted item keeps its place at index 2 but adds no length, so the item after it starts
    // at the same second.
    EXPECT_DOUBLE_EQ(items[3]->StartSeconds, items[2]->StartSeconds);
}

TEST_F(StationLogTest, SerialisedItemsParseBackToTheSameItem) {
    LogItem odd;
    // A seventh of an hour has no exact binary form, and the references are compared with exact
    // equality below. The text must therefore carry enough digits to give back the very same
    // double.
    odd.Reference = firstHour() + 1.0 / 7.0 / 24.0;
    odd.ItemType = litVoiceLink;
    odd.Flags = lifHeld | lifAutoFade;
    odd.Status = lisSoftDeleted;
    odd.StartSeconds = 3600.5;
    odd.Length = 12.25;
    odd.HDRef = "0042";
    odd.Mode = lhmLiveAssist;
    odd.Contact = "anne";
    // Quotes, equals signs and blanks also separate names from values in the item text, and the
    // two trailing blanks would vanish if the value were trimmed.
    odd.Title(1, "Quote \" and = and blanks  ");
    odd.Title(2, "Ünïcode ártist");
    std::vector<LogItem> cases{*db->FirstItem(0, true), *db->NextItem(firstHour(), true), odd};
    for (const auto& item : cases) {
        // The short form has to bring back these same fields as well, not just the full one.
        for (const bool full : {true, false}) {
            const auto back = db->ParseItem(item.Serialise(full));
            ASSERT_TRUE(back) << item.Serialise(full);
            EXPECT_EQ(back->Reference, item.Reference);
            EXPECT_EQ(back->ItemType, item.ItemType);
            EXPECT_EQ(back->Flags, item.Flags);
            EXPECT_EQ(back->Status, item.Status);
            EXPECT_EQ(back->StartSeconds, item.StartSeconds);
            EXPECT_EQ(back->Length, item.Length);
            EXPECT_EQ(back->HDRef, item.HDRef);
            EXPECT_EQ(back->Mode, item.Mode);
            EXPECT_EQ(back->Contact, item.Contact);
            EXPECT_EQ(back->Title(1), item.Title(1));
            EXPECT_EQ(back->Title(2), item.Title(2));
        }
    }
}

TEST_F(StationLogTest, MalformedItemTextsParseToNothing) {
    // A readable reference, so that each row below that uses it fails because of its other part
    // alone.
    const std::string ref = GeneralUtility.DateToText(firstHour());
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no reference", "type=1"},
        {"unreadable reference", "reference=\"tomorrow\" type=1"},
        {"no type", "reference=\"" + ref + "\""},
        {"type not a number", "reference=\"" + ref + "\" type=x"},
        {"flags not a number", "reference=\"" + ref + "\" type=1 flags=1.5"},
        {"length not a number", "reference=\"" + ref + "\" type=1 length=long"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(db->ParseItem(c.text)) << c.name;
    }
    // The counterpart to the failures: a reference and a type are enough, and the number may stand
    // without quotes.
    EXPECT_TRUE(db->ParseItem("reference=\"" + ref + "\" type=1"));
}

TEST_F(StationLogTest, SaveItemKeepsMarkersOnHourStartsAndItemsInsideHours) {
    const Date start = firstHour();
    auto item = std::make_shared<LogItem>();
    item->Title(1, "New");
    auto marker = std::make_shared<LogItem>();
    marker->ItemType = litHourMarker;
    // The same item object is tried at several places. The refusals must come from the place
    // alone, because it is accepted further down.
    EXPECT_FALSE(db->SaveItem(start, item)) << "an item on the marker's place";
    EXPECT_FALSE(db->SaveItem(start - 1.0, item)) << "an item outside every hour";
    EXPECT_FALSE(db->SaveItem(start + 0.001, marker)) << "a marker off an hour's start";
    EXPECT_FALSE(db->SaveItem(0.0, item));
    // One and a half seconds after the marker, written as a fraction of a day.
    const Date inside = start + 1.5 / 86400.0;
    ASSERT_TRUE(db->SaveItem(inside, item));
    EXPECT_EQ(db->GetItem(inside, false)->Title(1), "New");
    // A marker for a new hour the day before makes that hour exist.
    const Date earlier = StationDatabase::hourReference(db->LogDay(start) - 1, 5);
    ASSERT_TRUE(db->SaveItem(earlier, marker));
    // 0.01 of a day is 14.4 minutes, so this place lies inside the new hour, although that hour
    // holds nothing but its marker.
    EXPECT_EQ(db->HourStart(earlier + 0.01), earlier);
}

TEST_F(StationLogTest, SoftDeleteRestoreAndPermanentDeleteOfItems) {
    // Two steps on from the first marker, which is index 2 in the lists that hour() returns.
    const auto target = db->NextItem(db->NextItem(firstHour(), true)->Reference, true);
    const Date ref = target->Reference;
    ASSERT_TRUE(db->DeleteRestoreItem(ref, false, false));
    EXPECT_EQ(db->GetItem(ref, false)->Status & lisSoftDeleted, lisSoftDeleted);
    // The same call toggles: on an item that is already soft-deleted it restores it, and Status
    // goes back to 0.
    ASSERT_TRUE(db->DeleteRestoreItem(ref, false, false));
    EXPECT_EQ(db->GetItem(ref, false)->Status, 0);
    // With the second argument true the item is removed outright, so a later lookup finds nothing
    // and there is nothing left to toggle.
    ASSERT_TRUE(db->DeleteRestoreItem(ref, true, false));
    EXPECT_FALSE(db->GetItem(ref, false));
    EXPECT_FALSE(db->DeleteRestoreItem(ref, false, false)) << "nothing left to delete";
    EXPECT_FALSE(db->DeleteRestoreItem(firstHour(), true, false)) << "markers go with their hour";
}

TEST_F(StationLogTest, ItemsLockedByZoltAreNeverChanged) {
    const Date start = firstHour();
    auto target = db->NextItem(db->NextItem(start, true)->Reference, true);
    target->Flags |= lifZoltLocked;
    // Saving at a reference that is already taken overwrites the item there; this is how the lock
    // gets into the database.
    ASSERT_TRUE(db->SaveItem(target->Reference, target));
    // The full text serves as a snapshot: comparing it at the end covers the item's serialised
    // fields at once.
    const std::string before = db->GetItem(target->Reference, false)->Serialise(true);
    int32_t mode = lhmStandby;
    EXPECT_FALSE(db->DeleteRestoreItem(target->Reference, false, false));
    EXPECT_FALSE(db->DeleteRestoreItem(target->Reference, true, false));
    EXPECT_EQ(db->MoveItem(target->Reference, start), 0.0);
    EXPECT_FALSE(db->ConvertItem(target->Reference, nullptr));
    // One locked item is enough to make the whole hour refuse deletion.
    EXPECT_FALSE(db->SoftDeleteHour(start));
    EXPECT_TRUE(db->ChangeHourMode(start, mode, false)) << "the marker itself is not locked";
    EXPECT_EQ(db->GetItem(target->Reference, false)->Serialise(true), before);
}

TEST_F(StationLogTest, HourDeleteAndRestoreKeepsItemsDeletedOnTheirOwn) {
    const Date start = firstHour();
    auto items = hour(start);
    const Date alone = items[3]->Reference;
    // This item is deleted before its hour is, so the hour's restore has to tell the two kinds of
    // deletion apart.
    ASSERT_TRUE(db->DeleteRestoreItem(alone, false, false));
    ASSERT_TRUE(db->SoftDeleteHour(start));
    for (const auto& x : hour(start)) {
        EXPECT_TRUE(x->Status & lisSoftDeleted);
    }
    EXPECT_FALSE(db->SoftDeleteHour(start)) << "already deleted";
    EXPECT_FALSE(db->SoftDeleteHour(start + 0.001)) << "not an hour's start";
    ASSERT_TRUE(db->RestoreHour(start));
    for (const auto& x : hour(start)) {
        // After the restore exactly one item may still be deleted, the one that was deleted on its
        // own. The comparison fails both if it came back and if another stayed deleted.
        EXPECT_EQ((x->Status & lisSoftDeleted) != 0, x->Reference == alone);
    }
    // The item still deleted on its own does not count as something to restore.
    EXPECT_FALSE(db->RestoreHour(start)) << "nothing to restore";
}

TEST_F(StationLogTest, HourModesAndAutoFade) {
    const Date start = firstHour();
    const struct {
        int32_t mode;
        bool fade;
        bool ok;
        // The auto-fade bit expected on the marker. Only automation with fade requested sets it;
        // live assist accepts the call but leaves the bit clear.
        int32_t flags;
    } cases[] = {
        {lhmAutomation, true, true, lifAutoFade},
        {lhmAutomation, false, true, 0},
        {lhmLiveAssist, true, true, 0},
        {lhmStandby, false, true, 0},
        {5, false, false, 0},
        {-1, true, false, 0},
    };
    for (const auto& c : cases) {
        int32_t mode = c.mode;
        // The rows run one after another on the same marker, so a refused mode must leave what the
        // previous row set. This also lets the second row show that auto-fade is cleared again
        // after the first one set it.
        const int32_t modeBefore = db->GetItem(start, false)->Mode;
        EXPECT_EQ(db->ChangeHourMode(start, mode, c.fade), c.ok) << c.mode;
        const auto marker = db->GetItem(start, false);
        EXPECT_EQ(marker->Mode, c.ok ? c.mode : modeBefore);
        if (c.ok) {
            EXPECT_EQ(marker->Flags & lifAutoFade, c.flags) << c.mode;
        }
    }
    int32_t mode = lhmAutomation;
    EXPECT_FALSE(db->ChangeHourMode(db->NextItem(start, true)->Reference, mode, false)) << "not a marker";
}

TEST_F(StationLogTest, MoveGivesANewReferenceAboveTheDestinationAndKeepsTheRest) {
    const Date start = firstHour();
    auto before = hour(start);
    const auto moving = before[5];
    const auto destination = before[2];
    const Date moved = db->MoveItem(moving->Reference, destination->Reference);
    // 0.0 is the answer for a move that was not done, so it must be ruled out before moved is used
    // as a reference.
    ASSERT_NE(moved, 0.0);
    EXPECT_NE(moved, moving->Reference);
    EXPECT_FALSE(db->GetItem(moving->Reference, false));
    EXPECT_EQ(db->NextItem(moved, true)->Reference, destination->Reference);
    EXPECT_EQ(db->PrevItem(moved, true)->Reference, before[1]->Reference);
    const auto after = hour(start);
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> expected, actual;
    for (size_t i = 0; i < before.size(); ++i) {
        // Builds the expected order: with titles A B C D E F, F moves above C and the result is A
        // B F C D E. The moved title is added just before index 2, and its old place at index 5 is
        // left out.
        if (i == 2) {
            expected.push_back(moving->Title(1));
        }
        if (i != 5) {
            expected.push_back(before[i]->Title(1));
        }
        actual.push_back(after[i]->Title(1));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(db->GetItem(moved, false)->Flags, moving->Flags);
    // Moving above an item of the next hour carries it across.
    const auto nextHour = db->NextItem(before.back()->Reference, true);
    // The destination is the item after the next marker. A place above the marker itself would
    // still lie in the earlier hour.
    const Date across = db->MoveItem(moved, db->NextItem(nextHour->Reference, true)->Reference);
    ASSERT_NE(across, 0.0);
    EXPECT_EQ(db->HourStart(across), nextHour->Reference);
}

TEST_F(StationLogTest, MovesThatCannotBeDone) {
    const Date start = firstHour();
    const auto items = hour(start);
    EXPECT_EQ(db->MoveItem(start, items[3]->Reference), 0.0) << "a marker";
    EXPECT_EQ(db->MoveItem(items[3]->Reference, items[3]->Reference), 0.0) << "onto itself";
    // Both ends must name an existing item exactly; a reference about 9 milliseconds off is not
    // matched to its neighbour.
    EXPECT_EQ(db->MoveItem(items[3]->Reference, items[3]->Reference + 1e-7), 0.0) << "no destination";
    EXPECT_EQ(db->MoveItem(items[3]->Reference - 1e-7, items[2]->Reference), 0.0) << "no source";
    EXPECT_EQ(db->MoveItem(items[3]->Reference, start), 0.0) << "above the first hour: no hour there";
}

TEST_F(StationLogTest, RepeatedMovesToOnePlaceEndWhenNoReferenceIsLeft) {
    const Date start = firstHour();
    const auto items = hour(start);
    auto a = items[1]->Reference;
    auto b = items[2]->Reference;
    int moves = 0;
    // Each move takes the midpoint under the destination; the room between two neighbours runs out.
    for (; moves < 200; ++moves) {
        // The lower of the two items goes above the upper one, then they swap roles, so the gap to
        // the marker shrinks by half each time. A double has 53 significant bits, so this ends
        // long before 200 rounds.
        const Date moved = db->MoveItem(b, a);
        if (moved == 0.0) {
            break;
        }
        b = a;
        a = moved;
    }
    EXPECT_LT(moves, 200);
    // The refused move left the loop before a and b were reassigned, so both still name stored
    // items. Finding them shows that a failed move loses nothing.
    EXPECT_TRUE(db->GetItem(a, false));
    EXPECT_TRUE(db->GetItem(b, false));
}

TEST_F(StationLogTest, ConvertTogglesBetweenVoiceLinkAndAudio) {
    ContactRights rights;
    rights.LoginAllowed = true;
    auto anne = o.directory->AddContact("anne", "", rights);
    const auto song = hour(firstHour())[2];
    ASSERT_EQ(song->ItemType, litAudio);
    // With a contact, the audio item becomes that contact's voice link and keeps its HDRef.
    // Converting back with a null contact clears the contact again.
    ASSERT_TRUE(db->ConvertItem(song->Reference, anne));
    auto x = db->GetItem(song->Reference, false);
    EXPECT_EQ(x->ItemType, litVoiceLink);
    EXPECT_EQ(x->Contact, "anne");
    EXPECT_EQ(x->HDRef, song->HDRef);
    ASSERT_TRUE(db->ConvertItem(song->Reference, nullptr));
    x = db->GetItem(song->Reference, false);
    EXPECT_EQ(x->ItemType, litAudio);
    EXPECT_EQ(x->Contact, "");
    EXPECT_FALSE(db->ConvertItem(firstHour(), anne));
}

TEST_F(StationLogTest, AddsAudioItemsFromTheStore) {
    const Date start = firstHour();
    const auto items = hour(start);
    auto cart = std::make_shared<HDItem>();
    cart->Reference = "1003";
    cart->Title = "the client's title is not taken";
    const auto stored = o.playout->GetHDItem("1003", 1);

    // Position 2 puts the new item before the given one and position 1 puts it after. The fourth
    // argument makes it a sweeper instead of audio.
    ASSERT_TRUE(db->AddHDItem(items[3]->Reference, cart, 2, false, false));
    auto added = db->PrevItem(items[3]->Reference, true);
    // Rules out that items[2] itself was found: the new item lies strictly between the two old
    // neighbours.
    EXPECT_GT(added->Reference, items[2]->Reference);
    EXPECT_EQ(added->ItemType, litAudio);
    EXPECT_EQ(added->HDRef, "1003");
    EXPECT_EQ(added->Title(1), stored->Title);
    EXPECT_DOUBLE_EQ(added->Length, stored->Length);

    ASSERT_TRUE(db->AddHDItem(items[3]->Reference, cart, 1, true, false));
    added = db->NextItem(items[3]->Reference, true);
    EXPECT_LT(added->Reference, items[4]->Reference);
    EXPECT_EQ(added->ItemType, litSweeper);

    // Here the item at the reference is replaced, so the same reference now leads to the new
    // content.
    ASSERT_TRUE(db->AddHDOrDBItem(items[5]->Reference, cart, true));
    added = db->GetItem(items[5]->Reference, false);
    EXPECT_EQ(added->HDRef, "1003");

    cart->Reference = "4321";
    EXPECT_FALSE(db->AddHDItem(items[3]->Reference, cart, 2, false, false)) << "no such item in the store";
    cart->Reference = "1003";
    EXPECT_FALSE(db->AddHDItem(start, cart, 2, false, true)) << "a marker is not replaced";
    EXPECT_FALSE(db->AddHDItem(start, cart, 2, false, false)) << "nothing before the first hour";
    EXPECT_TRUE(db->AddHDItem(start, cart, 1, false, false)) << "first in the hour";
}

TEST_F(StationLogTest, PermanentDeleteOfAVoiceLinkCanTakeItsAudio) {
    const Date start = firstHour();
    auto link = std::make_shared<LogItem>();
    link->ItemType = litVoiceLink;
    link->HDRef = "500";
    auto audio = std::make_shared<HDItem>();
    audio->Title = "recorded link";
    ASSERT_EQ(o.playout->SaveHDItem("500", audio, 1, true, false), 0);
    const Date ref = start + 0.5 / 86400.0;
    ASSERT_TRUE(db->SaveItem(ref, link));
    // Stored as a separate copy of the link, a tenth of a second later, so two log items refer to
    // the same audio.
    ASSERT_TRUE(db->SaveItem(ref + 0.1 / 86400.0, std::make_shared<LogItem>(*link)));
    ASSERT_TRUE(db->DeleteRestoreItem(ref, true, true));
    EXPECT_TRUE(o.playout->GetHDItem("500", 1)) << "still used by the other link";
    ASSERT_TRUE(db->DeleteRestoreItem(ref + 0.1 / 86400.0, true, false));
    EXPECT_TRUE(o.playout->GetHDItem("500", 1)) << "kept without the voice flag";
    // Saved again, the link is now the only user of the audio, and deleting it with the voice flag
    // takes the audio too.
    ASSERT_TRUE(db->SaveItem(ref, link));
    ASSERT_TRUE(db->DeleteRestoreItem(ref, true, true));
    EXPECT_FALSE(o.playout->GetHDItem("500", 1));
}

TEST_F(StationLogTest, SettingsTextHoldsEveryRowQuoted) {
    ASSERT_TRUE(db->SaveSetting("Greeting", "Good morning, \"listeners\""));
    const std::string text = db->GetSettings()->SettingsText;
    EXPECT_NE(text.find("BeenSet=\"1\""), std::string::npos) << text;
    std::string t = text, n = "Greeting";
    // The value holds a comma, a blank and quotes although a blank also ends an entry, so it reads
    // back whole only if it was quoted and its inner quotes were protected.
    EXPECT_EQ(GeneralUtility.ProcessValue(cGeneralUtility::readParameter(t, n, "=", " ")),
              "Good morning, \"listeners\"");
}

TEST_F(StationLogTest, NotifyRecordsTheChange) {
    const Date start = firstHour();
    LogChangeNotice notice;
    notice.HourStart = start;
    notice.Flag1 = -1;
    notice.LogTime = db->LogTime(firstHour());
    notice.Flag2 = -1;
    db->Notify(notice);
    // Closed first, so that the raw connection reads the finished file and not one still in use.
    db->Close();
    auto raw = SqliteDatabase::open(copy);
    const auto rows = raw->query("SELECT HourStart, Flag1 FROM LogChanges", {});
    ASSERT_EQ(rows.size(), 1u);
    // std::get throws when the column holds another type, so these lines also check that the date
    // is stored as a real number and the flag as an integer. The flag went in as -1 and is stored
    // as 1.
    EXPECT_EQ(std::get<double>(rows[0][0].second), start);
    EXPECT_EQ(std::get<int64_t>(rows[0][1].second), 1);
}

} // namespace

namespace {

TEST(LogItemListTest, CountsEntriesFromOneAndStopsAtItsBound) {
    LogItemList list;
    EXPECT_EQ(list.Count(), 0);
    auto item = std::make_shared<LogItem>();
    list.Add(item);
    // An empty pointer is accepted and counted. Item(2) then looks the same as an index out of
    // range, and only Count tells them apart.
    list.Add(nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1), item);
    EXPECT_FALSE(list.Item(2)) << "an entry that holds nothing";
    EXPECT_FALSE(list.Item(0));
    EXPECT_FALSE(list.Item(3));
    // Two entries are already in, so this adds 32765 more and stops exactly at the bound.
    for (int i = 2; i < 32767; ++i) {
        list.Add(item);
    }
    EXPECT_EQ(list.Count(), 32767);
    EXPECT_THROW(list.Add(item), PlayoutError);
    // The refused Add must leave the count as it was.
    EXPECT_EQ(list.Count(), 32767);
}

} // namespace
