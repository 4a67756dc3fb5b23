// A moment of local wall-clock time, as the door shows and writes it, and the texts its dates
// and times take in the door's files, screens and logs.
#pragma once

#include <cstdint>
#include <string>

namespace gramble {

// A calendar day.
struct CalendarDay {
  int year = 1970;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
};

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  int SecondsOfDay() const { return hour * 3600 + minute * 60 + second; }
  int MinuteOfDay() const { return hour * 60 + minute; }
  CalendarDay Day() const { return {year, month, day}; }
};

// The seconds since the epoch of a moment of this machine's local time, as a file's time reads.
std::int64_t EpochSeconds(const LocalTime& t);

// "MM-DD-YY": the player file's and the drop files' dates.
std::string DateText(const CalendarDay& day);
// "MM-DD-YYYY": the error log's and the messages' dates.
std::string DateWithCenturyText(const CalendarDay& day);
// "MMDDYY": the last call of a session without a drop file.
std::string CompactDateText(const CalendarDay& day);
// "HH:MM".
std::string HoursMinutesText(const LocalTime& t);
// "HH:MM:SS".
std::string TimeText(const LocalTime& t);

}  // namespace gramble
