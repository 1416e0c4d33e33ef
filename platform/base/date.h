#pragma once
// Dates as the xBase runtime keeps them: a day number that may be empty, shown and entered
// as "dd.mm.yyyy", stored as "YYYYMMDD". The clock can be fixed by tests.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vivuz {

class Date {
 public:
  Date() = default;  // the empty date
  static Date fromYmd(int year, int month, int day);  // invalid -> empty
  // "dd.mm.yyyy" (also "d.m.yyyy"); blanks or "  .  .    " give the empty date.
  // `ok` is false for text that is neither blank nor a valid date.
  static Date parse(std::string_view text, bool* ok = nullptr);
  static Date fromDtos(std::string_view yyyymmdd, bool* ok = nullptr);
  static bool valid(int year, int month, int day);

  bool empty() const { return jd_ == 0; }
  std::string str() const;   // "dd.mm.yyyy", empty -> "  .  .    "
  std::string dtos() const;  // "YYYYMMDD", empty -> 8 blanks
  int year() const;          // 0 when empty
  int month() const;
  int day() const;
  int dow() const;  // 1 = Sunday ... 7 = Saturday, 0 when empty
  long julian() const { return jd_; }

  Date operator+(long days) const;
  Date operator-(long days) const;
  long operator-(const Date& other) const;  // days between; 0 if either is empty
  auto operator<=>(const Date&) const = default;

 private:
  explicit Date(long jd) : jd_(jd) {}
  long jd_ = 0;
};

struct DateTime {
  Date date;
  int hour = 0, minute = 0, second = 0;
};

// The clock every routine reads. A test may fix it; an empty value returns to real time.
DateTime now();
Date today();
std::string timeOfDay();  // "hh:mm:ss"
#ifdef VIVUZ_TEST_HOOKS
void setFixedClock(std::optional<DateTime> fixed);
// True while a fixed clock is set.
bool clockFixed();
#else
constexpr bool clockFixed() { return false; }
#endif

}  // namespace vivuz
