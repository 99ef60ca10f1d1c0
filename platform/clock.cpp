/*
 * Reads the system clock as local calendar fields, or hands back a fixed time while one is set,
 * and formats the result. The calls that take no time go through Now(), so SetFixedClock governs
 * both the text and the millisecond count until ResetClock.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace malvexa::platform {

namespace {

struct ClockState {
  std::optional<LocalTime> fixed;
};

ClockState& State() {
  static ClockState state;
  return state;
}

}  // namespace

LocalTime Now() {
  if (State().fixed) return *State().fixed;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The calendar fields stop at whole seconds, so the milliseconds come from the same clock
  // reading: a count of 1234567 gives 567.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  localtime_r(&seconds, &parts);
  LocalTime time;
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  time.millisecond = static_cast<int>(millis);
  return time;
}

std::string DateTimeText(const LocalTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", time.day, time.month, time.year,
                time.hour, time.minute, time.second);
  return text;
}

std::string DateTimeText() { return DateTimeText(Now()); }

int MillisecondsInHour() {
  const LocalTime time = Now();
  // The hour does not enter: 12:34:56.789 gives 789 + 56000 + 2040000 = 2096789.
  return time.millisecond + 1000 * time.second + 60000 * time.minute;
}

void SetFixedClock(const LocalTime& time) { State().fixed = time; }

void ResetClock() { State().fixed.reset(); }

}  // namespace malvexa::platform
