// A moment of local wall-clock time, as the door shows and writes it.
#pragma once

namespace gramble {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  int SecondsOfDay() const { return hour * 3600 + minute * 60 + second; }
  int MinuteOfDay() const { return hour * 60 + minute; }
};

}  // namespace gramble
