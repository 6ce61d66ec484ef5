// Releasing 1,000 item holds when the client's connection is dropped (all marks in one transaction), against
// releasing them one transaction each as the per-item release does (read the item, clear its mark, save
// it, describe it for the event). Both on the same station database in the same run, interleaved, each
// timed by the wall clock around the release alone; min, median and max of the ratio printed. Checked once a
// run for each side, failing the program on a mismatch: the release leaves every item's flags as they were
// before its hold.
#include "bench/BenchRatio.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/LogItemDescription.h"
#include "tests/support/ChannelFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<int32_t> flagsOf(const std::vector<Date>& refs) {
    std::vector<int32_t> flags;
    for (const Date ref : refs) {
        flags.push_back(gStationDatabase->GetItem(ref, false)->Flags);
    }
    return flags;
}

size_t heldCount(const std::vector<Date>& refs) {
    return static_cast<size_t>(std::count_if(refs.begin(), refs.end(), [](Date ref) {
        return (gStationDatabase->GetItem(ref, false)->Flags & lifHeld) != 0;
    }));
}

// The holds taken by the client through the protocol, pipelined.
bool takeHolds(ChannelFixture& f, ProtocolClient& client, const std::vector<Date>& refs) {
    std::string lines;
    for (const Date ref : refs) {
        const std::string params = ProtocolClient::quotedParams(
            {{"reference", GeneralUtility.DateToText(ref)}, {"lock", "1"}});
        lines += GeneralUtility.AddParameter("HUBC_LOCKITEM", "params", params, "=", true, " ") + "\r\n";
    }
    f.events.seen.clear();
    client.sendRaw(lines);
    ProtocolClient::pumpUntil([&] { return f.events.seen.size() >= refs.size(); }, 60000);
    return heldCount(refs) == refs.size();
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::roundsArgument(argc, argv, 5);
    constexpr size_t kHolds = 1000;
    DemoStationOptions options = FixtureStation::smallOptions();
    options.hoursBefore = 60;
    options.hoursAfter = 59;
    ChannelFixture f(options);
    ProtocolClient client;
    if (!f.connectLoginSelect(client)) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    std::vector<Date> refs;
    for (auto item = gStationDatabase->FirstItem(0, true); item && refs.size() < kHolds;
         item = gStationDatabase->NextItem(item->Reference, true)) {
        if (item->ItemType != litHourMarker) {
            refs.push_back(item->Reference);
        }
    }
    if (refs.size() < kHolds) {
        std::fprintf(stderr, "only %zu items\n", refs.size());
        return 1;
    }

    const std::vector<int32_t> before = flagsOf(refs);
    bool oursChecked = false;
    bool eachChecked = false;
    std::vector<double> ours;
    std::vector<double> each;
    std::vector<double> ratios;
    for (int rep = 0; rep < repetitions; ++rep) {
        double oursMs = 0;
        double eachMs = 0;
        for (int side = 0; side < 2; ++side) {
            // Alternate which side goes first.
            const bool oursNow = (side == 0) == (rep % 2 == 0);
            if (!f.channel->Connected() && !f.connectLoginSelect(client)) {
                std::fprintf(stderr, "no session\n");
                return 1;
            }
            if (!takeHolds(f, client, refs)) {
                std::fprintf(stderr, "holds not taken\n");
                return 1;
            }
            if (oursNow) {
                const auto start = Clock::now();
                f.channel->listen(f.port); // drops the client: every hold released
                oursMs = msSince(start);
                client.close();
            } else {
                // The channel's own release must not find them afterwards: the client starts over once the
                // marks are gone.
                const auto start = Clock::now();
                for (const Date ref : refs) {
                    auto item = gStationDatabase->GetItem(ref, false);
                    item->Flags &= ~lifHeld;
                    gStationDatabase->SaveItem(item->Reference, item);
                    const std::string text = "Unlocked Log Item " + LogItemDescription(item);
                    (void)text;
                }
                eachMs = msSince(start);
                f.channel->listen(f.port);
                client.close();
            }
            if (heldCount(refs) != 0) {
                std::fprintf(stderr, "holds left\n");
                return 1;
            }
            bool& checked = oursNow ? oursChecked : eachChecked;
            if (!checked) {
                checked = true;
                if (!bench::check(flagsOf(refs) == before,
                                  oursNow ? "the release in one transaction leaves the flags as they were"
                                          : "the release one each leaves the flags as they were")) {
                    return 1;
                }
            }
        }
        ours.push_back(oursMs);
        each.push_back(eachMs);
        ratios.push_back(eachMs / oursMs);
        std::printf("rep %d: one transaction %.1f ms, one each %.1f ms, ratio %.1f\n", rep + 1, oursMs, eachMs,
                    eachMs / oursMs);
    }
    std::printf("release of %zu holds at a disconnect: one transaction median %.1f ms; one transaction each "
                "median %.1f ms\n",
                kHolds, bench::summarise(ours).median, bench::summarise(each).median);
    const bench::Summary ratio = bench::summarise(ratios);
    std::printf("ratio (one each / one transaction): min %.1f median %.1f max %.1f over %d repetitions\n",
                ratio.min, ratio.median, ratio.max, repetitions);
    return 0;
}
