#pragma once

#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <memory>
#include <string>

// Item types of the log.
constexpr int32_t litAudio = 1;       // an audio item of the audio store (a cart)
constexpr int32_t litSweeper = 3;     // an audio item played as a sweeper
constexpr int32_t litVoiceLink = 9;   // a voice link, to be recorded by a presenter
constexpr int32_t litHourMarker = 98; // the first item of every hour

// Flag bits.
constexpr int32_t lifHeld = 0x1000; // held for the server's connected client
constexpr int32_t lifZoltLocked = 0x2000;
constexpr int32_t lifAutoFade = 0x8000; // hour marker: automation hour with auto-fade

// Status bits.
constexpr int32_t lisSoftDeleted = 4;
constexpr int32_t lisDeletedWithHour = 8; // soft-deleted by its hour's deletion, restored with it

// Hour modes kept on the marker.
constexpr int32_t lhmStandby = 0;
constexpr int32_t lhmLiveAssist = 1;
constexpr int32_t lhmAutomation = 2;

// One item of a station's log, keyed by its reference (a Date: its place in the log's order).
class LogItem {
public:
    Date Reference = 0.0;
    int32_t ItemType = litAudio;
    int32_t Flags = 0;
    int32_t Status = 0;
    // Seconds into the item's day at which it plays; worked out by the log from the order and lengths.
    double StartSeconds = 0.0;
    // Seconds of audio it plays (0 for a marker and an unrecorded voice link).
    double Length = 0.0;
    // Audio store reference of an audio item, sweeper or recorded voice link.
    std::string HDRef;
    // Hour markers: the hour's mode (lhm...).
    int32_t Mode = lhmAutomation;
    // Voice links: login name of the contact who converted the item into a link.
    std::string Contact;

    // Line 1 is the title, line 2 the artist; other lines are empty.
    std::string Title(int32_t line) const;
    void Title(int32_t line, const std::string& text);

    // Parameter text of every field (docs/playout.md); the flag is accepted and changes nothing.
    std::string Serialise(bool full) const;

private:
    std::string m_title;
    std::string m_artist;
};
