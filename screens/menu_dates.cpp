/*
 * Turns launch moments into stored text and back, and decides from two moments whether the row of
 * days grows. Reading tries the strict ISO form first and falls back to the local forms; both
 * check the numbers before building a time point. UTC text is converted by pure calendar
 * arithmetic, while local text and day counting go through the C library and so depend on the
 * device's current time zone. Text that fails a check yields an empty optional.
 */
#include "screens/menu_dates.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace MenuDates {

namespace {

using namespace std::chrono;

bool ValidCivil(int y, int mo, int d, int h, int mi, int s) {
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
    return false;
  // Rejects days the month lacks; unchecked, 30 February 2026 would roll over to 2 March in either
  // conversion.
  return year_month_day{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}}.ok();
}

TimePoint FromUtcCivil(int y, int mo, int d, int h, int mi, int s) {
  const sys_days days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}};
  return TimePoint{days} + hours{h} + minutes{mi} + seconds{s};
}

std::optional<TimePoint> FromLocalCivil(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Minus one lets mktime work out daylight saving for that date; zero would declare standard time
  // and shift summer times.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return system_clock::from_time_t(t);
}

year_month_day LocalDay(TimePoint t) {
  const std::time_t tt = system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
         day{static_cast<unsigned>(tm.tm_mday)};
}

std::optional<TimePoint> ParseIso(std::string_view text) {
  int y, mo, d, h, mi, s, used = 0;
  const std::string str(text);
  // The %n conversion is not counted in the result, so six means every number was read and used
  // holds where parsing stopped.
  if (std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) return {};
  if (!ValidCivil(y, mo, d, h, mi, s)) return {};
  size_t i = static_cast<size_t>(used);
  if (i < str.size() && str[i] == '.') {
    ++i;
    while (i < str.size() && std::isdigit(static_cast<unsigned char>(str[i]))) ++i;
  }
  TimePoint t = FromUtcCivil(y, mo, d, h, mi, s);
  if (i < str.size() && str[i] == 'Z' && i + 1 == str.size()) return t;
  int oh = 0, om = 0, n = 0;
  if (i < str.size() && (str[i] == '+' || str[i] == '-') &&
      std::sscanf(str.c_str() + i + 1, "%2d:%2d%n", &oh, &om, &n) == 2 && i + 1 + n == str.size() &&
      oh <= 23 && om <= 59) {
    // The offset is how far local time is ahead of UTC, hence the reversed sign: 12:00:00+02:00
    // becomes 10:00 UTC.
    const minutes offset{oh * 60 + om};
    return str[i] == '+' ? t - offset : t + offset;
  }
  return {};
}

// The older local forms: "M/D/YYYY h:mm:ss AM|PM", "M/D/YYYY H:mm:ss",
// "D.M.YYYY H:mm:ss" and "YYYY-MM-DD HH:mm:ss". A slash date whose first
// number cannot be a month is read day first.
std::optional<TimePoint> ParseLocal(std::string_view text) {
  const std::string str(text);
  int a, b, y, h, mi, s, used = 0;
  char sep = 0;
  if (std::sscanf(str.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &a, &b, &h, &mi, &s, &used) == 6 &&
      static_cast<size_t>(used) == str.size()) {
    if (!ValidCivil(y, a, b, h, mi, s)) return {};
    return FromLocalCivil(y, a, b, h, mi, s);
  }
  if (std::sscanf(str.c_str(), "%2d%c%2d%*c%4d %2d:%2d:%2d%n", &a, &sep, &b, &y, &h, &mi, &s, &used) != 7)
    return {};
  if (sep != '/' && sep != '.' && sep != '-') return {};
  std::string rest = str.substr(static_cast<size_t>(used));
  while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
  if (!rest.empty()) {
    if (rest != "AM" && rest != "PM" && rest != "am" && rest != "pm") return {};
    if (h < 1 || h > 12) return {};
    // The remainder turns 12 into 0 first, so 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
    h = (h % 12) + (rest[0] == 'P' || rest[0] == 'p' ? 12 : 0);
  }
  int monthNumber = a, dayNumber = b;
  // Dots always mean day first; otherwise 13/1/2026 is swapped to 13 January, while 2/1/2026 stays
  // 1 February.
  if (sep == '.' || a > 12) std::swap(monthNumber, dayNumber);
  if (!ValidCivil(y, monthNumber, dayNumber, h, mi, s)) return {};
  return FromLocalCivil(y, monthNumber, dayNumber, h, mi, s);
}

}  // namespace

std::string FormatIso8601Utc(TimePoint t) {
  const auto secs = floor<seconds>(t);
  const sys_days days = floor<std::chrono::days>(secs);
  const year_month_day ymd{days};
  const hh_mm_ss<seconds> hms{secs - days};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<TimePoint> ParseStoredDate(std::string_view text) {
  if (auto t = ParseIso(text)) return t;
  return ParseLocal(text);
}

int CalendarDaysBetween(TimePoint a, TimePoint b) {
  // Both moments are cut to their local dates before subtracting, so 23:50 to 00:10 counts as one
  // day although only twenty minutes passed.
  return static_cast<int>((sys_days{LocalDay(b)} - sys_days{LocalDay(a)}).count());
}

int NextPlayDaysInRow(int playDaysInRow, std::optional<TimePoint> last, TimePoint now) {
  if (last && CalendarDaysBetween(*last, now) == 1) return playDaysInRow + 1;
  return playDaysInRow;
}

}  // namespace MenuDates
