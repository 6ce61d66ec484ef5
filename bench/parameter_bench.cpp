// Parameter text of a 100-item log section: writing it with AddParameter against plain appends of the same
// bytes (the escaping done by a plain loop), and reading every item's title with GetParameterValue against a
// plain find of each key in the same text (no unescaping). Checked once a run: both sides write the same
// text, and both find every item's title.
#include "bench/BenchRatio.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// plainSection spells this count out as the literal "100", so a new value here needs the same
// change there, or the text comparison in parameterBench fails.
constexpr int kItems = 100;
// Only the writing sides loop this often: one timed run builds 50 sections, 5,000 items, while a
// reading run goes through the section once.
constexpr int kRepeats = 50;

// Volatile, so the stores of each result have to happen and the measured work keeps a use.
volatile size_t gSink = 0;

// The title carries quotes on purpose: they are escaped here and again when the item goes into the
// section, so one quote becomes %22 and then %2522.
std::string itemValue(int i) {
    std::string item = GeneralUtility.AddParameter("", "ref", "2026-12-17 10:00:00", "=", true, " ");
    item = GeneralUtility.AddParameter(item, "title", "Song \"number\" " + std::to_string(i), "=", true, " ");
    return GeneralUtility.AddParameter(item, "artist", "Some Artist", "=", true, " ");
}

std::string logSection() {
    std::string params = GeneralUtility.AddParameter("", "count", std::to_string(kItems), "=", true, " ");
    for (int i = 1; i <= kItems; ++i) {
        params = GeneralUtility.AddParameter(params, "item" + std::to_string(i), itemValue(i), "=", true, " ");
    }
    return params;
}

// Escaping '%' as well keeps nested values reversible: an inner %22 turns into %2522, which one
// unescaping takes back to %22.
void plainEscape(std::string& out, const std::string& value) {
    for (const char c : value) {
        switch (c) {
        case '%': out += "%25"; break;
        case '"': out += "%22"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        case ' ': out += "%20"; break;
        case '=': out += "%3D"; break;
        default: out += c;
        }
    }
}

// The items come from itemValue as in logSection, so the two sides differ only in how the section
// around them is written.
std::string plainSection() {
    std::string params = "count=\"100\"";
    for (int i = 1; i <= kItems; ++i) {
        params += " item" + std::to_string(i) + "=\"";
        plainEscape(params, itemValue(i));
        params += '"';
    }
    return params;
}

// Where item i's escaped title key starts in the section, and where the item's value ends (`end`).
size_t plainTitle(const std::string& params, int i, size_t& end) {
    // The leading space and the =" after the number make the match exact: the key for item 1
    // cannot hit item10.
    const std::string key = " item" + std::to_string(i) + "=\"";
    const size_t at = params.find(key);
    // Quotes inside the value are escaped, so the next raw quote is the one that closes it.
    end = params.find('"', at + key.size());
    // The search does not stop at the item's end and may hit a later item's title; callers compare
    // the result with `end`.
    return params.find("title%3D%22", at);
}

} // namespace

void parameterBench(int rounds) {
    bench::check(logSection() == plainSection(), "AddParameter writes the text of the plain appends");
    bench::report("AddParameter, 100-item section", "plain appends, plain escaping",
                  bench::pair(
                      rounds,
                      [] {
                          for (int r = 0; r < kRepeats; ++r) {
                              gSink = logSection().size();
                          }
                      },
                      [] {
                          for (int r = 0; r < kRepeats; ++r) {
                              gSink = plainSection().size();
                          }
                      }));
    // Built once outside the timed lambdas, so the second report covers reading alone.
    const std::string params = logSection();
    {
        bool found = true;
        for (int i = 1; i <= kItems; ++i) {
            // Each call undoes one level of escaping: %2522 in the section is %22 in the item and
            // a plain quote in the title.
            const std::string item = GetParameterValue(params, "item" + std::to_string(i), "=", true, " ");
            const std::string value = GetParameterValue(item, "title", "=", true, " ");
            found = found && value == "Song \"number\" " + std::to_string(i);
            size_t end = 0;
            const size_t title = plainTitle(params, i, end);
            found = found && title != std::string::npos && title < end;
        }
        bench::check(found, "both read every item's title");
    }
    bench::report("GetParameterValue, 100 titles", "plain find of each key",
                  bench::pair(
                      rounds,
                      [&] {
                          for (int i = 1; i <= kItems; ++i) {
                              const std::string item =
                                  GetParameterValue(params, "item" + std::to_string(i), "=", true, " ");
                              gSink = GetParameterValue(item, "title", "=", true, " ").size();
                          }
                      },
                      [&] {
                          for (int i = 1; i <= kItems; ++i) {
                              size_t end = 0;
                              const size_t title = plainTitle(params, i, end);
                              // Using both positions keeps both finds needed.
                              gSink = end + (title < end ? title : 0);
                          }
                      }));
}

void md5Bench(int rounds);

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 21, 3);
    md5Bench(rounds);
    parameterBench(rounds);
    // The results of bench::check are not tested above, so a mismatch still lets later
    // measurements run and shows in the exit code.
    return bench::exitCode();
}
