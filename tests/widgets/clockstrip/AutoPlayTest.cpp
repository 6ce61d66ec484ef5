/*
 * Runs cAutoPlay on a clock that stands still until a test moves it, and compares the events it
 * raises as text. ItemOnFixedClock connects to the events and gathers them in one log; CheckAt
 * sets the time, empties the log, runs one check and returns what was raised, while Take returns
 * what other calls such as SetItem raised. The item remembers what it has already raised, so the
 * steps on one fixture build on each other. The remaining tests cover the time helpers.
 */
#include "widgets/clockstrip/cAutoPlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace krWidgets3;

namespace {

constexpr double kDay = 46000.0;

// The local time at the given seconds before the top of the hour that ends the given hour.
double before(double seconds, int hour = 10) {
    // Date serials count days, with the time as the fraction. before(100) is 11 * 3600 - 100 =
    // 39500 seconds into the day, 10:58:20.
    return kDay + ((hour + 1) * 3600.0 - seconds) / 86400.0;
}

// An item on a fixed clock whose events go into one text.
class ItemOnFixedClock {
public:
    ItemOnFixedClock() : m_item(MakeObject<cAutoPlay>()) {
        // The function reads m_now at every call, so assigning m_now is enough to move the item's
        // clock.
        m_item->SetWallClock([this] { return m_now; });
        auto& events = m_item->Events();
        m_connections.push_back(events.Changed.Connect([this](std::string& r, std::string& c, float& l) {
            add("Changed " + r + "|" + c + "|" + std::to_string(static_cast<int>(l)));
        }));
        m_connections.push_back(events.Cue.Connect([this](std::string& r) { add("Cue " + r); }));
        m_connections.push_back(events.NearEnd.Connect([this](std::string& r) { add("NearEnd " + r); }));
        m_connections.push_back(events.Play.Connect([this](std::string& r) { add("Play " + r); }));
    }

    // The events of one check at the time.
    std::string CheckAt(double now) {
        m_now = now;
        // Drops what earlier calls such as SetItem logged, so the result holds the events of this
        // check alone.
        m_log.clear();
        m_item->Check();
        return Take();
    }
    std::string Take() {
        std::string log;
        log.swap(m_log);
        return log;
    }

    ComPtr<cAutoPlay> m_item;
    double m_now = before(3000);

private:
    void add(const std::string& text) { m_log += (m_log.empty() ? "" : ", ") + text; }

    std::string m_log;
    // Declared last and so destroyed first, before the log its handlers write to and before the
    // item.
    std::vector<EventConnection> m_connections;
};

struct Step {
    // Counted to the top of the hour, not to the item's start.
    double secondsLeft;
    std::string events;
};

struct CheckCase {
    const char* name;
    float length;
    std::function<void(cAutoPlay&)> setup;
    std::vector<Step> steps;
};

TEST(AutoPlayTest, CheckRaisesEachEventOnceInItsWindow) {
    // An item is to end on the hour, so one of 180 seconds starts with 180 seconds left. With the
    // default times of 5 and 1, the cue window opens at 185 and the near-end window at 181, which
    // is why the steps sit a quarter second either side of 185, 181 and 180. A near-end time of -1
    // would open its window at 179, after the start. An item of 3700 seconds is past its start at
    // any time of the hour, since at most 3600 seconds are left.
    const std::vector<CheckCase> cases = {
        {"cue, near end and play once each",
         180,
         nullptr,
         {{190, ""},
          {185.25, ""},
          {184.75, "Cue R"},
          {184.5, ""},
          {181.25, ""},
          {180.75, "NearEnd R"},
          {180.5, ""},
          {179.75, "Play R"},
          {100, ""},
          {184.75, ""}}},
        {"a first check inside the near-end window gives no cue that hour",
         180,
         nullptr,
         {{180.5, "NearEnd R"}, {180.25, ""}, {179.5, "Play R"}}},
        {"a first check after the start gives only play", 180, nullptr, {{100, "Play R"}, {50, ""}}},
        {"an item longer than the hour plays at the first check", 3700, nullptr, {{3599, "Play R"}, {3000, ""}}},
        {"cue time 0 closes the cue window",
         180,
         [](cAutoPlay& item) { item.LetCueTime(0); },
         {{184, ""}, {181.5, ""}, {180.5, "NearEnd R"}, {179, "Play R"}}},
        {"negative near-end time closes its window",
         180,
         [](cAutoPlay& item) { item.LetNearEndTime(-1); },
         {{184, "Cue R"}, {180.5, ""}, {179, "Play R"}}},
        {"at the top of the hour a whole hour is left: no early play",
         180,
         nullptr,
         {{3600, ""}, {0.25, "Play R"}}},
        {"the last instant before midnight still counts down", 180, nullptr, {{0.25, "Play R"}}},
        {"no item, no events", 0, nullptr, {{100, ""}, {0.5, ""}}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so no event already raised in one case is held back in the
        // next.
        ItemOnFixedClock fixture;
        if (c.length > 0) {
            fixture.m_item->SetItem("R", "News", c.length);
        }
        if (c.setup) {
            c.setup(*fixture.m_item);
        }
        for (const Step& step : c.steps) {
            // The hour is taken from the case's name: the word "midnight" moves it to 23, so
            // renaming that case would change its clock.
            const int hour = std::string(c.name).find("midnight") != std::string::npos ? 23 : 10;
            EXPECT_EQ(fixture.CheckAt(before(step.secondsLeft, hour)), step.events) << step.secondsLeft;
        }
    }
}

TEST(AutoPlayTest, SecondsToTopOfHourIsNeverNegative) {
    EXPECT_FLOAT_EQ(SecondsToTopOfHour(kDay + 11 * 3600.0 / 86400.0), 3600.0f);
    EXPECT_FLOAT_EQ(SecondsToTopOfHour(kDay + 0.5), 3600.0f);
    // Whole hours as date serials that fall a hair short of the hour still count the whole next hour.
    for (int hour = 0; hour < 24; ++hour) {
        EXPECT_FLOAT_EQ(SecondsToTopOfHour(kDay + hour * 3600.0 / 86400.0), 3600.0f) << hour;
        EXPECT_DOUBLE_EQ(SecondsSinceMidnight(kDay + hour * 3600.0 / 86400.0), hour * 3600.0) << hour;
    }
    // Near 46000 a double resolves under a microsecond of a day's time, so a millisecond leaves
    // ample room for rounding.
    EXPECT_NEAR(SecondsToTopOfHour(before(299.2)), 299.2f, 1e-3);
    // A reading a hair before midnight and the next midnight itself.
    for (const double now : {std::nextafter(kDay + 1.0, 0.0), kDay + 1.0, std::nextafter(kDay, 0.0)}) {
        const float left = SecondsToTopOfHour(now);
        EXPECT_GT(left, 0.0f);
        EXPECT_LE(left, 3600.0f);
    }
}

TEST(AutoPlayTest, NearEndTimeLetInsideItsWindowRaisesAtOnce) {
    ItemOnFixedClock fixture;
    fixture.m_item->SetItem("R", "News", 180);
    EXPECT_EQ(fixture.CheckAt(before(183)), "Cue R");
    fixture.m_now = before(182.5);
    // A time of 3 opens the window at 180 + 3 = 183, and 182.5 seconds are left. The setter raises
    // the event itself, as no check runs here. The later change to 4 is also inside its window,
    // but the event was already raised.
    fixture.m_item->LetNearEndTime(3);
    EXPECT_EQ(fixture.Take(), "NearEnd R");
    fixture.m_item->LetNearEndTime(4);
    EXPECT_EQ(fixture.Take(), "");
}

TEST(AutoPlayTest, ItemsChangedAndCleared) {
    ItemOnFixedClock fixture;
    cAutoPlay& item = *fixture.m_item;
    EXPECT_EQ(item.Length(), 0.0f);
    EXPECT_EQ(item.CueTime(), 5.0f);
    EXPECT_EQ(item.NearEndTime(), 1.0f);

    item.SetItem("R1", "News", 180);
    EXPECT_EQ(fixture.Take(), "Changed R1|News|180");
    EXPECT_EQ(item.Caption(), "AP: News");
    EXPECT_EQ(item.Reference(), "R1");
    EXPECT_EQ(fixture.CheckAt(before(100)), "Play R1");

    // An empty reference leaves the item, its flags and its members alone.
    item.SetItem("", "Other", 60);
    EXPECT_EQ(fixture.Take(), "");
    EXPECT_EQ(item.Reference(), "R1");
    EXPECT_EQ(item.Caption(), "AP: News");
    EXPECT_EQ(item.Length(), 180.0f);
    // Still nothing at 99 seconds, as Play was already raised for R1. The same moment gives Play
    // again once R2 is set.
    EXPECT_EQ(fixture.CheckAt(before(99)), "");

    // A new item starts a new cycle.
    item.SetItem("R2", "Weather", 180);
    EXPECT_EQ(fixture.Take(), "Changed R2|Weather|180");
    EXPECT_EQ(fixture.CheckAt(before(99)), "Play R2");

    item.LetCueTime(7);
    item.ClearItem();
    EXPECT_EQ(fixture.Take(), "Changed ||0");
    EXPECT_EQ(item.Reference(), "");
    EXPECT_EQ(item.Caption(), "");
    EXPECT_EQ(item.Length(), 0.0f);
    // The cue time belongs to the object and not to the item, so clearing the item keeps it.
    EXPECT_EQ(item.CueTime(), 7.0f);
}

TEST(AutoPlayTest, HandlerErrorsAreIgnored) {
    ItemOnFixedClock fixture;
    EventConnection failing =
        fixture.m_item->Events().Play.Connect([](std::string&) { throw std::runtime_error("host"); });
    fixture.m_item->SetItem("R", "News", 180);
    fixture.Take();
    EXPECT_EQ(fixture.CheckAt(before(100)), "Play R");
}

} // namespace
