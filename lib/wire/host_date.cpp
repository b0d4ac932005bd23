/*
 * Converts calendar dates to and from the host's day number. Days are counted with an era-based
 * formula, and the count is shifted by that of 30 December 1899. Validation keeps years to 1..9999
 * and days within the month's length. MonthsOf steps through a period's months by year * 12 +
 * month.
 */
#include "lib/wire/host_date.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace wire {
namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1 March of year 0 (civil calendar) - the usual era-based algorithm.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, so a leap day falls at a
  // year's end: 2024-02-10 is counted in year 2023.
  y -= m <= 2;
  // Floor division for negative years: y = -1 gives era (-400) / 400 = -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March: March is 0; January gives m + 9 = 10, so (1530 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

CalendarDate CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return CalendarDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Subtracted by EncodeDate and added back by DecodeDate, so whatever base DaysFromCivil counts
// from cancels out.
const long long kEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month out of range gives 0, which IsValidCalendarDate then fails for every day.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool IsValidCalendarDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

double EncodeDate(int year, int month, int day) {
  if (!IsValidCalendarDate(year, month, day)) {
    throw std::invalid_argument("invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                std::to_string(day));
  }
  // 30 December 1899 gives 0; 2 January 1900 gives 3.
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                             kEpoch);
}

CalendarDate DecodeDate(double date) {
  // Negative dates count backwards but their fraction is still a time of day.
  const double days = std::trunc(date);
  // Truncation is toward zero: -1.25 gives day -1, which is 29 December 1899.
  return CivilFromDays(static_cast<long long>(days) + kEpoch);
}

std::vector<CalendarDate> MonthsOf(const std::string& first_day, const std::string& last_day) {
  std::vector<CalendarDate> months;
  // Only the year at 0-3 and the month at 5-6 are read, and the day is ignored; std::stoi throws
  // for text there that is not a number.
  int year = std::stoi(first_day.substr(0, 4));
  int month = std::stoi(first_day.substr(5, 2));
  // 2024-11 to 2025-02 compares 24299 up to 24302, giving four months.
  const int last = std::stoi(last_day.substr(0, 4)) * 12 + std::stoi(last_day.substr(5, 2));
  for (; year * 12 + month <= last; month == 12 ? (month = 1, ++year) : ++month)
    months.push_back({year, month, 1});
  return months;
}

}  // namespace wire
