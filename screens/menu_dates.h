// Launch-date bookkeeping of the main menu: how "LastDateTime" is written and
// read back, and how "PlayDaysInRow" moves from one start to the next.
//
// Dates are stored as ISO 8601 UTC text ("2026-01-01T12:00:00Z"), so a change
// of the device's language or region never makes a stored date unreadable.
// Text in the older locale form ("1/1/2026 12:00:00 PM", "01.01.2026 12:00:00",
// "2026-01-01 12:00:00", all local time) is still understood, once: the next
// start rewrites the key in the ISO form.
//
// Days in a row count calendar days of the player's local time: a start on the
// day after the previous start's day adds one; the same day, a skipped day or
// a clock set back leave the count as it is (it never shrinks).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace MenuDates {

using TimePoint = std::chrono::system_clock::time_point;

// "YYYY-MM-DDTHH:MM:SSZ", whole seconds, UTC.
std::string FormatIso8601Utc(TimePoint t);
// The ISO form above (a fractional second and a "+HH:MM" offset are also
// accepted) or the older local forms; nothing for any other text.
std::optional<TimePoint> ParseStoredDate(std::string_view text);
// Local calendar days from a's day to b's day (negative when b's is earlier).
int CalendarDaysBetween(TimePoint a, TimePoint b);
// The new "PlayDaysInRow" for a start at now after a previous start at last
// (nothing: no readable previous start).
int NextPlayDaysInRow(int playDaysInRow, std::optional<TimePoint> last, TimePoint now);

}  // namespace MenuDates
