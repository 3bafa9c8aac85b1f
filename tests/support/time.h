// Fixed clock values for tests of the header time.
#pragma once

#include <ctime>

namespace trevask::testing {

// A broken-down time; month 1-12, weekday 0 (Sunday) to 6.
inline std::tm makeTime(int year, int month, int day, int weekday, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_wday = weekday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Monday, 1 March 2010, 09:05:07: the time of the golden files.
inline std::tm goldenTime() { return makeTime(2010, 3, 1, 1, 9, 5, 7); }

}  // namespace trevask::testing
