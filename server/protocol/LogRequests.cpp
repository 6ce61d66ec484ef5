/*
 * Carries out the client's requests on the log: reading sections of it, saving, deleting,
 * restoring, moving and converting items, changing whole hours and adding audio. The handlers that
 * change the log share one pattern: read the parameters, let the StationDatabase do the work,
 * answer the client and write an event with the outcome. Item references are dates, and a
 * reference that cannot be read leads to a failed result rather than a change. Descriptions for
 * the events are often taken before the change, because afterwards the item may be gone or stand
 * elsewhere. Holds and locks in an item's Flags stay under the server's control throughout.
 */
#include "server/protocol/LogRequests.h"

#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/LogChangeNotice.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/LogItemList.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/protocol/LogItemDescription.h"
#include "server/protocol/LogItemHolds.h"
#include "server/protocol/ParameterText.h"
#include "server/protocol/Request.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// Bits of an item's Flags that belong to the server's holds and to the playout system, never to a client's
// text.
constexpr int32_t kOwnedFlags = lifHeld | lifZoltLocked;

// A section never asks for more entries than the section list holds.
constexpr double kMaxSectionItems = 32767;

std::string resultParams(bool result) {
    return addQuoted("", "result", result ? "1" : "0");
}

} // namespace

// The parameter text comes back already escaped, so it has to go out through replyEscaped;
// escaping it a second time would turn each %20 into text.
void LogRequests::onGetLogSection(Request& request) {
    request.replyEscaped("HUBS_NEWLOGSECTION", logSectionParams(request.params()));
}

// Builds the answer for a section. The named operations give a single entry; any other op gives a
// page of up to numitems entries. Without a station database, a readable startref or a positive
// number, the answer is a count of 0.
std::string LogRequests::logSectionParams(const std::string& strParam) {
    LogItemList list;
    std::shared_ptr<LogItem> hour;
    const std::string numItems = paramValue(strParam, "numitems");
    // A missing or empty number means one entry. Halves round to the even neighbour, so 2.5 asks
    // for 2 and 3.5 for 4. The cap is applied while the value is still a double, so a huge number
    // is cut down before it is cast to an integer.
    const double n = numItems.empty() || numItems == "\"\""
                         ? 1
                         : std::min(roundHalfEven(leadingDecimal(numItems)), kMaxSectionItems);
    Date start = 0;
    if (gStationDatabase && n > 0 && paramReference(strParam, "startref", start)) {
        auto& db = *gStationDatabase;
        // Lowered so that the client may write the operation in either letter case.
        const std::string op = AnsiText::lower(paramValue(strParam, "op"));
        if (op == "first") {
            list.Add(db.FirstItem(start, true));
        } else if (op == "last") {
            list.Add(db.LastItem(start, true));
        } else if (op == "next") {
            list.Add(db.NextItem(start, true));
        } else if (op == "prev") {
            list.Add(db.PrevItem(start, true));
        } else if (op == "item") {
            list.Add(db.GetItem(start, true));
        } else if (op == "hourstart") {
            list.Add(db.GetItem(db.HourStart(start), true));
        } else {
            // One read of the file for the whole page: a writer elsewhere waits at most for this page.
            const StationDatabase::ReadScope read(db);
            if (auto x = db.FirstItem(start, true)) {
                // A page begins one item before the start, as the client's log view expects.
                if (auto p = db.PrevItem(x->Reference, true)) {
                    x = p;
                }
                // The item before the start counts towards the number asked for: with numitems 10
                // the page is that item and up to nine after it.
                for (auto& item : db.ItemsFrom(x->Reference, static_cast<int32_t>(n))) {
                    list.Add(std::move(item));
                }
                // Looked up from the start the client asked for, not from x, which may by now
                // stand in the hour before.
                hour = db.HourItem(start);
            }
        }
    }
    // The params text is written straight in its escaped form for the line: each item's text is escaped
    // once, in one pass, instead of being quoted into the list and the whole list escaped again.
    std::string params;
    // Writes one key="value" pair in escaped form, with %20 for the space between pairs, %3D for
    // the equals sign and %22 for the quotes: a count of 2 becomes count%3D%222%22. The key is
    // copied as it is, so it must not hold characters that need escaping.
    const auto add = [&params](std::string_view key, const std::string& value) {
        if (!params.empty()) {
            params += "%20";
        }
        params += key;
        params += "%3D%22";
        cGeneralUtility::appendEscaped(params, value, true);
        params += "%22";
    };
    add("count", std::to_string(list.Count()));
    if (hour) {
        add("hourstartitem", hour->Serialise(false));
    }
    std::string key;
    // The numbers follow the place in the list. An entry without an item leaves its number out,
    // though the count still includes it. The index is cast to int16_t, which is why a section is
    // capped at 32767.
    for (int32_t i = 1; i <= list.Count(); ++i) {
        if (const auto item = list.Item(static_cast<int16_t>(i))) {
            key = "item" + std::to_string(i);
            add(key, item->Serialise(true));
        }
    }
    return params;
}

// Saves an item the client has edited or made. A blank text is dropped without an answer; after
// that each way out replies with either HUBS_LOGENTRYOK or HUBS_LOGENTRYBAD.
void LogRequests::onSendLogEntry(Request& request, StationDatabase& db) {
    const std::string text = request.param("logitem");
    if (text.find_first_not_of(' ') == std::string::npos) {
        return;
    }
    const auto item = db.ParseItem(text);
    if (!item) {
        request.events().LogOperation(
            laUpdateItem, false,
            "Failed to insert new Log Item because the serialisation string was malformed");
        request.reply("HUBS_LOGENTRYBAD", "");
        return;
    }
    // The lock is judged by the item in the log, not by the flags in the client's text. For a new
    // item there is nothing stored, so it passes this test and is saved with both owned bits
    // clear.
    const auto stored = db.GetItem(item->Reference, false);
    if (stored && (stored->Flags & lifZoltLocked)) {
        request.events().LogOperation(laUpdateItem, false,
                                      "Failed to update Log Item " + LogItemDescription(item) +
                                          " because it is currently locked by Zolt.");
        request.reply("HUBS_LOGENTRYBAD", "");
        return;
    }
    // The client's copy may predate a hold taken since; the marks stay as the log has them.
    item->Flags = (item->Flags & ~kOwnedFlags) | (stored ? stored->Flags & kOwnedFlags : 0);
    if (!db.SaveItem(item->Reference, item)) {
        request.events().LogOperation(laUpdateItem, false,
                                      "Failed to update Log Item " + LogItemDescription(item));
        request.reply("HUBS_LOGENTRYBAD", "");
        return;
    }
    request.events().LogOperation(laUpdateItem, true, "Updated Log Item " + LogItemDescription(item));
    // Sent only after the save has succeeded, so that those who hear of the change find it in the
    // log. It goes out before the client gets its answer.
    LogChangeNotice notice;
    notice.HourStart = db.HourStart(item->Reference);
    notice.Flag1 = -1;
    notice.LogTime = db.LogTime(item->Reference);
    notice.Flag2 = -1;
    db.Notify(notice);
    request.reply("HUBS_LOGENTRYOK", "");
}

// One request serves deleting for good, soft deleting and restoring. The item is read before and
// after the change, and comparing the two tells what happened, since the request does not say
// whether a soft delete or a restore is meant.
void LogRequests::onDeleteRestoreItem(Request& request, StationDatabase& db) {
    Date ref = 0;
    const bool known = request.referenceParam("reference", ref);
    const bool permanent = request.flagParam("deletepermanent");
    const bool voice = request.flagParam("deletevoice");
    const auto before = known ? db.GetItem(ref, false) : nullptr;
    const std::string d = LogItemDescription(before);
    const bool done = known && db.DeleteRestoreItem(ref, permanent, voice);
    const auto after = known ? db.GetItem(ref, false) : nullptr;
    // When a permanent delete leaves the item in the log, the client gets the item back as a
    // section of one entry, so that it can show its present state. The other cases are answered
    // with HUBS_ITEMDELETED.
    if (!after || !permanent) {
        request.reply("HUBS_ITEMDELETED", "");
    } else {
        std::string params = addQuoted("", "count", "1");
        params = GeneralUtility.SetParameter(params, "item1", after->Serialise(false), "=", true, " ");
        request.reply("HUBS_NEWLOGSECTION", params);
    }
    // A failure is named by what was tried: without the permanent flag, an item that was already
    // soft deleted can only have been meant for restoring. A success is named by the log
    // afterwards: gone means deleted, marked means soft deleted, and otherwise it was restored.
    if (!done) {
        // A refused change (no item, a marker, an item locked by Zolt) is not reported as made.
        if (permanent) {
            request.events().LogOperation(laDeleteItem, false, "Failed to delete Log Item " + d);
        } else if (before && (before->Status & lisSoftDeleted)) {
            request.events().LogOperation(laRestoreItem, false, "Failed to restore Log Item " + d);
        } else {
            request.events().LogOperation(laSoftDeleteItem, false, "Failed to soft delete Log Item " + d);
        }
    } else if (!after) {
        request.events().LogOperation(laDeleteItem, true, "Deleted Log Item " + d);
    } else if (after->Status & lisSoftDeleted) {
        request.events().LogOperation(laSoftDeleteItem, true, "Soft Deleted Log Item " + d);
    } else {
        request.events().LogOperation(laRestoreItem, true, "Restored Log Item " + d);
    }
}

// Moves an item above another. MoveItem gives the reference at which the item now stands, or 0
// when it was not moved; both references must be readable for it to be tried.
void LogRequests::onMoveLogItem(Request& request, StationDatabase& db) {
    Date src = 0;
    Date dst = 0;
    const bool srcKnown = request.referenceParam("sourceref", src);
    const bool dstKnown = request.referenceParam("destref", dst);
    // Taken before the move, since the source item is not to be found at its old reference
    // afterwards.
    const std::string d1 = LogItemDescription(srcKnown ? db.GetItem(src, false) : nullptr);
    const std::string d2 = LogItemDescription(dstKnown ? db.GetItem(dst, false) : nullptr);
    const Date moved = srcKnown && dstKnown ? db.MoveItem(src, dst) : 0;
    // A reference that is not a date goes back as the client sent it, so the client can tell which move
    // failed.
    const std::string srcText = srcKnown ? GeneralUtility.DateToText(src) : request.param("sourceref");
    if (moved != 0) {
        // Done before the client hears of the new reference, so that a release it sends for that
        // reference finds the hold. The destref in the reply is this new reference, not the one
        // the client named.
        request.holds().itemMoved(src, moved);
        std::string params = addQuoted("", "sourceref", srcText);
        params = addQuoted(params, "destref", GeneralUtility.DateToText(moved));
        request.reply("HUBS_LOGITEMMOVED", params);
        request.events().LogOperation(laMoveItem, true, "Log Item " + d1 + " moved above item " + d2);
    } else {
        request.reply("HUBS_LOGITEMMOVEFAIL", addQuoted("", "sourceref", srcText));
        request.events().LogOperation(laMoveItem, false,
                                      "Failed to move Log Item " + d1 + " above item " + d2);
    }
}

// The conversion is made in the name of the directory's current contact, so without a directory
// the request is dropped unanswered.
void LogRequests::onConvertItemToVoiceLink(Request& request, StationDatabase& db) {
    if (!gDirectory) {
        return;
    }
    Date ref = 0;
    const bool known = request.referenceParam("reference", ref);
    std::string d;
    std::string kind;
    if (const auto x = known ? db.GetItem(ref, false) : nullptr) {
        d = LogItemDescription(x);
        // Names what the item is to become, so it must be read before the conversion: a voice link
        // turns into a cart, other types into a voice link.
        kind = x->ItemType == litVoiceLink ? "cart" : "voice link";
    }
    const bool ok = known && db.ConvertItem(ref, gDirectory->CurrentContact());
    request.reply("HUBS_CONVTOVOICELINK",
                  GeneralUtility.SetParameter("", "result", ok ? "1" : "0", "=", true, " "));
    if (ok) {
        request.events().LogOperation(laConvertItem, true, "Log Item " + d + " was converted to a " + kind);
    } else {
        request.events().LogOperation(laConvertItem, false,
                                      "Failed to convert Log Item " + d + " to a " + kind);
    }
}

// Turns a reference to any item into the start of its hour. The callers take 0 as no hour and then
// leave the log alone.
Date LogRequests::hourParam(const Request& request, StationDatabase& db) {
    Date ref = 0;
    return request.referenceParam("reference", ref) ? db.HourStart(ref) : 0;
}

// The reply is sent in each case; its result stays 0 for an unknown hour or a change that failed.
void LogRequests::onDeleteRestoreHour(Request& request, StationDatabase& db) {
    bool result = false;
    const Date start = hourParam(request, db);
    const bool remove = request.flagParam("deletehour");
    const bool hard = request.flagParam("harddelete");
    if (start != 0) {
        // Both flags together are refused: the log is not touched, the attempt is written to the
        // event history and the client gets a result of 0.
        if (remove && hard) {
            request.events().LogOperation(
                laHardDeleteHour, false,
                "The user attempted to permanently delete an hour.  This should never happen "
                "in this version.  Please contact Korrin.");
        } else if (remove) {
            result = db.SoftDeleteHour(start);
            const std::string d = LogItemDescription(db.HourItem(start));
            request.events().LogOperation(laSoftDeleteHour, result,
                                          (result ? "Soft deleted hour " : "Failed to soft delete hour ") +
                                              d);
        } else {
            result = db.RestoreHour(start);
            const std::string d = LogItemDescription(db.HourItem(start));
            request.events().LogOperation(laRestoreHour, result,
                                          (result ? "Restored hour " : "Failed to restore hour ") + d);
        }
    }
    request.reply("HUBS_HOURDELETED", resultParams(result));
}

// A mode out of range still leaves an event when the hour has an item, so the operator sees the
// failed attempt. Without a readable hour there is only the reply.
void LogRequests::onChangeHourMode(Request& request, StationDatabase& db) {
    bool result = false;
    const Date start = hourParam(request, db);
    // The range is tested on the double before the cast, so a number too large for an integer
    // becomes -1 instead of overflowing.
    const double asked = roundHalfEven(leadingDecimal(request.param("playoutmode")));
    // Only the three modes reach the log; any other number is refused here.
    int32_t mode = asked >= lhmStandby && asked <= lhmAutomation ? static_cast<int32_t>(asked) : -1;
    const bool fade = request.flagParam("autofade");
    if (start != 0) {
        if (mode != -1) {
            result = db.ChangeHourMode(start, mode, fade);
        }
        const tyDateTime t = db.LogTime(start);
        if (const auto hour = db.HourItem(start)) {
            std::string name;
            if (mode == lhmAutomation) {
                // Automation with fading has its own name. The flag is read from the hour after
                // the change, so it shows what the log took on and not merely what was asked.
                name = result && (hour->Flags & lifAutoFade) ? "Auto-Fade" : "Automation";
            } else if (mode == lhmLiveAssist) {
                name = "Live Assist";
            } else if (mode == lhmStandby) {
                name = "Standby";
            }
            const std::string text =
                LogItemDescription(hour) + " " + DateTimeUtility.FormatTime(t.Seconds, 4) + " to " + name;
            request.events().LogOperation(
                laChangeHourMode, result,
                (result ? "Changed hour mode for " : "Failed to change hour mode for ") + text);
        }
    }
    request.reply("HUBS_HOURMODECHANGED", resultParams(result));
}

void LogRequests::onAddHDItem(Request& request, StationDatabase& db) {
    addAudioItem(request, db, false);
}

void LogRequests::onAddHDOrDBItem(Request& request, StationDatabase& db) {
    addAudioItem(request, db, true);
}

// Shared by the two add requests; orDB chooses the database call and the wording of the events.
// The sweeper flag is read for plain carts alone. With an unreadable reference nothing is added,
// but the reply and the failure event still go out.
void LogRequests::addAudioItem(Request& request, StationDatabase& db, bool orDB) {
    Date ref = 0;
    const bool known = request.referenceParam("reference", ref);
    auto item = std::make_shared<HDItem>();
    item->Deserialise(request.param("hditem"));
    const bool replace = request.flagParam("replaceentry");
    bool ok = false;
    if (known) {
        ok = orDB ? db.AddHDOrDBItem(ref, item, replace)
                  : db.AddHDItem(ref, item, 2, request.flagParam("sweeper"), replace);
    }
    request.reply("HUBS_ITEMADDED", resultParams(ok));
    if (ok) {
        // The description is read after the adding, from the reference the client gave, while the
        // audio item is named by its own reference.
        request.events().LogOperation(laAddAudioItem, true,
                                      (orDB ? "Cart/DBItem " : "Cart ") + item->Reference +
                                          " added before: " + LogItemDescription(db.GetItem(ref, false)));
    } else {
        request.events().LogOperation(laAddAudioItem, false,
                                      (orDB ? "Failed to add cart/DBItem " : "Failed to add cart ") +
                                          item->Reference);
    }
}
