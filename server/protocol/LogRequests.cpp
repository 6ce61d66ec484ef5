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
#include "server/protocol/RequestContext.h"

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

void LogRequests::onGetLogSection(const std::string& strParam, const std::string& strMsgID) {
    m_context.replyEscaped("HUBS_NEWLOGSECTION", logSectionParams(strParam), strMsgID);
}

std::string LogRequests::logSectionParams(const std::string& strParam) {
    LogItemList list;
    std::shared_ptr<LogItem> hour;
    const std::string numItems = RequestContext::param(strParam, "numitems");
    const double n = numItems.empty() || numItems == "\"\""
                         ? 1
                         : std::min(roundHalfEven(leadingDecimal(numItems)), kMaxSectionItems);
    Date start = 0;
    if (gStationDatabase && n > 0 && RequestContext::referenceParam(strParam, "startref", start)) {
        auto& db = *gStationDatabase;
        const std::string op = AnsiText::lower(RequestContext::param(strParam, "op"));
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
                for (auto& item : db.ItemsFrom(x->Reference, static_cast<int32_t>(n))) {
                    list.Add(std::move(item));
                }
                hour = db.HourItem(start);
            }
        }
    }
    // The params text is written straight in its escaped form for the line: each item's text is escaped
    // once, in one pass, instead of being quoted into the list and the whole list escaped again.
    std::string params;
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
    for (int32_t i = 1; i <= list.Count(); ++i) {
        if (const auto item = list.Item(static_cast<int16_t>(i))) {
            key = "item" + std::to_string(i);
            add(key, item->Serialise(true));
        }
    }
    return params;
}

void LogRequests::onSendLogEntry(const std::string& strParam, const std::string& strMsgID) {
    if (!gStationDatabase) {
        return;
    }
    const std::string text = m_context.param(strParam, "logitem");
    if (text.find_first_not_of(' ') == std::string::npos) {
        return;
    }
    auto& db = *gStationDatabase;
    const auto item = db.ParseItem(text);
    if (!item) {
        m_context.events().LogOperation(
            laUpdateItem, false,
            "Failed to insert new Log Item because the serialisation string was malformed");
        m_context.reply("HUBS_LOGENTRYBAD", "", strMsgID);
        return;
    }
    const auto stored = db.GetItem(item->Reference, false);
    if (stored && (stored->Flags & lifZoltLocked)) {
        m_context.events().LogOperation(laUpdateItem, false,
                                        "Failed to update Log Item " + LogItemDescription(item) +
                                            " because it is currently locked by Zolt.");
        m_context.reply("HUBS_LOGENTRYBAD", "", strMsgID);
        return;
    }
    // The client's copy may predate a hold taken since; the marks stay as the log has them.
    item->Flags = (item->Flags & ~kOwnedFlags) | (stored ? stored->Flags & kOwnedFlags : 0);
    if (!db.SaveItem(item->Reference, item)) {
        m_context.events().LogOperation(laUpdateItem, false,
                                        "Failed to update Log Item " + LogItemDescription(item));
        m_context.reply("HUBS_LOGENTRYBAD", "", strMsgID);
        return;
    }
    m_context.events().LogOperation(laUpdateItem, true, "Updated Log Item " + LogItemDescription(item));
    LogChangeNotice notice;
    notice.HourStart = db.HourStart(item->Reference);
    notice.Flag1 = -1;
    notice.LogTime = db.LogTime(item->Reference);
    notice.Flag2 = -1;
    db.Notify(notice);
    m_context.reply("HUBS_LOGENTRYOK", "", strMsgID);
}

void LogRequests::onDeleteRestoreItem(const std::string& strParam, const std::string& strMsgID) {
    if (!gStationDatabase) {
        return;
    }
    auto& db = *gStationDatabase;
    Date ref = 0;
    const bool known = m_context.referenceParam(strParam, "reference", ref);
    const bool permanent = m_context.flagParam(strParam, "deletepermanent");
    const bool voice = m_context.flagParam(strParam, "deletevoice");
    const auto before = known ? db.GetItem(ref, false) : nullptr;
    const std::string d = LogItemDescription(before);
    const bool done = known && db.DeleteRestoreItem(ref, permanent, voice);
    const auto after = known ? db.GetItem(ref, false) : nullptr;
    if (!after || !permanent) {
        m_context.reply("HUBS_ITEMDELETED", "", strMsgID);
    } else {
        std::string params = addQuoted("", "count", "1");
        params = GeneralUtility.SetParameter(params, "item1", after->Serialise(false), "=", true, " ");
        m_context.reply("HUBS_NEWLOGSECTION", params, strMsgID);
    }
    if (!done) {
        // A refused change (no item, a marker, an item locked by Zolt) is not reported as made.
        if (permanent) {
            m_context.events().LogOperation(laDeleteItem, false, "Failed to delete Log Item " + d);
        } else if (before && (before->Status & lisSoftDeleted)) {
            m_context.events().LogOperation(laRestoreItem, false, "Failed to restore Log Item " + d);
        } else {
            m_context.events().LogOperation(laSoftDeleteItem, false, "Failed to soft delete Log Item " + d);
        }
    } else if (!after) {
        m_context.events().LogOperation(laDeleteItem, true, "Deleted Log Item " + d);
    } else if (after->Status & lisSoftDeleted) {
        m_context.events().LogOperation(laSoftDeleteItem, true, "Soft Deleted Log Item " + d);
    } else {
        m_context.events().LogOperation(laRestoreItem, true, "Restored Log Item " + d);
    }
}

void LogRequests::onMoveLogItem(const std::string& strParam, const std::string& strMsgID) {
    if (!gStationDatabase) {
        return;
    }
    auto& db = *gStationDatabase;
    Date src = 0;
    Date dst = 0;
    const bool srcKnown = m_context.referenceParam(strParam, "sourceref", src);
    const bool dstKnown = m_context.referenceParam(strParam, "destref", dst);
    const std::string d1 = LogItemDescription(srcKnown ? db.GetItem(src, false) : nullptr);
    const std::string d2 = LogItemDescription(dstKnown ? db.GetItem(dst, false) : nullptr);
    const Date moved = srcKnown && dstKnown ? db.MoveItem(src, dst) : 0;
    // A reference that is not a date goes back as the client sent it, so the client can tell which move
    // failed.
    const std::string srcText =
        srcKnown ? GeneralUtility.DateToText(src) : m_context.param(strParam, "sourceref");
    if (moved != 0) {
        m_context.holds().itemMoved(src, moved);
        std::string params = addQuoted("", "sourceref", srcText);
        params = addQuoted(params, "destref", GeneralUtility.DateToText(moved));
        m_context.reply("HUBS_LOGITEMMOVED", params, strMsgID);
        m_context.events().LogOperation(laMoveItem, true, "Log Item " + d1 + " moved above item " + d2);
    } else {
        m_context.reply("HUBS_LOGITEMMOVEFAIL", addQuoted("", "sourceref", srcText), strMsgID);
        m_context.events().LogOperation(laMoveItem, false,
                                        "Failed to move Log Item " + d1 + " above item " + d2);
    }
}

void LogRequests::onConvertItemToVoiceLink(const std::string& strParam, const std::string& strMsgID) {
    if (!gStationDatabase || !gDirectory) {
        return;
    }
    auto& db = *gStationDatabase;
    Date ref = 0;
    const bool known = m_context.referenceParam(strParam, "reference", ref);
    std::string d;
    std::string kind;
    if (const auto x = known ? db.GetItem(ref, false) : nullptr) {
        d = LogItemDescription(x);
        kind = x->ItemType == litVoiceLink ? "cart" : "voice link";
    }
    const bool ok = known && db.ConvertItem(ref, gDirectory->CurrentContact());
    m_context.reply("HUBS_CONVTOVOICELINK",
                    GeneralUtility.SetParameter("", "result", ok ? "1" : "0", "=", true, " "), strMsgID);
    if (ok) {
        m_context.events().LogOperation(laConvertItem, true, "Log Item " + d + " was converted to a " + kind);
    } else {
        m_context.events().LogOperation(laConvertItem, false,
                                        "Failed to convert Log Item " + d + " to a " + kind);
    }
}

Date LogRequests::hourParam(const std::string& strParam) const {
    Date ref = 0;
    return m_context.referenceParam(strParam, "reference", ref) ? gStationDatabase->HourStart(ref) : 0;
}

void LogRequests::onDeleteRestoreHour(const std::string& strParam, const std::string& strMsgID) {
    if (!gStationDatabase) {
        return;
    }
    auto& db = *gStationDatabase;
    bool result = false;
    const Date start = hourParam(strParam);
    const bool remove = m_context.flagParam(strParam, "deletehour");
    const bool hard = m_context.flagParam(strParam, "harddelete");
    if (start != 0) {
        if (remove && hard) {
            m_context.events().LogOperation(
                laHardDeleteHour, false,
                "The user attempted to permanently delete an hour.  This should never happen "
                "in this version.  Please contact Korrin.");
        } else if (remove) {
            result = db.SoftDeleteHour(start);
            const std::string d = LogItemDescription(db.HourItem(start));
            m_context.events().LogOperation(laSoftDeleteHour, result,
                                            (result ? "Soft deleted hour " : "Failed to soft delete hour ") +
                                                d);
        } else {
            result = db.RestoreHour(start);
            const std::string d = LogItemDescription(db.HourItem(start));
            m_context.events().LogOperation(laRestoreHour, result,
                                            (result ? "Restored hour " : "Failed to restore hour ") + d);
        }
    }
    m_context.reply("HUBS_HOURDELETED", resultParams(result), strMsgID);
}

void LogRequests::onChangeHourMode(const std::string& strParam, const std::string& strMsgID) {
    if (!gStationDatabase) {
        return;
    }
    auto& db = *gStationDatabase;
    bool result = false;
    const Date start = hourParam(strParam);
    const double asked = roundHalfEven(leadingDecimal(m_context.param(strParam, "playoutmode")));
    // Only the three modes reach the log; any other number is refused here.
    int32_t mode = asked >= lhmStandby && asked <= lhmAutomation ? static_cast<int32_t>(asked) : -1;
    const bool fade = m_context.flagParam(strParam, "autofade");
    if (start != 0) {
        if (mode != -1) {
            result = db.ChangeHourMode(start, mode, fade);
        }
        const tyDateTime t = db.LogTime(start);
        if (const auto hour = db.HourItem(start)) {
            std::string name;
            if (mode == lhmAutomation) {
                name = result && (hour->Flags & lifAutoFade) ? "Auto-Fade" : "Automation";
            } else if (mode == lhmLiveAssist) {
                name = "Live Assist";
            } else if (mode == lhmStandby) {
                name = "Standby";
            }
            const std::string text =
                LogItemDescription(hour) + " " + DateTimeUtility.FormatTime(t.Seconds, 4) + " to " + name;
            m_context.events().LogOperation(
                laChangeHourMode, result,
                (result ? "Changed hour mode for " : "Failed to change hour mode for ") + text);
        }
    }
    m_context.reply("HUBS_HOURMODECHANGED", resultParams(result), strMsgID);
}

void LogRequests::onAddHDItem(const std::string& strParam, const std::string& strMsgID) {
    addAudioItem(strParam, strMsgID, false);
}

void LogRequests::onAddHDOrDBItem(const std::string& strParam, const std::string& strMsgID) {
    addAudioItem(strParam, strMsgID, true);
}

void LogRequests::addAudioItem(const std::string& strParam, const std::string& strMsgID, bool orDB) {
    if (!gStationDatabase) {
        return;
    }
    auto& db = *gStationDatabase;
    Date ref = 0;
    const bool known = m_context.referenceParam(strParam, "reference", ref);
    auto item = std::make_shared<HDItem>();
    item->Deserialise(m_context.param(strParam, "hditem"));
    const bool replace = m_context.flagParam(strParam, "replaceentry");
    bool ok = false;
    if (known) {
        ok = orDB ? db.AddHDOrDBItem(ref, item, replace)
                  : db.AddHDItem(ref, item, 2, m_context.flagParam(strParam, "sweeper"), replace);
    }
    m_context.reply("HUBS_ITEMADDED", resultParams(ok), strMsgID);
    if (ok) {
        m_context.events().LogOperation(laAddAudioItem, true,
                                        (orDB ? "Cart/DBItem " : "Cart ") + item->Reference +
                                            " added before: " + LogItemDescription(db.GetItem(ref, false)));
    } else {
        m_context.events().LogOperation(laAddAudioItem, false,
                                        (orDB ? "Failed to add cart/DBItem " : "Failed to add cart ") +
                                            item->Reference);
    }
}
