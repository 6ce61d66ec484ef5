#pragma once

// Side-by-side timing for the benchmarks: ours and a named peer, each timed the same way, run alternately
// (the order swapped every round so neither always runs on a warm cache), and the ratio ours / peer of each
// round summarised. Nothing here fails on a time; a program fails when the two sides did not do the same
// work (check).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Summary {
    double min = 0;
    double median = 0;
    double max = 0;
};

// The rounds the program's first argument asks for, at least `minimum`; `fallback` without one.
inline int roundsArgument(int argc, char** argv, int fallback, int minimum = 1) {
    return argc > 1 ? std::max(minimum, std::atoi(argv[1])) : fallback;
}

inline Summary summarise(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

struct Paired {
    std::vector<double> ours;  // seconds per round
    std::vector<double> peer;  // seconds per round
    std::vector<double> ratio; // ours / peer per round
};

inline double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shortest of a few back-to-back runs: one round's figure less at the mercy of a neighbour's burst.
inline double bestOf(int runs, const std::function<double()>& timed) {
    double best = timed();
    for (int i = 1; i < runs; ++i) {
        best = std::min(best, timed());
    }
    return best;
}

// Each side may do its own untimed set-up inside `ours`/`peer` only through `timed`, which returns the
// seconds of the part that counts.
inline Paired pairTimed(int rounds, const std::function<double()>& ours, const std::function<double()>& peer) {
    Paired p;
    for (int round = 0; round < rounds; ++round) {
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
            a = ours();
            b = peer();
        } else {
            b = peer();
            a = ours();
        }
        p.ours.push_back(a);
        p.peer.push_back(b);
        p.ratio.push_back(b > 0 ? a / b : 0);
    }
    return p;
}

inline Paired pair(int rounds, const std::function<void()>& ours, const std::function<void()>& peer) {
    return pairTimed(
        rounds, [&] { return secondsOf(ours); }, [&] { return secondsOf(peer); });
}

inline int& mismatches() {
    static int count = 0;
    return count;
}

// One comparison of the work both sides did, printed; a mismatch makes exitCode() fail the program.
inline bool check(bool same, const std::string& what) {
    std::printf("check %s: %s\n", same ? "ok" : "MISMATCH", what.c_str());
    std::fflush(stdout);
    if (!same) {
        ++mismatches();
    }
    return same;
}

// The program's exit status: 1 after a mismatch, else 0.
inline int exitCode() {
    return mismatches() == 0 ? 0 : 1;
}

// One line: what was measured, against what, the medians of both sides and min/median/max of the ratio.
// `goal` names the bound the ratio is read against (empty: none).
inline void report(const std::string& what, const std::string& peerName, const Paired& p,
                   const std::string& goal = {}, double unitScale = 1e3, const char* unit = "ms") {
    const Summary ours = summarise(p.ours);
    const Summary peer = summarise(p.peer);
    const Summary ratio = summarise(p.ratio);
    std::printf("%-34s vs %-30s ours %9.3f %s, peer %9.3f %s | ratio ours/peer min %.3g median %.3g max %.3g "
                "(%zu rounds)%s%s\n",
                what.c_str(), peerName.c_str(), ours.median * unitScale, unit, peer.median * unitScale, unit,
                ratio.min, ratio.median, ratio.max, p.ratio.size(), goal.empty() ? "" : "  goal ",
                goal.c_str());
    std::fflush(stdout);
}

} // namespace bench
