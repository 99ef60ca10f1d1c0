// The local clock: the date-time line of the reports and the clock seed of
// the random generators. Tests fix the time with SetFixedClock.
#pragma once

#include <optional>
#include <string>

namespace malvexa::platform {

struct LocalTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalTime Now();

// "dd-mm-yyyy hh:mm:ss", the current local date and time.
std::string DateTimeText();
std::string DateTimeText(const LocalTime& time);

// Milliseconds elapsed in the current hour: ms + 1000 s + 60000 min.
int MillisecondsInHour();

void SetFixedClock(const LocalTime& time);
void ResetClock();  // back to the real clock

}  // namespace malvexa::platform
