/*
 * Checks the date value type by its text forms: day arithmetic, reading of typed and stored dates,
 * and a clock that can be pinned so that today's date is predictable.
 */
#include <gtest/gtest.h>

#include "platform/base/date.h"

using namespace vivuz;

TEST(Date, ArithmeticAndForms) {
  Date d = Date::fromYmd(2026, 12, 15);
  // 55 years hold 20075 days plus 14 leap days, and 5 October to 15 December adds 71: 20160.
  EXPECT_EQ((d - 20160).str(), "05.10.1971");
  EXPECT_EQ(d - Date::fromYmd(1971, 10, 5), 20160);
  EXPECT_EQ(d.dtos(), "20261215");
  EXPECT_EQ(d.year(), 2026);
  EXPECT_EQ(d.month(), 12);
  EXPECT_EQ(d.day(), 15);
  EXPECT_EQ(d.dow(), 3);  // a Tuesday
  EXPECT_EQ((Date::fromYmd(2024, 2, 28) + 1).str(), "29.02.2024");
  EXPECT_EQ((Date::fromYmd(2023, 2, 28) + 1).str(), "01.03.2023");

  // An empty date keeps the full width of each form in blanks, and arithmetic leaves it empty.
  Date empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.str(), "  .  .    ");
  EXPECT_EQ(empty.dtos(), "        ");
  EXPECT_TRUE((empty - 5).empty());
}

TEST(Date, ParsesEnteredAndStoredForms) {
  struct Case { const char* text; bool ok; const char* shown; };
  const Case cases[] = {
      {"05.10.1971", true, "05.10.1971"}, {"5.1.2001", true, "05.01.2001"},
      {"  .  .    ", true, "  .  .    "}, {"", true, "  .  .    "},
      {"31.02.2020", false, "  .  .    "}, {"29.02.2023", false, "  .  .    "},
      {"12.13.2020", false, "  .  .    "}, {"ab.cd.efgh", false, "  .  .    "},
      {"01.01.99", false, "  .  .    "},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected result, so a parse that never sets the flag fails.
    bool ok = !c.ok;
    EXPECT_EQ(Date::parse(c.text, &ok).str(), c.shown) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  bool ok = false;
  EXPECT_EQ(Date::fromDtos("19711005", &ok).str(), "05.10.1971");
  EXPECT_TRUE(ok);
  // Eight zeros are a valid empty date; letters also give an empty date, but clear the flag.
  EXPECT_TRUE(Date::fromDtos("00000000", &ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Date::fromDtos("2020AB01", &ok).empty());
  EXPECT_FALSE(ok);
}

TEST(Date, ClockCanBeFixed) {
  setFixedClock(DateTime{Date::fromYmd(2026, 12, 17), 9, 5, 7});
  EXPECT_EQ(today().str(), "17.12.2026");
  EXPECT_EQ(timeOfDay(), "09:05:07");
  // The fixed time outlives the test body unless released here.
  setFixedClock(std::nullopt);
  EXPECT_FALSE(today().empty());
}
