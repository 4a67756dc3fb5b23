#include "base/local_time.h"

#include <ctime>

#include "base/text.h"

namespace gramble {

std::int64_t EpochSeconds(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

std::string DateText(const CalendarDay& day) {
  return TwoDigits(day.month) + "-" + TwoDigits(day.day) + "-" + TwoDigits(day.year);
}

std::string DateWithCenturyText(const CalendarDay& day) {
  return TwoDigits(day.month) + "-" + TwoDigits(day.day) + "-" + std::to_string(day.year);
}

std::string CompactDateText(const CalendarDay& day) {
  return TwoDigits(day.month) + TwoDigits(day.day) + TwoDigits(day.year);
}

std::string HoursMinutesText(const LocalTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

std::string TimeText(const LocalTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

}  // namespace gramble
