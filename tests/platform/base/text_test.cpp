/*
 * Checks the conversion between UTF-8 and code page 1250, the text helpers that work on UTF-8
 * strings, and the formatting and parsing of numbers. Most tests run a table of inputs and
 * expected results through one loop. They use EXPECT checks, so one failing row does not hide the
 * rows after it. The last test changes the process-wide numeric locale and puts it back at its
 * end.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"

using namespace vivuz;

TEST(Codepage, RoundTripOfSerbianLetters) {
  const std::string s = "LOVAČKO DRUŠTVO ČĆŽŠĐčćžšđ";
  std::string cp = toCp1250(s);
  // The code page has one byte per character, so the byte count must equal the character count of
  // the UTF-8 text.
  EXPECT_EQ(cp.size(), charLen(s));
  EXPECT_EQ(static_cast<unsigned char>(cp[4]), 0xC8);  // Č
  EXPECT_EQ(fromCp1250(cp), s);
  // Every assigned byte survives the trip back.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf = fromCp1250(one);
    // A byte without a character becomes U+FFFD, which has no code to return to. The conversion
    // above still runs for such bytes.
    if (cp1250ToUnicode(static_cast<unsigned char>(b)) == 0xFFFD) continue;
    EXPECT_EQ(toCp1250(utf), one) << b;
  }
}

TEST(Codepage, RefusesCharactersOutsideTheCodePage) {
  // The euro sign in the second string is encodable, so ½ alone must make it fail; the last string
  // is a UTF-8 lead byte with nothing after it.
  for (const char* bad : {"Ж", "€uro ½", "日本", "\xC3"}) {
    std::string out, err;
    EXPECT_FALSE(tryToCp1250(bad, out, &err)) << bad;
    EXPECT_FALSE(err.empty());
  }
  EXPECT_THROW(toCp1250("Živko Жуков"), CodepageError);
  EXPECT_EQ(toCp1250("€"), "\x80");  // the euro sign has a code
}

TEST(Text, CountsCharactersNotBytes) {
  struct Case { std::string got, want; };
  // Centering "Čoka" in 7 leaves 3 fill characters: 1 goes left, 2 right. A negative start counts
  // from the end, and trim strips only trailing blanks.
  const Case cases[] = {
      {padR("Đorđe", 7), "Đorđe  "},
      {padR("Đorđević", 5), "Đorđe"},
      {padL("Šid", 5), "  Šid"},
      {padC("Čoka", 8), "  Čoka  "},
      {padC("Čoka", 7, '*'), "*Čoka**"},
      {subStr("ČĆŽŠĐ", 2, 3), "ĆŽŠ"},
      {subStr("ČĆŽŠĐ", -2), "ŠĐ"},
      {subStr("ČĆŽŠĐ", 9), ""},
      {left("žaba", 2), "ža"},
      {right("žaba", 3), "aba"},
      {right("žaba", 9), "žaba"},
      {trim("  ćao  "), "  ćao"},
      {ltrim("  ćao  "), "ćao  "},
      {allTrim("  ćao  "), "ćao"},
      {upper("lovačko društvo čćžšđ abc"), "LOVAČKO DRUŠTVO ČĆŽŠĐ ABC"},
      {replicate("=-", 3), "=-=-=-"},
      {space(3), "   "},
      {space(-1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(charLen("ČĆŽŠĐ"), 5u);
  // Positions count characters from 1, leaving 0 free to mean not found.
  EXPECT_EQ(at("Š", "ČĆŽŠĐ"), 4);
  EXPECT_EQ(at("X", "ČĆŽŠĐ"), 0);
  EXPECT_EQ(at("", "abc"), 0);
  EXPECT_TRUE(contains("PETROVIĆ MARKO", "VIĆ"));
  EXPECT_FALSE(contains("PETROVIĆ MARKO", ""));
  EXPECT_TRUE(isBlank("  \r\n"));
  EXPECT_FALSE(isBlank(" x "));
}

TEST(Text, OrdersByCodePage1250Code) {
  // A..Z < a..z < Š < Ž < Ć < Č < Đ by their codes 0x8A, 0x8E, 0xC6, 0xC8, 0xD0.
  const std::vector<std::string> ordered = {"A", "Z", "a", "z", "Š", "Ž", "Ć", "Č", "Đ"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_LT(compareCp1250(ordered[i], ordered[i + 1]), 0) << ordered[i];
    EXPECT_GT(compareCp1250(ordered[i + 1], ordered[i]), 0) << ordered[i];
  }
  EXPECT_EQ(compareCp1250("ČIK", "ČIK"), 0);
  EXPECT_LT(compareCp1250("AB", "ABC"), 0);
}

TEST(Numbers, StrStrZeroAndVal) {
  struct Case { double n; int w, d; const char* str; const char* zero; };
  // Halves round away from zero, and 2.675 gives 2.68 although its binary value lies slightly
  // below. The width includes sign and point: -999 needs 4 places, so width 3 gives stars.
  const Case cases[] = {
      {12, 4, 0, "  12", "0012"},
      {2.5, 3, 0, "  3", "003"},
      {-2.5, 3, 0, " -3", "-03"},
      {2.675, 6, 2, "  2.68", "002.68"},
      {-12.5, 8, 2, "  -12.50", "-0012.50"},
      {0, 6, 2, "  0.00", "000.00"},
      {12345, 4, 0, "****", "****"},
      {-999, 3, 0, "***", "***"},
      {-0.001, 5, 2, " 0.00", "00.00"},
      {1234567.891, 12, 2, "  1234567.89", "001234567.89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(c.n, c.w, c.d), c.str) << c.n;
    EXPECT_EQ(strZero(c.n, c.w, c.d), c.zero) << c.n;
  }
  struct V { const char* s; double v; };
  const V vals[] = {{"12AB", 12}, {"AB", 0}, {"  -1.5x", -1.5}, {"", 0}, {"0012", 12},
                    {"1.2.3", 1.2}, {"-", 0}, {" 7 8", 7}};
  for (const auto& v : vals) EXPECT_DOUBLE_EQ(val(v.s), v.v) << v.s;
}

TEST(Numbers, CountsTakeTheNounFormOfTheirNumber) {
  // The last digit picks the form (21 as 1, 204 as 4), except that endings 11, 12 and 14 take the
  // third, as 111 does.
  const std::pair<long, const char*> cases[] = {
      {0, "0 redova"},   {1, "1 red"},      {2, "2 reda"},     {4, "4 reda"},     {5, "5 redova"},
      {11, "11 redova"}, {12, "12 redova"}, {14, "14 redova"}, {21, "21 red"},    {22, "22 reda"},
      {111, "111 redova"}, {112, "112 redova"}, {204, "204 reda"}, {1001, "1001 red"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(countOf(n, "red", "reda", "redova"), text);
}

TEST(Numbers, DecimalPointWhateverTheLocale) {
  // A desktop may run under a locale whose decimal separator is a comma.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because later setlocale calls may overwrite the returned string.
  std::string saved = before ? before : "C";
  for (const char* loc : {"de_DE.UTF-8", "sr_RS.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    // A locale not installed yields null and changes nothing, so it is skipped.
    if (!std::setlocale(LC_NUMERIC, loc)) continue;
    EXPECT_EQ(str(-12.5, 8, 2), "  -12.50") << loc;
    EXPECT_DOUBLE_EQ(val("1.5"), 1.5) << loc;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}
