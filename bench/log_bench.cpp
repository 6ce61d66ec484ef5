// Round trips of "HUBC_GETLOGSECTION" pages of 100 items over a real socket, on a served station with a week of
// log: median and 90th percentile round trip, and items per second.
#include "ChannelFixture.h"
#include "LogItem.h"
#include "PlayoutGlobals.h"
#include "StationDatabase.h"
#include "cGeneralUtility.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    constexpr int kPage = 100;

    DemoStationOptions options = FixtureStation::smallOptions();
    options.hoursBefore = 84;
    options.hoursAfter = 83;
    const auto buildStart = std::chrono::steady_clock::now();
    ChannelFixture f(options);
    ProtocolClient client;
    if (!f.connectLoginSelect(client)) {
        std::fprintf(stderr, "the station was not served\n");
        return 1;
    }
    std::vector<Date> refs;
    for (auto x = gStationDatabase->FirstItem(0, true); x; x = gStationDatabase->NextItem(x->Reference, true)) {
        refs.push_back(x->Reference);
    }
    std::printf("station: %zu log items in %d hours (built and served in %.1f s)\n", refs.size(),
                options.hoursBefore + options.hoursAfter + 1,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count());

    std::mt19937 random(42);
    // Pages that are full: the start leaves 100 items to the end of the log.
    std::uniform_int_distribution<size_t> pick(1, refs.size() - kPage - 1);
    std::vector<double> trips;
    long items = 0;
    const auto all = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::string params = GeneralUtility.AddParameter("", "numitems", std::to_string(kPage), "=", true, " ");
        params = GeneralUtility.AddParameter(params, "startref", GeneralUtility.DateToText(refs[pick(random)]), "=",
                                             true, " ");
        params = GeneralUtility.AddParameter(params, "op", "", "=", true, " ");
        const auto start = std::chrono::steady_clock::now();
        client.send("HUBC_GETLOGSECTION", params, std::to_string(i));
        const auto reply = client.readReply(10000);
        trips.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!reply || reply->value("count") != std::to_string(kPage)) {
            std::fprintf(stderr, "round %d: no full page\n", i);
            return 1;
        }
        items += kPage;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - all).count();
    std::sort(trips.begin(), trips.end());
    std::printf("HUBC_GETLOGSECTION of %d items, %d rounds: median %.2f ms, p90 %.2f ms, min %.2f ms\n", kPage,
                rounds, trips[trips.size() / 2], trips[trips.size() * 9 / 10], trips.front());
    std::printf("items per second: %.0f (at the median round trip %.0f)\n", items / total,
                kPage / (trips[trips.size() / 2] / 1000.0));
    return 0;
}
