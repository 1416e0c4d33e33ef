/*
 * Turns calendar dates into single day numbers and back, so that differences, weekdays and
 * comparisons become plain integer arithmetic. Text in either form is split into year, month and
 * day and goes through the validity check before a day number is made; output runs the reverse
 * conversion each time, since only the number is kept. Day number 0 is the empty date, which
 * passes through arithmetic and formatting as empty. The clock functions all draw on one reading
 * of the local time.
 */
#include "platform/base/date.h"

#include <cstdio>
#include <ctime>

namespace vivuz {
namespace {

// Counts the year from March, so the leap day falls at its end and month lengths follow the
// 153-days-in-5-months pattern. For 1.1.2000: a = 1, yy = 6799, mm = 10, giving 2451545.
long toJulian(int y, int m, int d) {
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Peels off centuries (146097 days in 400 years), then years (1461 days in 4), then months counted
// from March; mm / 10 is 1 for January and February, which moves them into the next calendar year.
void fromJulian(long jd, int& y, int& m, int& d) {
  long a = jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

#ifdef VIVUZ_TEST_HOOKS
std::optional<DateTime>& fixedClock() {
  static std::optional<DateTime> f;
  return f;
}
#endif

}  // namespace

bool Date::valid(int y, int m, int d) {
  // Years from 1 up keep every valid day number above 0, which is reserved for the empty date.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = days[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= max;
}

Date Date::fromYmd(int y, int m, int d) { return valid(y, m, d) ? Date(toJulian(y, m, d)) : Date(); }

Date Date::parse(std::string_view text, bool* ok) {
  if (ok) *ok = true;
  std::string t;
  // Blanks go wherever they stand, so " 5. 3.2024" reads as 5.3.2024 and an unfilled entry shrinks
  // to "..".
  for (char c : text)
    if (c != ' ') t += c;
  if (t.empty() || t == "..") return Date();
  std::size_t p1 = t.find('.');
  std::size_t p2 = p1 == std::string::npos ? p1 : t.find('.', p1 + 1);
  if (p2 != std::string::npos) {
    std::string_view sv(t);
    auto sd = sv.substr(0, p1), sm = sv.substr(p1 + 1, p2 - p1 - 1), sy = sv.substr(p2 + 1);
    // The length limits are checked before std::stoi runs, so it cannot overflow; a third dot
    // leaves a non-digit in the year part and is refused.
    if (allDigits(sd) && allDigits(sm) && allDigits(sy) && sy.size() == 4 && sd.size() <= 2 &&
        sm.size() <= 2) {
      Date r = fromYmd(std::stoi(std::string(sy)), std::stoi(std::string(sm)),
                       std::stoi(std::string(sd)));
      if (!r.empty()) return r;
    }
  }
  if (ok) *ok = false;
  return Date();
}

Date Date::fromDtos(std::string_view s, bool* ok) {
  if (ok) *ok = true;
  bool blank = true;
  for (char c : s)
    if (c != ' ' && c != '\0') blank = false;
  if (blank || s == "00000000") return Date();
  if (s.size() == 8 && allDigits(s)) {
    Date r = fromYmd(std::stoi(std::string(s.substr(0, 4))), std::stoi(std::string(s.substr(4, 2))),
                     std::stoi(std::string(s.substr(6, 2))));
    if (!r.empty()) return r;
  }
  if (ok) *ok = false;
  return Date();
}

std::string Date::str() const {
  if (empty()) return "  .  .    ";
  int y, m, d;
  fromJulian(jd_, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

std::string Date::dtos() const {
  if (empty()) return "        ";
  int y, m, d;
  fromJulian(jd_, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

int Date::year() const {
  if (empty()) return 0;
  int y, m, d;
  fromJulian(jd_, y, m, d);
  return y;
}
int Date::month() const {
  if (empty()) return 0;
  int y, m, d;
  fromJulian(jd_, y, m, d);
  return m;
}
int Date::day() const {
  if (empty()) return 0;
  int y, m, d;
  fromJulian(jd_, y, m, d);
  return d;
}
// Day 2451545 (1.1.2000) gives 2451546 % 7 = 6, so 7, Saturday.
int Date::dow() const { return empty() ? 0 : static_cast<int>((jd_ + 1) % 7) + 1; }

Date Date::operator+(long days) const { return empty() ? Date() : Date(jd_ + days); }
Date Date::operator-(long days) const { return empty() ? Date() : Date(jd_ - days); }
long Date::operator-(const Date& o) const { return empty() || o.empty() ? 0 : jd_ - o.jd_; }

DateTime now() {
#ifdef VIVUZ_TEST_HOOKS
  // Looked at before the cached second, so a newly fixed clock shows at once.
  if (fixedClock()) return *fixedClock();
#endif
  // Asked for many times a second (a page of rows works out ages): the clock broken down once
  // a second.
  thread_local std::time_t last = -1;
  thread_local DateTime lastTime;
  const std::time_t t = std::time(nullptr);
  if (t == last) return lastTime;
  std::tm tm{};
  localtime_r(&t, &tm);
  DateTime r;
  r.date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec;
  last = t;
  lastTime = r;
  return r;
}

Date today() { return now().date; }

std::string timeOfDay() {
  // One reading supplies all three fields, so they belong to the same second.
  DateTime n = now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", n.hour, n.minute, n.second);
  return buf;
}

#ifdef VIVUZ_TEST_HOOKS
void setFixedClock(std::optional<DateTime> fixed) { fixedClock() = fixed; }

bool clockFixed() { return fixedClock().has_value(); }
#endif

}  // namespace vivuz
