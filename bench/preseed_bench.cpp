// The cache pre-seed on the fixture station, against the compressor it drives:
// 1. a pre-seed of 50 uncached items against the same 50 cAudioCompress::CompressFile calls (goal: at most
//    1.1 times the direct time);
// 2. a second pre-seed over the now current range against the first (goal: under 5 % of it);
// 3. a pass over those current items at the start of a 2,000,000-reference range against the same pass over
//    their own 50 references (goal: at most 1.5 times).
// Both sides run interleaved in one process, the order swapped every repetition, timed the same way; the
// medians of both sides and min, median and max of each ratio printed. Checked once a run, failing the
// program on a mismatch: the pre-seed writes each item's three compressed parts at the sizes the direct calls
// wrote them, and beside them the item's points file (docs/protocol.md, "The audio cache") holding the points
// it cut at, which a direct call has no place to write; the second pass and the passes of the third part
// write none.
// Usage: preseed_bench [repetitions] (the third part runs twice as many)
#include "bench/BenchRatio.h"
#include "platform/audio/AudioFormat.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "server/app/CacheSeedWalk.h"
#include "server/audio/AudioCache.h"
#include "server/audio/cAudioCompress.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/demo/DemoStation.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The folder's files: name, size and time of the last write, by name.
using Snapshot = std::vector<std::tuple<std::string, uintmax_t, std::filesystem::file_time_type>>;

Snapshot snapshot(const std::string& folder) {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.emplace_back(entry.path().filename().string(), entry.file_size(), entry.last_write_time());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::map<std::string, uintmax_t> sizesByName(const Snapshot& files) {
    std::map<std::string, uintmax_t> sizes;
    for (const auto& file : files) {
        sizes.emplace(std::get<0>(file), std::get<1>(file));
    }
    return sizes;
}

constexpr AudioCache::Part kParts[] = {AudioCache::Part::Whole, AudioCache::Part::Intro,
                                       AudioCache::Part::Extro};

// The points a points file holds, when it holds one line "intro=<seconds> extro=<seconds>".
std::optional<std::pair<double, double>> pointsIn(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    double intro = 0;
    double extro = 0;
    char rest = 0;
    if (std::sscanf(line.c_str(), "intro=%lf extro=%lf%c", &intro, &extro, &rest) != 2) {
        return std::nullopt;
    }
    return std::make_pair(intro, extro);
}

struct Silent : MessageBoxPresenter {
    int32_t present(const std::string&, int32_t, const std::string&) override { return 1; }
};

} // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::roundsArgument(argc, argv, 5);
    QCoreApplication app(argc, argv);
    setMessageBoxPresenter(std::make_shared<Silent>());
    ChannelFixture f;
    constexpr int kItems = 50;
    const int first = 3001;
    const int last = first + kItems - 1;
    struct Item {
        std::string source;
        float intro, extro;
    };
    std::vector<Item> items;
    for (int i = 0; i < kItems; ++i) {
        auto item = std::make_shared<HDItem>();
        item->Title = "Bench " + std::to_string(i);
        item->Length = 20;
        item->Intro = 3;
        item->Extro = 17;
        const std::string ref = std::to_string(first + i);
        gPlayoutAudio->SaveHDItem(ref, item, 1, true, false);
        const std::string path = gPlayoutAudio->AudioFilePath(ref, 0);
        writeDemoAudio(path, 20, 22050, 2, static_cast<uint32_t>(i + 1));
        items.push_back({path, item->Intro, item->Extro});
    }
    const auto format = f.settings->SongFormat();
    const int32_t profile = format ? format->WMAProfileNumber() : 2;
    const std::string prx = App().Path + "/hub.prx";

    CacheSeedWalk walk(f.channel->audioCache(), *gPlayoutAudio);
    walk.WMAPrxFile = prx;
    walk.ErrorsFile = f.settings->LogsFolder + "/" + CacheSeedWalk::kErrorsFileName;
    walk.view.progress = [](int32_t) { QCoreApplication::processEvents(); };
    walk.ShowFinalMessage = false;

    bench::Paired seedAndDirect;
    bench::Paired secondAndFirst;
    for (int r = 0; r < repetitions; ++r) {
        // Direct: the compressor alone, into a folder of its own.
        TempFolder direct;
        const auto runDirect = [&] {
            cAudioCompress compressor;
            compressor.WMAPrxFile = prx;
            const auto start = Clock::now();
            for (size_t i = 0; i < items.size(); ++i) {
                if (!compressor.CompressFile(items[i].source, direct.path() + "/" + std::to_string(i) + ".wma",
                                             profile, true, items[i].intro, items[i].extro)) {
                    return -1.0;
                }
                QCoreApplication::processEvents();
            }
            return since(start);
        };
        // The pre-seed of the uncached range, then again over the current range.
        double firstSeconds = 0;
        double secondSeconds = 0;
        int32_t failures = 0;
        Snapshot afterFirst;
        Snapshot afterSecond;
        const auto runSeed = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(f.settings->CacheFolder)) {
                std::filesystem::remove(entry.path());
            }
            auto start = Clock::now();
            walk.Run(std::to_string(first), std::to_string(last), false);
            firstSeconds = since(start);
            failures += walk.Failures();
            if (r == 0) {
                afterFirst = snapshot(f.settings->CacheFolder);
            }
            start = Clock::now();
            walk.Run(std::to_string(first), std::to_string(last), false);
            secondSeconds = since(start);
            failures += walk.Failures();
            if (r == 0) {
                afterSecond = snapshot(f.settings->CacheFolder);
            }
        };
        // Which side goes first alternates, so that neither always runs on a warm cache.
        double directSeconds = 0;
        if (r % 2 == 0) {
            directSeconds = runDirect();
            runSeed();
        } else {
            runSeed();
            directSeconds = runDirect();
        }
        if (directSeconds < 0) {
            std::fprintf(stderr, "direct compression failed\n");
            return 1;
        }
        if (failures != 0) {
            std::fprintf(stderr, "the pre-seed failed for %d items\n", failures);
            return 1;
        }
        if (r == 0) {
            // Item i's parts are those of "<i>.wma" from the direct calls and of its cache file in the cache.
            const auto directSizes = sizesByName(snapshot(direct.path()));
            const auto cacheSizes = sizesByName(afterFirst);
            size_t sameParts = 0;
            size_t rightPoints = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                const std::string cacheFile = f.channel->audioCache().file(items[i].source);
                for (const AudioCache::Part part : kParts) {
                    const auto ours = cacheSizes.find(
                        std::filesystem::path(AudioCache::partFile(cacheFile, part)).filename().string());
                    const auto theirs =
                        directSizes.find(AudioCache::partFile(std::to_string(i) + ".wma", part));
                    sameParts += ours != cacheSizes.end() && theirs != directSizes.end() &&
                                 ours->second == theirs->second;
                }
                const auto points = pointsIn(AudioCache::pointsFile(cacheFile));
                rightPoints += points && points->first == items[i].intro && points->second == items[i].extro;
            }
            const size_t parts = items.size() * std::size(kParts);
            bench::check(directSizes.size() == parts && sameParts == parts,
                         "the pre-seed wrote " + std::to_string(sameParts) + " of the " +
                             std::to_string(parts) + " parts at the sizes the direct calls wrote them (" +
                             std::to_string(directSizes.size()) + " files)");
            bench::check(rightPoints == items.size() && afterFirst.size() == parts + items.size(),
                         "beside them " + std::to_string(rightPoints) + " of the " +
                             std::to_string(items.size()) + " items' points files hold the item's points; " +
                             std::to_string(afterFirst.size()) + " files in all, for " +
                             std::to_string(parts + items.size()));
            bench::check(afterSecond == afterFirst, "the second pass wrote no file");
        }
        std::printf("repetition %d (%s first): direct %.3f s, pre-seed %.3f s, second pass %.4f s\n", r + 1,
                    r % 2 == 0 ? "direct" : "pre-seed", directSeconds, firstSeconds, secondSeconds);
        seedAndDirect.ours.push_back(firstSeconds);
        seedAndDirect.peer.push_back(directSeconds);
        seedAndDirect.ratio.push_back(firstSeconds / directSeconds);
        secondAndFirst.ours.push_back(secondSeconds);
        secondAndFirst.peer.push_back(firstSeconds);
        secondAndFirst.ratio.push_back(secondSeconds / firstSeconds);
    }
    bench::report("pre-seed of 50 uncached items", "50 direct CompressFile calls", seedAndDirect, "<= 1.1");
    bench::report("second pass over the current range", "the first pass", secondAndFirst, "< 0.05");

    // The same 50 current items, once in their own 50 references and once at the start of a range of two
    // million: the empty references after them must cost next to nothing (the walk asks the store for the
    // next item instead of visiting every number).
    gPlayoutAudio->Clipdeck()->CartCount(2000000);
    const Snapshot beforePasses = snapshot(f.settings->CacheFolder);
    int32_t passFailures = 0;
    const auto pass = [&](const std::string& to) {
        const auto start = Clock::now();
        walk.Run(std::to_string(first), to, false);
        const double seconds = since(start);
        passFailures += walk.Failures();
        return seconds;
    };
    const bench::Paired longAndShort = bench::pairTimed(
        repetitions * 2, [&] { return pass("2000000"); }, [&] { return pass(std::to_string(last)); });
    if (passFailures != 0) {
        std::fprintf(stderr, "the passes over the current items failed %d times\n", passFailures);
        return 1;
    }
    bench::check(snapshot(f.settings->CacheFolder) == beforePasses,
                 "the passes over the current items wrote no file");
    bench::report("pass over 50 items, 2,000,000 references", "the same in their own 50 references",
                  longAndShort, "<= 1.5");
    setMessageBoxPresenter(nullptr);
    return bench::exitCode();
}
