#include "base/local_time.h"

#include "base/text.h"

namespace gramble {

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
