/*
 * Answers questions about audio items by turning reference text into a number and looking that up
 * in the store's SQLite index. Nearly every call starts with refNumber, which sets the valid range
 * from CartCount, and then asks m_clipdeck for the index, where null means there is no store to
 * work on. Saving and deleting go through GetHDItem as well, so callers see what the index holds.
 * The walking methods build on each other: the searches for used and empty references first let
 * FirstHDRef settle where to start.
 */
#include "platform/playout/PlayoutAudio.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutError.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"

#include <cmath>
#include <filesystem>

namespace {

// No format at all is treated like WAV, and so is a type without a case of its own.
std::string extensionOf(const std::shared_ptr<AudioFormat>& format) {
    switch (format ? format->FormatType() : aftWAV) {
    case aftMP3:
        return "mp3";
    case aftOGG:
        return "ogg";
    case aftWMA:
        return "wma";
    case aftMP2:
        return "mp2";
    default:
        return "wav";
    }
}

// SQLite stores a bound NaN as NULL, so times that are not finite are replaced by 0 before they
// reach the index.
float finiteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

// The store object is made here and never replaced, which is why the other methods use m_clipdeck
// without a null check.
PlayoutAudio::PlayoutAudio() : m_clipdeck(std::make_shared<ClipdeckInterface>()) {}

PlayoutAudio::~PlayoutAudio() = default;

void PlayoutAudio::Initialise(int32_t& result) {
    // Failure is the starting value, so the early return without a library already reports it.
    result = 1;
    const auto lib = library();
    if (!lib) {
        return;
    }
    // The profile has to be loaded before index() is asked for, since it decides which store is
    // opened.
    m_clipdeck->LoadProfile(lib->Settings()->ProfileName());
    try {
        result = m_clipdeck->index() ? 0 : 1;
    } catch (const PlayoutError&) {
        result = 1;
    }
}

// Accepts digits alone, with blanks around them trimmed; a sign, a decimal point or inner blanks
// give nothing. Leading zeros are fine: "007" is 7.
std::optional<int64_t> PlayoutAudio::parseNumber(const std::string& text) const {
    const std::string t = AnsiText::trim(text);
    // Nine digits reach at most 999999999, so the sum cannot overflow and refNumber can narrow the
    // result to int32_t without loss.
    if (t.empty() || t.size() > 9) {
        return std::nullopt;
    }
    int64_t n = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<int32_t> PlayoutAudio::refNumber(const std::string& reference) const {
    const auto n = parseNumber(reference);
    if (!n || *n < 1 || *n > m_clipdeck->CartCount()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*n);
}

bool PlayoutAudio::IsValidHDRef(const std::string& reference) {
    return refNumber(reference).has_value();
}

// The reference must lie within the store, but the bounds need only be numbers, so an end beyond
// CartCount is accepted. Comparing numbers rather than text puts "9" inside "1" to "10". A start
// above the end matches nothing.
bool PlayoutAudio::IsValidHDRefInRange(const std::string& reference, const std::string& start,
                                       const std::string& end) {
    const auto r = refNumber(reference);
    const auto s = parseNumber(start);
    const auto e = parseNumber(end);
    return r && s && e && *r >= *s && *r <= *e;
}

// The level is ignored; all fields are read each time. Null also results when there is no index.
std::shared_ptr<HDItem> PlayoutAudio::GetHDItem(const std::string& reference, int32_t) {
    const auto ref = refNumber(reference);
    PlayoutDatabase* db = ref ? m_clipdeck->index() : nullptr;
    if (!db) {
        return nullptr;
    }
    auto stmt = db->prepare("SELECT Title, Artist, FileName, Length, Intro, Extro FROM Items WHERE Ref = ?1");
    stmt.bind(1, *ref);
    if (!stmt.step()) {
        return nullptr;
    }
    auto item = std::make_shared<HDItem>();
    // Built from the number, not copied from the argument, so asking for "007" returns an item
    // whose Reference is "7".
    item->Reference = std::to_string(*ref);
    item->Title = stmt.text(0);
    item->Artist = stmt.text(1);
    item->AudioFileName = m_clipdeck->audioFilePath(stmt.text(2));
    item->Length = static_cast<float>(stmt.real(3));
    item->Intro = static_cast<float>(stmt.real(4));
    item->Extro = static_cast<float>(stmt.real(5));
    return item;
}

// Finds a file name that no item in the index uses yet: for reference 12 and MP3 it tries
// "12.mp3", then "12-2.mp3", "12-3.mp3" and so on. It looks at the index, not at the folder. The
// index must be open; SaveHDItem checks that before calling.
std::string PlayoutAudio::fileNameFor(int32_t ref) {
    // Appended, not "." + text: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
    const std::string ext =
        std::string(".").append(extensionOf(m_audioSettings ? m_audioSettings->UploadFormat() : nullptr));
    PlayoutDatabase* db = m_clipdeck->index();
    auto taken = db->prepare("SELECT 1 FROM Items WHERE FileName = ?1");
    std::string name = std::to_string(ref) + ext;
    for (int n = 2;; ++n) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        taken.reset();
        taken.bind(1, name);
        if (!taken.step()) {
            return name;
        }
        name = std::to_string(ref) + "-" + std::to_string(n) + ext;
    }
}

int32_t PlayoutAudio::SaveHDItem(const std::string& reference, std::shared_ptr<HDItem>& item, int32_t, bool,
                                 bool) {
    const auto ref = refNumber(reference);
    if (!ref) {
        return 1;
    }
    if (!item) {
        return 2;
    }
    PlayoutDatabase* db = m_clipdeck->index();
    if (!db) {
        return 3;
    }
    // The existence check, the search for a free file name and the write share one transaction, so
    // they act on the same state of the index.
    PlayoutDatabase::Transaction tx(*db);
    auto existing = db->prepare("SELECT 1 FROM Items WHERE Ref = ?1");
    existing.bind(1, *ref);
    if (existing.step()) {
        // FileName is left out on purpose of this statement: an existing item keeps its audio file
        // even when the upload format has changed since. Notes stay as they are too.
        db->prepare(
              "UPDATE Items SET Title = ?2, Artist = ?3, Length = ?4, Intro = ?5, Extro = ?6 WHERE Ref = ?1")
            .bind(1, *ref)
            .bind(2, item->Title)
            .bind(3, item->Artist)
            .bind(4, static_cast<double>(finiteOrZero(item->Length)))
            .bind(5, static_cast<double>(finiteOrZero(item->Intro)))
            .bind(6, static_cast<double>(finiteOrZero(item->Extro)))
            .run();
    } else {
        db->prepare("INSERT INTO Items (Ref, Title, Artist, FileName, Length, Intro, Extro) VALUES (?1, ?2, "
                    "?3, ?4, "
                    "?5, ?6, ?7)")
            .bind(1, *ref)
            .bind(2, item->Title)
            .bind(3, item->Artist)
            .bind(4, fileNameFor(*ref))
            .bind(5, static_cast<double>(finiteOrZero(item->Length)))
            .bind(6, static_cast<double>(finiteOrZero(item->Intro)))
            .bind(7, static_cast<double>(finiteOrZero(item->Extro)))
            .run();
    }
    tx.commit();
    // The caller's pointer now refers to a newly read object, which carries the audio path; the
    // object passed in is not modified.
    item = GetHDItem(reference, 1);
    return 0;
}

bool PlayoutAudio::DeleteHDItem(const std::string& reference, bool deleteAudio, bool) {
    // Read before the row goes, because the path is needed afterwards. A found item also proves
    // that the reference is valid and the index open, so neither is checked again below.
    const auto item = GetHDItem(reference, 1);
    if (!item) {
        return false;
    }
    PlayoutDatabase* db = m_clipdeck->index();
    db->prepare("DELETE FROM Items WHERE Ref = ?1").bind(1, *refNumber(reference)).run();
    if (deleteAudio) {
        std::error_code ec;
        // With the error code, remove does not throw when the file cannot be deleted; the result
        // reports the removed item, not the file.
        std::filesystem::remove(item->AudioFileName, ec);
    }
    return true;
}

std::string PlayoutAudio::AudioFilePath(const std::string& reference, int32_t) {
    const auto item = GetHDItem(reference, 1);
    return item ? item->AudioFileName : std::string();
}

// An empty answer can mean an invalid reference, no store, no item or empty notes.
std::string PlayoutAudio::GetNotes(const std::string& reference) {
    const auto ref = refNumber(reference);
    PlayoutDatabase* db = ref ? m_clipdeck->index() : nullptr;
    if (!db) {
        return "";
    }
    auto stmt = db->prepare("SELECT Notes FROM Items WHERE Ref = ?1");
    stmt.bind(1, *ref);
    return stmt.step() ? stmt.text(0) : std::string();
}

bool PlayoutAudio::SetNotes(const std::string& reference, const std::string& notes) {
    const auto ref = refNumber(reference);
    PlayoutDatabase* db = ref ? m_clipdeck->index() : nullptr;
    if (!db) {
        return false;
    }
    db->prepare("UPDATE Items SET Notes = ?2 WHERE Ref = ?1").bind(1, *ref).bind(2, notes).run();
    // SQLite counts the rows an UPDATE matches, so storing identical notes again still returns
    // true.
    return db->changes() > 0;
}

// Gives the place to start an upward walk. Blank text means the beginning, and "0" is raised to
// "1", but a number above CartCount has nothing after it and gives "".
std::string PlayoutAudio::FirstHDRef(const std::string& reference) {
    if (AnsiText::trim(reference).empty()) {
        return "1";
    }
    const auto n = parseNumber(reference);
    if (!n || *n > m_clipdeck->CartCount()) {
        return "";
    }
    return std::to_string(*n < 1 ? 1 : *n);
}

// The mirror of FirstHDRef for the upper end: with 500 carts, blank text and "900" both give
// "500", while "0" gives "".
std::string PlayoutAudio::LastHDRef(const std::string& reference) {
    const int32_t last = m_clipdeck->CartCount();
    if (AnsiText::trim(reference).empty()) {
        return std::to_string(last);
    }
    const auto n = parseNumber(reference);
    if (!n || *n < 1) {
        return "";
    }
    return std::to_string(*n > last ? last : *n);
}

// Unlike FirstHDRef, blank text is not a starting point here and gives "", as does the last
// reference.
std::string PlayoutAudio::NextHDRef(const std::string& reference) {
    const auto ref = refNumber(reference);
    return ref && *ref < m_clipdeck->CartCount() ? std::to_string(*ref + 1) : std::string();
}

std::string PlayoutAudio::PreviousHDRef(const std::string& reference) {
    const auto ref = refNumber(reference);
    return ref && *ref > 1 ? std::to_string(*ref - 1) : std::string();
}

// The search includes the starting reference itself; NextUsedHDRef steps past it first.
std::string PlayoutAudio::FirstUsedHDRef(const std::string& reference) {
    const std::string from = FirstHDRef(reference);
    PlayoutDatabase* db = from.empty() ? nullptr : m_clipdeck->index();
    if (!db) {
        return "";
    }
    auto stmt = db->prepare("SELECT Ref FROM Items WHERE Ref >= ?1 AND Ref <= ?2 ORDER BY Ref LIMIT 1");
    stmt.bind(1, *refNumber(from)).bind(2, m_clipdeck->CartCount());
    return stmt.step() ? std::to_string(stmt.integer(0)) : std::string();
}

std::string PlayoutAudio::NextUsedHDRef(const std::string& reference) {
    const std::string next = NextHDRef(reference);
    // The check for empty is needed: FirstUsedHDRef reads blank text as the beginning, so a walk
    // past the last reference would start over at 1.
    return next.empty() ? std::string() : FirstUsedHDRef(next);
}

// The starting reference itself counts when it is free. Without an index no reference is known to
// be used, so the start is returned.
std::string PlayoutAudio::FirstEmptyHDRef(const std::string& reference) {
    const std::string from = FirstHDRef(reference);
    if (from.empty()) {
        return "";
    }
    PlayoutDatabase* db = m_clipdeck->index();
    if (!db) {
        return from;
    }
    // The first gap: walk the used references upwards from the start until one is missing.
    int64_t candidate = *refNumber(from);
    auto stmt = db->prepare("SELECT Ref FROM Items WHERE Ref >= ?1 ORDER BY Ref");
    stmt.bind(1, candidate);
    // Relies on the ascending order. From 5 with 5, 6 and 8 used, the candidate moves to 6 and 7,
    // then 8 differs from 7 and the loop ends with 7.
    while (stmt.step() && stmt.integer(0) == candidate) {
        ++candidate;
    }
    // If everything up to the end is used, the candidate lies one past CartCount and there is no
    // empty reference.
    return candidate <= m_clipdeck->CartCount() ? std::to_string(candidate) : std::string();
}
