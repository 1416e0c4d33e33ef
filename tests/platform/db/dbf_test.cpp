// Tables: file layout, fields, records, navigation, delete marks, pack/zap, structures,
// copies, appends from other tables, work areas and damaged files.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <variant>

#include "db_fixture.h"

namespace dbtest {
namespace {

using db::Status;

// Runs the table engine through its public calls and then looks at the result from both sides: as
// values read back through a work area, and as raw bytes of the files in the test's own folder. A
// typical test builds a table with hunters() or createTable, changes rows, closes or commits, and
// compares the bytes or opens the table again. The close or commit matters, since in exclusive use
// a changed row may not be in the file before it. DbTest supplies the starting state that the
// expected values rely on: no open areas, shared use as the default, deleted rows visible and the
// clock at 2025-03-15.
class Tables : public DbTest {};

// Gives two lower-case digits per byte, high half first, so 0xC8 becomes "c8". The loop variable
// must be unsigned: with a signed char, a byte from 0x80 up would give a negative index into the
// digits.
std::string hexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A hex dump "offset: hhhh hhhh ... " with comments stripped to its bytes.
std::string hexDump(const std::string& dump) {
  std::string out;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    // Skips lines without an offset, such as the empty one right after the opening of a raw string
    // literal.
    if (colon == std::string::npos) continue;
    // Forty characters hold exactly one row of 16 bytes: a leading blank, eight groups of four
    // digits and seven blanks between them. A text column to the right would be left out, so its
    // letters a to f could not be taken for digits.
    std::string body = line.substr(colon + 1, 40);
    for (char c : body)
      if (std::isxdigit(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// Tells a file that was replaced from one that was rewritten in place: renaming a new file over
// the old name brings another inode, while writing into the same file keeps it.
ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

TEST_F(Tables, NewTableHasTheDbaseIIIHeaderAndEofMark) {
  ASSERT_TRUE(db::createTable("Nova.dbf", hunterFields()).isOk());
  ASSERT_TRUE(fs::exists(file("Nova.dbf")));  // the name as the caller wrote it
  std::string b = readFile(file("Nova.dbf"));
  const size_t n = hunterFields().size();
  // The size is 32 bytes of header, 32 for each field, two bytes that end the field list and the
  // final 0x1A. With the seven hunter fields that is 224 + 34 + 1 = 259.
  ASSERT_EQ(b.size(), 32 * n + 34 + 1);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03);
  // The year is stored as years since 1900, so 2025 is 125 or 0x7d, followed by month 3 and day
  // 15. The date comes from the fixed clock of the fixture; with the real clock this would fail on
  // another day.
  EXPECT_EQ(hexOf(b.substr(1, 3)), "7d030f");  // 2025-03-15
  EXPECT_EQ(u32(b, 4), 0u);
  EXPECT_EQ(u16(b, 8), 32 * n + 34);
  // The leading 1 is the delete mark that stands before the fields of a row, which makes 58 bytes
  // in total.
  EXPECT_EQ(u16(b, 10), 1 + 4 + 2 + 2 + 30 + 10 + 8 + 1);
  EXPECT_EQ(static_cast<unsigned char>(b[29]), 0xC8);
  // The length is given explicitly because the name is padded with zero bytes, and a string built
  // from the literal alone would end at the first of them.
  EXPECT_EQ(b.substr(32, 11), std::string("KARTON\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  // Field descriptors start at byte 32 and take 32 bytes each. IZNOS is the fifth field, so its
  // descriptor starts at 32 + 4 * 32 = 160, with the width at +16 and the decimals at +17.
  EXPECT_EQ(b[32 + 4 * 32 + 16], 10);  // IZNOS width
  EXPECT_EQ(b[32 + 4 * 32 + 17], 2);   // and decimals
  EXPECT_EQ(b.substr(32 * n + 32, 3), std::string("\x0D\x00\x1A", 3));

  ASSERT_TRUE(db::createTable("SMEMO", {{"TEKST", 'M', 10, 0}, {"K", 'C', 2, 0}}).isOk());
  std::string m = readFile(file("SMEMO.DBF"));
  // A table with a memo field has the high bit set in its version byte: 0x03 becomes 0x83.
  EXPECT_EQ(static_cast<unsigned char>(m[0]), 0x83);
  std::string t = readFile(file("SMEMO.DBT"));
  ASSERT_EQ(t.size(), 512u);
  // The first four bytes of the memo file hold the number of the next free block. Block 0 is this
  // 512-byte header itself, so the first memo can go to block 1.
  EXPECT_EQ(u32(t, 0), 1u);
}

// Pins the whole file, so a change to any byte of the layout shows here. The header says 3 rows, a
// header of 0x62 = 98 bytes (32 * 2 + 34) and rows of 0x0f = 15 bytes (1 + 4 + 10). The file is
// thus 98 + 45 + 1 = 144 bytes, nine lines of the dump.
TEST_F(Tables, WritesTheWorkedExampleByteForByte) {
  ASSERT_TRUE(db::createTable("PRIMER.DBF", {{"KARTON", 'C', 4, 0}, {"IME", 'C', 10, 0}}).isOk());
  db::WorkArea* w = open("PRIMER");
  ASSERT_NE(w, nullptr);
  for (auto [k, i] : {std::pair{"0002", "Petar"}, {"0001", "Ana"}, {"0002", "Marko"}}) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("KARTON", std::string(k)).isOk());
    ASSERT_TRUE(w->put("IME", std::string(i)).isOk());
  }
  // The last row has to reach the file before its bytes are compared.
  db::closeAll();
  EXPECT_EQ(hexOf(readFile(file("PRIMER.DBF"))), hexDump(R"(
00000000: 037d 030f 0300 0000 6200 0f00 0000 0000
00000010: 0000 0000 0000 0000 0000 0000 00c8 0000
00000020: 4b41 5254 4f4e 0000 0000 0043 0000 0000
00000030: 0400 0000 0000 0000 0000 0000 0000 0000
00000040: 494d 4500 0000 0000 0000 0043 0000 0000
00000050: 0a00 0000 0000 0000 0000 0000 0000 0000
00000060: 0d00 2030 3030 3250 6574 6172 2020 2020
00000070: 2020 3030 3031 416e 6120 2020 2020 2020
00000080: 2030 3030 324d 6172 6b6f 2020 2020 201a
)"));
}

// ---- Field values ----

struct PutCase {
  const char* field;
  // Must hold the type the field expects, text for C, a double for N, a Date for D and a bool for
  // L; the cases with another type expect a refusal.
  db::Value value;
  Status status;
  const char* stored;  // the bytes in the record after the put (code page 1250), or null
};

// Puts the cases one after another into the same single row and checks the bytes in the file. Text
// that is too long is cut to the field's width, while a number that is too wide is refused. In the
// expected bytes some literals are split, as in "\xF0" "e", because a hex escape would otherwise
// swallow a following letter from a to f.
TEST_F(Tables, PutStoresEachTypeInItsFormAndRefusesWhatDoesNotFit) {
  const PutCase cases[] = {
      {"IME", std::string("Đorđe Čučković"), Status::Ok,
       "\xD0or\xF0" "e \xC8u\xE8kovi\xE6                "},
      {"IME", std::string("Ovo je ime koje je duže od trideset znakova"), Status::Ok,
       "Ovo je ime koje je du\x9E" "e od tri"},
      {"IME", std::string("Zhōu"), Status::Invalid, nullptr},  // ō is not in code page 1250
      {"IZNOS", 1234.5, Status::Ok, "   1234.50"},
      {"IZNOS", -12.5, Status::Ok, "    -12.50"},
      {"IZNOS", 0.0, Status::Ok, "      0.00"},
      {"IZNOS", 0.005, Status::Ok, "      0.01"},
      {"IZNOS", 1234567.0, Status::Ok, "1234567.00"},
      {"IZNOS", 12345678.0, Status::Invalid, nullptr},  // needs 11 places
      {"CLAN", Date::fromYmd(2024, 2, 29), Status::Ok, "20240229"},
      {"CLAN", Date(), Status::Ok, "        "},
      {"AKTIVAN", true, Status::Ok, "T"},
      {"AKTIVAN", false, Status::Ok, "F"},
      {"IZNOS", std::string("12"), Status::Invalid, nullptr},  // wrong type
      {"CLAN", 5.0, Status::Invalid, nullptr},
      {"NEMA", std::string("x"), Status::Invalid, nullptr},  // unknown field
  };
  db::WorkArea* w = hunters("H", {{"0001", "Pera"}});
  ASSERT_NE(w, nullptr);
  const auto& fields = w->fields();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string before = readFile(file("H.DBF"));
    db::Result r = w->put(c.field, c.value);
    EXPECT_EQ(r.status, c.status) << r.message;
    // In exclusive use a put may stay in memory, so the commit is needed for both checks: to see a
    // stored value in the file, and to notice a refused value that changed the row after all.
    db::commitAll();
    std::string after = readFile(file("H.DBF"));
    if (!c.stored) {
      EXPECT_EQ(before, after) << "a refused value must leave the row as it was";
      EXPECT_FALSE(r.message.empty());
      continue;
    }
    int pos = w->fieldPos(c.field);
    // Finds the field inside the row: one byte for the delete mark, then the widths of the fields
    // before it. fieldPos counts from 1, so for IZNOS, the fifth, the loop adds four widths: 1 + 4
    // + 2 + 2 + 30 = 39.
    size_t off = 1;
    for (int i = 0; i + 1 < pos; ++i) off += static_cast<size_t>(fields[static_cast<size_t>(i)].len);
    // The header length is also the offset of the first row, and this table has just one.
    size_t rec = u16(after, 8);
    EXPECT_EQ(after.substr(rec + off, std::strlen(c.stored)), c.stored);
  }
  // The unconvertible character is named in the message.
  db::Result r = w->put("IME", std::string("Zhōu"));
  EXPECT_NE(r.message.find("ō"), std::string::npos) << r.message;
}

TEST_F(Tables, GetReturnsTheValuesPutAndFieldNamesAnyCase) {
  db::WorkArea* w = hunters("H", {{"0007", "Šćepan Žarić"}});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->put("iznos", -7.25).isOk());
  ASSERT_TRUE(w->put("Clan", Date::fromYmd(2001, 12, 31)).isOk());
  ASSERT_TRUE(w->put(std::string("AKT") + "IVAN", true).isOk());
  // Closing and opening again makes the reads below come from the files instead of a row still
  // held by the area.
  db::closeAll();
  w = open("h");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->getC("KARTON"), "0007");
  // The padding counts characters, not UTF-8 bytes: the name has 12 letters and blanks, so 18
  // blanks fill the width of 30 even though four of its letters take two bytes here.
  EXPECT_EQ(w->getC("IME"), "Šćepan Žarić" + std::string(18, ' '));
  EXPECT_DOUBLE_EQ(w->getN("IZNOS"), -7.25);
  EXPECT_EQ(w->getD("CLAN"), Date::fromYmd(2001, 12, 31));
  EXPECT_TRUE(w->getL("AKTIVAN"));
  EXPECT_TRUE(w->lastResult().isOk());
  EXPECT_EQ(std::get<double>(w->get(" iznos ")), -7.25);
  EXPECT_TRUE(w->hasField("ime"));
  EXPECT_EQ(w->fieldPos("POD"), 2);
  EXPECT_EQ(w->fieldPos("NEMA"), 0);

  db::Value v;
  // An unknown field is reported in the returned result and the value comes back as empty text.
  // The typed getters have no result to return, so their error is left in lastResult(), as checked
  // below for IZNOS.
  EXPECT_EQ(w->read("NEMA", v).status, Status::Invalid);
  EXPECT_EQ(std::get<std::string>(v), "");
  EXPECT_EQ(w->getC("IZNOS"), "");  // not a text field
  EXPECT_EQ(w->lastResult().status, Status::Invalid);

  // A blank row: empty text, zero, empty date, false.
  ASSERT_TRUE(w->appendBlank().isOk());
  EXPECT_EQ(w->getC("KARTON"), "    ");
  EXPECT_EQ(w->getN("IZNOS"), 0);
  EXPECT_TRUE(w->getD("CLAN").empty());
  EXPECT_FALSE(w->getL("AKTIVAN"));
  // The error left by the wrong-type read above is gone: lastResult() tells of later work, not of
  // the first failure since the table was opened.
  EXPECT_TRUE(w->lastResult().isOk());
}

// The memo block number stored in row `recno` of a table with fields K C2, TEKST M10.
uint32_t memoBlock(const std::string& dbf, long recno) {
  // Goes past the header, the rows before this one, the delete mark and the two bytes of K. For
  // row 2 of such a table that is 98 + 13 + 1 + 2 = 114.
  size_t off = u16(dbf, 8) + static_cast<size_t>(recno - 1) * u16(dbf, 10) + 1 + 2;
  std::string f = dbf.substr(off, 10);
  // The number is stored as text padded with blanks on the left; a field of ten blanks means the
  // row has no memo and gives 0.
  size_t b = f.find_first_not_of(' ');
  return b == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(f.substr(b)));
}

TEST_F(Tables, MemoFieldsKeepTextsOfAnyLength) {
  ASSERT_TRUE(db::createTable("M", {{"K", 'C', 2, 0}, {"TEKST", 'M', 10, 0}}).isOk());
  db::WorkArea* w = open("M");
  ASSERT_NE(w, nullptr);
  // The lengths sit around the edge of a block. With the two end bytes, 510 fills one block of 512
  // exactly, 511 and 512 need two, and 1500 needs three.
  const std::vector<size_t> lengths = {0, 1, 510, 511, 512, 1500};
  std::vector<std::string> texts;
  for (size_t len : lengths) {
    std::string text;
    for (size_t i = 0; i < len; ++i) text += i % 50 == 49 ? '\n' : static_cast<char>('a' + i % 26);
    texts.push_back(text);
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("TEKST", text).isOk());
  }
  // Added to texts but not to lengths, so lengths covers rows 1 to 6 and this is row 7. Its length
  // in UTF-8 differs from its length in the file, so the block arithmetic below leaves it out.
  texts.push_back("Čitanje, pisanje: žđšćč ŽĐŠĆČ");
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("TEKST", texts.back()).isOk());
  db::closeAll();

  std::string dbf = readFile(file("M.DBF")), dbt = readFile(file("M.DBT"));
  EXPECT_EQ(memoBlock(dbf, 1), 0u);  // an empty memo takes no block
  // Each memo ends with 1A 1A inside its own blocks: ceil((len + 2) / 512) of them.
  for (long r = 2; r <= 6; ++r) {
    uint32_t b = memoBlock(dbf, r);
    size_t len = lengths[static_cast<size_t>(r - 1)];
    ASSERT_GE(dbt.size(), b * 512 + len + 2);
    EXPECT_EQ(dbt.substr(b * 512 + len, 2), "\x1A\x1A") << "row " << r;
    if (r < 6) {
      // Adding 511 before the division rounds up. If row 2 starts at block 1, rows 3 to 6 start at
      // 2, 3, 5 and 7: each memo begins right after the last block of the one before.
      EXPECT_EQ(memoBlock(dbf, r + 1), b + (len + 2 + 511) / 512) << "row " << r;
    }
  }
  // The text of row 7 fits in one block, so the free space begins one block after its start.
  EXPECT_EQ(u32(dbt, 0), memoBlock(dbf, 7) + 1);  // next free block

  w = open("M");
  ASSERT_NE(w, nullptr);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(w->goTo(static_cast<long>(i + 1)).isOk());
    EXPECT_EQ(w->getC("TEKST"), texts[i]) << "row " << i + 1;
  }
  // A shorter text goes back into the same blocks; a longer one moves to the end.
  ASSERT_TRUE(w->goTo(6).isOk());
  ASSERT_TRUE(w->put("TEKST", std::string("kratko")).isOk());
  ASSERT_TRUE(w->goTo(2).isOk());
  // Row 2 held one character in a single block; 700 + 2 bytes need two, and the next block belongs
  // to row 3. Writing in place would run over that memo, so the text must land beyond row 7.
  ASSERT_TRUE(w->put("TEKST", std::string(700, 'x')).isOk());
  db::closeAll();
  std::string dbf2 = readFile(file("M.DBF"));
  EXPECT_EQ(memoBlock(dbf2, 6), memoBlock(dbf, 6));
  EXPECT_GT(memoBlock(dbf2, 2), memoBlock(dbf, 7));
  w = open("M");
  ASSERT_TRUE(w->goTo(6).isOk());
  EXPECT_EQ(w->getC("TEKST"), "kratko");
  ASSERT_TRUE(w->goTo(2).isOk());
  EXPECT_EQ(w->getC("TEKST"), std::string(700, 'x'));
}

// ---- Navigation, delete marks, hide-deleted, filters ----

TEST_F(Tables, NavigatesInRecordOrderWithEofAndBof) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}, {"0002", "B"}, {"0003", "C"}});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lastRec(), 3);
  EXPECT_EQ(walk(w), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(walkBack(w), (std::vector<long>{3, 2, 1}));

  ASSERT_TRUE(w->goBottom().isOk());
  ASSERT_TRUE(w->skip(1).isOk());
  EXPECT_TRUE(w->eof());
  // Past the end the record number is one more than the number of rows, here 3 + 1.
  EXPECT_EQ(w->recNo(), 4);
  EXPECT_EQ(w->getC("KARTON"), "    ");  // the blank row at eof
  ASSERT_TRUE(w->skip(-1).isOk());  // back from eof to the last row
  EXPECT_EQ(w->recNo(), 3);
  EXPECT_FALSE(w->eof());

  ASSERT_TRUE(w->goTop().isOk());
  ASSERT_TRUE(w->skip(-1).isOk());
  EXPECT_TRUE(w->bof());
  EXPECT_EQ(w->recNo(), 1);  // stays on the first row
  // bof() is only a flag and the area still stands on row 1, so moving by 2 reaches row 3, not row
  // 2. The move also clears the flag.
  ASSERT_TRUE(w->skip(2).isOk());
  EXPECT_EQ(w->recNo(), 3);
  EXPECT_FALSE(w->bof());
  ASSERT_TRUE(w->skip(-2).isOk());
  EXPECT_EQ(w->recNo(), 1);

  EXPECT_EQ(w->goTo(9).status, Status::Invalid);
  // A failed goTo does not leave the area on its former row: it stands at the end, so a caller
  // that ignores the result reads the blank row.
  EXPECT_TRUE(w->eof());
  EXPECT_TRUE(w->goTo(2).isOk());
  EXPECT_EQ(w->getC("IME").substr(0, 1), "B");

  ASSERT_TRUE(db::createTable("PRAZNA", hunterFields()).isOk());
  db::WorkArea* e = open("PRAZNA");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->eof());
  // With no rows both ends are reached at once, and the record number is 1, which is again one
  // past the last row.
  EXPECT_TRUE(e->bof());
  EXPECT_EQ(e->recNo(), 1);
  EXPECT_EQ(e->lastRec(), 0);
  EXPECT_TRUE(e->skip(1).isOk());
  EXPECT_TRUE(e->eof());
  EXPECT_EQ(e->put("IME", std::string("x")).status, Status::Invalid);  // no current row
}

// The marks go on rows 1, 3 and 5, so each check can tell the hidden rows from the shown ones by
// number. The settings are switched while the table stays open, which shows that moves follow the
// current setting and not the one in force at opening.
TEST_F(Tables, HideDeletedAndFiltersHideRowsFromMovesButNotFromCountsOrGoTo) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}, {"0002", "B"}, {"0003", "C"},
                                  {"0004", "D"}, {"0005", "E"}});
  ASSERT_NE(w, nullptr);
  for (long r : {1L, 3L, 5L}) {
    ASSERT_TRUE(w->goTo(r).isOk());
    ASSERT_TRUE(w->deleteRec().isOk());
    EXPECT_TRUE(w->deleted());
  }
  EXPECT_EQ(walk(w), (std::vector<long>{1, 2, 3, 4, 5}));  // setting off: all rows
  db::setHideDeleted(true);
  EXPECT_EQ(walk(w), (std::vector<long>{2, 4}));
  EXPECT_EQ(walkBack(w), (std::vector<long>{4, 2}));
  EXPECT_EQ(w->lastRec(), 5);
  ASSERT_TRUE(w->goTo(3).isOk());  // go-to still reaches a deleted row
  EXPECT_TRUE(w->deleted());
  // The deleted row 3 also meets the condition but is hidden, so the search stops at row 4. Going
  // on finds nothing, because row 5 is deleted too, and leaves the area at the end.
  EXPECT_TRUE(w->locate([](db::WorkArea& a) { return a.getC("KARTON") >= "0003"; }));
  EXPECT_EQ(w->recNo(), 4);
  EXPECT_FALSE(w->continueLocate());
  EXPECT_TRUE(w->eof());

  ASSERT_TRUE(w->goTo(3).isOk());
  ASSERT_TRUE(w->recall().isOk());
  EXPECT_EQ(walk(w), (std::vector<long>{2, 3, 4}));

  // A filter has the same reach, and both apply together.
  w->setFilter([](db::WorkArea& a) { return a.getC("KARTON") != "0003"; });
  EXPECT_EQ(walk(w), (std::vector<long>{2, 4}));
  db::setHideDeleted(false);
  EXPECT_EQ(walk(w), (std::vector<long>{1, 2, 4, 5}));
  w->setFilter([](db::WorkArea&) { return false; });
  ASSERT_TRUE(w->goTop().isOk());
  // When the filter lets no row through, the area behaves like an empty table, with both flags
  // set.
  EXPECT_TRUE(w->eof());
  EXPECT_TRUE(w->bof());
  // An empty function takes the filter away.
  w->setFilter({});
  EXPECT_EQ(walk(w).size(), 5u);

  std::vector<std::string> seen;
  // The first function is run on the rows that pass the second one. Rows 1 and 5 are still marked
  // deleted while row 3 was recalled, which leaves B, C and D.
  ASSERT_TRUE(w->eval([&](db::WorkArea& a) { seen.push_back(a.getC("IME").substr(0, 1)); },
                      [](db::WorkArea& a) { return !a.deleted(); })
                  .isOk());
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "C", "D"}));
  ASSERT_TRUE(w->goTo(4).isOk());
  seen.clear();
  // With true as the last argument the run starts at the current row, 4, instead of the top. Row 5
  // is included despite its mark, since hiding is off and no condition is given.
  ASSERT_TRUE(w->eval([&](db::WorkArea& a) { seen.push_back(a.getC("KARTON")); }, {}, true).isOk());
  EXPECT_EQ(seen, (std::vector<std::string>{"0004", "0005"}));
}

TEST_F(Tables, PackRemovesDeletedRowsIntoANewFileAndZapEmpties) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}, {"0002", "B"}, {"0003", "C"}, {"0004", "D"}});
  ASSERT_NE(w, nullptr);
  for (long r : {1L, 3L}) {
    ASSERT_TRUE(w->goTo(r).isOk());
    ASSERT_TRUE(w->deleteRec().isOk());
  }
  // Taken before the pack, to be compared with the inode of the file that has the name afterwards.
  ino_t before = inodeOf(file("H.DBF"));
  ASSERT_TRUE(w->pack().isOk());
  EXPECT_NE(inodeOf(file("H.DBF")), before);  // written anew and renamed into place
  EXPECT_EQ(w->lastRec(), 2);
  // Rows are numbered anew: the former rows 2 and 4 are now 1 and 2, and the area stands on the
  // first. Record numbers remembered from before a pack no longer fit.
  EXPECT_EQ(w->recNo(), 1);
  EXPECT_EQ(w->getC("KARTON"), "0002");
  ASSERT_TRUE(w->goTo(2).isOk());
  EXPECT_EQ(w->getC("KARTON"), "0004");
  EXPECT_FALSE(w->deleted());
  // The table stays usable and exclusive after the swap.
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("KARTON", std::string("0009")).isOk());
  db::closeAll();
  std::string b = readFile(file("H.DBF"));
  // Two rows left by the pack and the one appended after it; the size check below makes sure that
  // no bytes of the old four rows remain behind them.
  EXPECT_EQ(u32(b, 4), 3u);
  EXPECT_EQ(b.size(), u16(b, 8) + 3u * u16(b, 10) + 1);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(static_cast<unsigned char>(b[29]), 0xC8);
  // The temporary file of a pack must have been renamed, so no name with ".new" may remain in the
  // folder.
  for (auto e : std::vector<fs::directory_entry>(fs::directory_iterator(dir.path()), {}))
    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << "left behind";

  w = open("H");
  ASSERT_TRUE(w->zap().isOk());
  EXPECT_EQ(w->lastRec(), 0);
  EXPECT_TRUE(w->eof());
  db::closeAll();
  b = readFile(file("H.DBF"));
  // An emptied table is its header and the final 0x1A.
  EXPECT_EQ(b.size(), u16(b, 8) + 1u);

  // Both need the table to themselves.
  w = open("H", db::OpenMode::Shared);
  EXPECT_EQ(w->pack().status, Status::Invalid);
  EXPECT_EQ(w->zap().status, Status::Invalid);
}

TEST_F(Tables, RewritingKeepsTheCodePageMarkFound) {
  ASSERT_TRUE(db::createTable("S", {{"A", 'C', 3, 0}}).isOk());
  std::string b = readFile(file("S.DBF"));
  b[29] = 0x00;  // a table from a tool that does not mark the code page
  writeFile(file("S.DBF"), b);
  db::WorkArea* w = open("S");
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->deleteRec().isOk());
  ASSERT_TRUE(w->pack().isOk());
  db::closeAll();
  // The pack writes a new file, so the mark has to be carried over from the old one; a fresh
  // header would have 0xC8 here.
  EXPECT_EQ(readFile(file("S.DBF"))[29], 0x00);
  ASSERT_TRUE(db::createTable("S", {{"B", 'C', 3, 0}}).isOk());
  // Creating a table over an existing one takes over the mark of the replaced file as well, though
  // the fields are different.
  EXPECT_EQ(readFile(file("S.DBF"))[29], 0x00);
}

// ---- Structures ----

TEST_F(Tables, StructureTablesCreateTablesAndReplaceOldOnes) {
  ASSERT_TRUE(db::createStructTable("pomocna").isOk());
  EXPECT_TRUE(fs::exists(file("pomocna.dbf")));
  db::WorkArea* w = open("POMOCNA");  // found whatever the case
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->fields().size(), 4u);
  struct Row { const char* name; const char* type; double len, dec; };
  // The names and types are untidy on purpose of the checks below: trailing blanks, small letters
  // and a lower-case type must come out as USERID_, IZNOS and 'D'.
  for (Row r : {Row{"UserID_   ", "C", 20, 0}, Row{"iznos", "N", 12, 2}, Row{"Datum", "d", 8, 0},
                Row{"OK", "L", 1, 0}, Row{"Napomena", "M", 10, 0}}) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("field_name", std::string(r.name)).isOk());
    ASSERT_TRUE(w->put("field_type", std::string(r.type)).isOk());
    ASSERT_TRUE(w->put("field_len", r.len).isOk());
    ASSERT_TRUE(w->put("field_dec", r.dec).isOk());
  }
  db::closeAll();

  // Replaces a table of that name with whatever it held.
  ASSERT_TRUE(db::createTable("USER.CFG", {{"X", 'C', 1, 0}}).isOk());
  w = open("USER.CFG");
  ASSERT_TRUE(w->appendBlank().isOk());
  db::closeAll();
  ASSERT_TRUE(db::createFromStructTable("USER.CFG", "pomocna").isOk());
  std::vector<db::FieldDef> got;
  ASSERT_TRUE(db::readStructure(file("USER.CFG"), got).isOk());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].name, "USERID_");
  EXPECT_EQ(got[0].len, 20);
  EXPECT_EQ(got[1].name, "IZNOS");
  EXPECT_EQ(got[1].type, 'N');
  EXPECT_EQ(got[1].dec, 2);
  EXPECT_EQ(got[2].type, 'D');
  EXPECT_EQ(got[4].type, 'M');
  // The memo field in the list brings a memo file with it, named after the table with its
  // extension replaced.
  EXPECT_TRUE(fs::exists(file("USER.DBT")));
  w = open("USER.CFG");
  EXPECT_EQ(w->lastRec(), 0);

  // Copy of the structure: every field, no rows.
  ASSERT_TRUE(w->copyStructure("PRAZNA").isOk());
  ASSERT_TRUE(db::readStructure("PRAZNA", got).isOk());
  // Still five, not ten: readStructure replaces what the vector held.
  EXPECT_EQ(got.size(), 5u);

  // Bad field lists are refused before anything is written.
  for (const auto& bad : std::vector<std::vector<db::FieldDef>>{
           {}, {{"A", 'C', 0, 0}}, {{"A", 'C', 300, 0}}, {{"A", 'X', 1, 0}},
           {{"PREDUGACKO_IME", 'C', 1, 0}}, {{"A", 'C', 1, 0}, {"a", 'N', 2, 0}},
           {{"N", 'N', 5, 4}}, {{"1A", 'C', 1, 0}}}) {
    // In order, the lists fail for having no fields, no width, too great a width, an unknown type,
    // a name of 14 characters, the same name twice but for case, a number of width 5 whose 4
    // decimals and point leave no digit in front, and a name that starts with a digit.
    db::Result r = db::createTable("LOSA", bad);
    EXPECT_EQ(r.status, Status::Invalid) << r.message;
  }
  EXPECT_FALSE(fs::exists(file("LOSA.DBF")));
}

TEST_F(Tables, CopyToWritesTheVisibleRowsThatMeetTheCondition) {
  db::WorkArea* w = hunters("H", {{"0001", "Ana"}, {"0002", "Bora"}, {"0003", "Ceca"}, {"0004", "Dule"}});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->goTo(2).isOk());
  ASSERT_TRUE(w->deleteRec().isOk());
  ASSERT_TRUE(w->goTo(3).isOk());
  db::setHideDeleted(true);
  // Two rows drop out for different reasons: row 2 because it is deleted and hidden, row 4 because
  // of the condition. Rows 1 and 3 become rows 1 and 2 of the copy. The extension given is used as
  // it stands.
  ASSERT_TRUE(w->copyTo("143005.XXX", [](db::WorkArea& a) { return a.getC("KARTON") != "0004"; }).isOk());
  EXPECT_EQ(w->recNo(), 3);  // the caller's row is kept
  db::WorkArea* x = open("143005.XXX", db::OpenMode::Exclusive, "X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->alias(), "X");
  EXPECT_EQ(x->lastRec(), 2);
  EXPECT_EQ(x->getC("KARTON"), "0001");
  x->skip(1);
  EXPECT_EQ(x->getC("KARTON"), "0003");
  EXPECT_EQ(x->fields().size(), hunterFields().size());
  db::closeArea("X");

  // Without the setting, deleted rows are copied with their mark.
  db::setHideDeleted(false);
  ASSERT_TRUE(w->copyTo(file("SVE.DBF")).isOk());
  x = open("SVE");
  ASSERT_TRUE(x->goTo(2).isOk());
  EXPECT_TRUE(x->deleted());
  EXPECT_EQ(x->lastRec(), 4);
}

// The source differs from the target in field order, widths and decimals, has one field the target
// lacks (VISAK, which is dropped) and lacks others. Text is cut to fit, while a number that cannot
// fit stops the whole append.
TEST_F(Tables, AppendFromMatchesFieldsByName) {
  ASSERT_TRUE(db::createTable("STARA", {{"IME", 'C', 40, 0}, {"KARTON", 'C', 4, 0},
                                        {"IZNOS", 'N', 12, 3}, {"VISAK", 'C', 5, 0},
                                        {"CLAN", 'D', 8, 0}}).isOk());
  db::WorkArea* s = open("STARA");
  ASSERT_TRUE(s->appendBlank().isOk());
  ASSERT_TRUE(s->put("IME", std::string("Ime koje je mnogo duže od trideset slova")).isOk());
  ASSERT_TRUE(s->put("KARTON", std::string("0042")).isOk());
  ASSERT_TRUE(s->put("IZNOS", 12.345).isOk());
  ASSERT_TRUE(s->put("VISAK", std::string("xx")).isOk());
  ASSERT_TRUE(s->put("CLAN", Date::fromYmd(2020, 1, 2)).isOk());
  ASSERT_TRUE(s->appendBlank().isOk());
  ASSERT_TRUE(s->put("KARTON", std::string("0043")).isOk());
  ASSERT_TRUE(s->deleteRec().isOk());
  db::closeAll();

  db::WorkArea* w = hunters("NOVA", {});
  ASSERT_TRUE(w->appendFrom("STARA").isOk());
  EXPECT_EQ(w->lastRec(), 2);
  ASSERT_TRUE(w->goTo(1).isOk());
  EXPECT_EQ(w->getC("IME"), "Ime koje je mnogo duže od trid");  // cut to 30
  EXPECT_EQ(w->getC("KARTON"), "0042");
  EXPECT_DOUBLE_EQ(w->getN("IZNOS"), 12.35);  // to the target's decimals
  EXPECT_EQ(w->getD("CLAN"), Date::fromYmd(2020, 1, 2));
  EXPECT_EQ(w->getC("POD"), "  ");  // missing in the source: empty
  ASSERT_TRUE(w->goTo(2).isOk());
  EXPECT_TRUE(w->deleted());

  // With hide-deleted, deleted source rows stay behind.
  db::setHideDeleted(true);
  ASSERT_TRUE(w->appendFrom("STARA").isOk());
  // One more row and not two: 0042 came over again and the deleted 0043 did not.
  EXPECT_EQ(w->lastRec(), 3);
  db::setHideDeleted(false);

  // A number that does not fit is refused, and nothing at all is appended.
  db::closeAll();
  s = open("STARA");
  ASSERT_TRUE(s->appendBlank().isOk());
  ASSERT_TRUE(s->put("IZNOS", 12345678.5).isOk());  // fits N 12,3, not N 10,2
  db::closeAll();
  w = open("NOVA");
  db::Result r = w->appendFrom("STARA");
  EXPECT_EQ(r.status, Status::Invalid);
  EXPECT_NE(r.message.find("IZNOS"), std::string::npos) << r.message;
  // The two earlier source rows would fit, and they come before the bad one, yet the count is
  // still 3. The append is all or nothing, so a failed one can be repeated without doubling rows.
  EXPECT_EQ(w->lastRec(), 3);
  EXPECT_EQ(w->appendFrom("NEMA").status, Status::Missing);
}

// ---- Work areas ----

TEST_F(Tables, WorkAreasOpenByNameOrPathUnderAliasesAndSelect) {
  ASSERT_TRUE(db::createTable("vivuz.dbf", hunterFields()).isOk());
  ASSERT_TRUE(db::createTable("FINANS.DBF", {{"KARTON", 'C', 4, 0}}).isOk());
  EXPECT_EQ(db::selected(), 1);
  EXPECT_EQ(db::current(), nullptr);

  db::OpenOptions o;
  ASSERT_TRUE(db::use("VIVUZ", o).isOk());  // bare name, other case
  // Kept to show later that the area object stays the same while other areas are opened and
  // selected.
  db::WorkArea* v = db::current();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->alias(), "VIVUZ");
  EXPECT_EQ(v->number(), 1);
  EXPECT_EQ(v->path(), file("vivuz.dbf"));
  EXPECT_FALSE(v->exclusive());  // the default mode is shared

  o.alias = "fin";
  o.mode = db::OpenMode::Exclusive;
  ASSERT_TRUE(db::use(file("FINANS.DBF"), o).isOk());  // full path
  // Opening takes a new area by default and selects it, so area 1 keeps its table.
  EXPECT_EQ(db::selected(), 2);
  EXPECT_EQ(db::current()->alias(), "FIN");
  EXPECT_TRUE(db::current()->exclusive());
  EXPECT_EQ(db::area("Fin"), db::area(2));

  // The same alias twice is refused; the areas stay as they were.
  db::OpenOptions dup;
  dup.alias = "VIVUZ";
  // A refused open must not change the selection either, or the caller's next call would work on
  // another table.
  EXPECT_EQ(db::use("FINANS", dup).status, Status::Invalid);
  EXPECT_EQ(db::selected(), 2);

  int remembered = db::selected();
  EXPECT_TRUE(db::select("vivuz"));
  EXPECT_EQ(db::current(), v);
  EXPECT_FALSE(db::select("NEMA"));
  // Areas can be selected by number too, which is how code puts back the selection it found.
  db::select(remembered);
  EXPECT_EQ(db::current()->alias(), "FIN");

  // Reusing the selected area closes what it held.
  db::OpenOptions same;
  same.newArea = false;
  same.alias = "DRUGA";
  ASSERT_TRUE(db::use("FINANS", same).isOk());
  EXPECT_EQ(db::selected(), 2);
  // The old alias disappears with the table the area held, even though the same file is open there
  // again under the new one.
  EXPECT_EQ(db::area("FIN"), nullptr);
  EXPECT_EQ(db::current()->alias(), "DRUGA");

  db::closeArea("VIVUZ");
  EXPECT_EQ(db::area(1), nullptr);
  o = {};
  ASSERT_TRUE(db::use("VIVUZ", o).isOk());
  EXPECT_EQ(db::selected(), 1);  // the lowest free area
  db::select(0);
  // Selecting 0 picks the lowest free area. Areas 1 and 2 are in use, so it is 3, and it stays
  // empty until something is opened there.
  EXPECT_EQ(db::selected(), 3);
  EXPECT_EQ(db::current(), nullptr);

  db::setDefaultExclusive(true);
  db::closeAll();
  EXPECT_EQ(db::area(1), nullptr);
  EXPECT_EQ(db::area(2), nullptr);
  ASSERT_TRUE(db::use("VIVUZ").isOk());
  // An open without options follows the default setting, which was shared in the first part of
  // this test.
  EXPECT_TRUE(db::current()->exclusive());

  db::Result r = db::use("NEPOSTOJI");
  EXPECT_EQ(r.status, Status::Missing);
  EXPECT_NE(r.message.find("NEPOSTOJI"), std::string::npos);
}

// Goes through the three ways a shared area may write: a lock on the row, the lock that comes with
// an appended row, and a lock on the whole table. Without one of them both a put and a delete are
// refused.
TEST_F(Tables, SharedUseNeedsALockToWrite) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}});
  db::closeAll();
  w = open("H", db::OpenMode::Shared);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->put("IME", std::string("B")).status, Status::Invalid);
  EXPECT_EQ(w->deleteRec().status, Status::Invalid);
  ASSERT_TRUE(w->rlock().isOk());
  EXPECT_TRUE(w->isLocked(1));
  EXPECT_TRUE(w->put("IME", std::string("B")).isOk());
  w->unlock();
  EXPECT_FALSE(w->isLocked(1));
  ASSERT_TRUE(w->appendBlank().isOk());  // a new row is locked for its writer
  EXPECT_TRUE(w->isLocked(2));
  EXPECT_TRUE(w->put("IME", std::string("C")).isOk());
  w->unlock();
  ASSERT_TRUE(w->flock().isOk());
  ASSERT_TRUE(w->goTo(1).isOk());
  // The file lock covers every row, so row 1 can be changed without a row lock of its own.
  EXPECT_TRUE(w->put("IME", std::string("D")).isOk());
  w->unlock();

  db::OpenOptions ro;
  ro.readOnly = true;
  ro.alias = "RO";
  ASSERT_TRUE(db::use("H", ro).isOk());
  EXPECT_EQ(db::current()->appendBlank().status, Status::Invalid);
  // The read-only area opens on row 1 and sees the last value written through the other area,
  // since that row was written out when its lock was released.
  EXPECT_EQ(db::current()->getC("IME").substr(0, 1), "D");
}

TEST_F(Tables, ExclusiveUseWritesTheRowWhenTheAreaMovesCommitsOrCloses) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}, {"0002", "B"}});
  ASSERT_TRUE(w->createIndex("K", "KARTON").isOk());
  // Brings the rows and the index to the disk first, so that the bytes kept in `before` are
  // complete and a later difference can come only from the change to row 1.
  ASSERT_TRUE(w->commit().isOk());
  const std::string before = readFile(file("H.DBF"));
  ASSERT_TRUE(w->goTo(1).isOk());
  ASSERT_TRUE(w->put("KARTON", std::string("0009")).isOk());
  EXPECT_EQ(w->getC("KARTON"), "0009");  // the area sees its change at once
  EXPECT_EQ(readFile(file("H.DBF")), before);  // nobody else can look at the file
  EXPECT_TRUE(w->seek("0009"));          // a move writes the row and its keys first
  EXPECT_EQ(w->recNo(), 1);
  // The old key has to leave the index when the new one enters; otherwise this search would still
  // lead to row 1.
  EXPECT_FALSE(w->seek("0001"));
  EXPECT_EQ(readFile(file("H.DBF")), before);  // into the exclusive work, on the disk at its commit
  ASSERT_TRUE(w->commit().isOk());
  EXPECT_NE(readFile(file("H.DBF")), before);
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("KARTON", std::string("0005")).isOk());
  ASSERT_TRUE(w->deleteRec().isOk());
  db::closeAll();  // closing writes the last row
  w = open("H");
  ASSERT_TRUE(w->orderListAdd("K").isOk());
  // In key order: 0002 is row 2, 0005 is row 3 and 0009 is row 1. Row 3 shows although it is
  // deleted, since hiding is off.
  EXPECT_EQ(walk(w), (std::vector<long>{2, 3, 1}));
  ASSERT_TRUE(w->goTo(3).isOk());
  EXPECT_TRUE(w->deleted());
  EXPECT_TRUE(db::checkIndex("K", "H").isOk());
}

// ---- Damaged files ----

struct Damage {
  const char* what;
  // Changes a copy of a good file in place. It is a std::function because some cases capture the
  // header and row lengths.
  std::function<void(std::string&)> edit;
};

TEST_F(Tables, DamagedTablesAreReportedNamingTheFile) {
  db::WorkArea* w = hunters("DOBRA", {{"0001", "A"}, {"0002", "B"}, {"0003", "C"}});
  ASSERT_NE(w, nullptr);
  db::closeAll();
  const std::string good = readFile(file("DOBRA.DBF"));
  const size_t hdr = u16(good, 8), rec = u16(good, 10);
  // The edits aim at fixed places of the header: the row count at byte 4, the header length at 8
  // and 9, the row length at 10 and the first descriptor at 32. Seven descriptors end at 32 * 8 =
  // 256, where the terminator stands. For DOBRA the header is 258 bytes and a row 58.
  const std::vector<Damage> cases = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"short header", [](std::string& b) { b.resize(20); }},
      {"cut in a record", [&](std::string& b) { b.resize(hdr + rec + rec / 2); }},
      {"cut in the header", [&](std::string& b) { b.resize(hdr - 10); }},
      {"unknown version", [](std::string& b) { b[0] = 0x30; }},
      {"header length beyond the file", [](std::string& b) { b[8] = '\xFF'; b[9] = '\x7F'; }},
      {"header length too small", [](std::string& b) { b[8] = 40; b[9] = 0; }},
      {"record length disagrees", [](std::string& b) { b[10] = static_cast<char>(b[10] + 1); }},
      {"no terminator", [&](std::string& b) { b[32 * 8] = 'X'; b[32 * 8 + 1] = 'X'; }},
      {"terminator missing, descriptor runs out",
       [&](std::string& b) { std::memset(&b[32 * 8], 'A', 2); b[8] = static_cast<char>(32 * 8 + 2); }},
      {"unknown field type", [](std::string& b) { b[32 + 11] = 'Q'; }},
      {"field without a name", [](std::string& b) { b[32] = 0; }},
      {"count beyond the data", [](std::string& b) { b[4] = 9; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the good bytes again, so each case has a single kind of damage.
    std::string b = good;
    c.edit(b);
    writeFile(file("LOSA.DBF"), b);
    db::Result r = db::use("LOSA");
    EXPECT_EQ(r.status, Status::Damaged) << r.message;
    EXPECT_NE(r.message.find("LOSA.DBF"), std::string::npos) << r.message;
    // A failed open leaves no half-open area behind. The checks after it ask the same of the other
    // ways in: the check by name, the check of bytes in memory and the reading of the structure.
    EXPECT_EQ(db::current(), nullptr);
    EXPECT_EQ(db::checkTable("LOSA").status, Status::Damaged);
    EXPECT_EQ(db::checkTableBytes(b).status, Status::Damaged);
    std::vector<db::FieldDef> f;
    EXPECT_EQ(db::readStructure("LOSA", f).status, Status::Damaged);
  }
  EXPECT_TRUE(db::checkTable("DOBRA").isOk());
  EXPECT_TRUE(db::checkTableBytes(good).isOk());
  // No final 0x1A (a shared append by another program) is no damage.
  std::string noEof = good.substr(0, good.size() - 1);
  writeFile(file("BEZ.DBF"), noEof);
  ASSERT_TRUE(db::use("BEZ").isOk());
  EXPECT_EQ(db::current()->lastRec(), 3);
}

TEST_F(Tables, BadValuesInRowsAreDamagedNotGuessed) {
  db::WorkArea* w = hunters("H", {{"0001", "A"}});
  ASSERT_TRUE(w->put("IZNOS", 5.0).isOk());
  db::closeAll();
  std::string b = readFile(file("H.DBF"));
  const size_t row = u16(b, 8);
  // Offsets of the three fields from the start of the file: with a header of 258, IZNOS is at 297,
  // CLAN at 307 and AKTIVAN at 315. They follow the widths in hunterFields() and must change with
  // them.
  const size_t iznos = row + 1 + 4 + 2 + 2 + 30, clan = iznos + 10, akt = clan + 8;
  struct Bad { size_t off; const char* bytes; const char* field; };
  // The bad values are letters in a number, a comma as the decimal point, letters in a date, a day
  // that does not exist (30 February) and a logical value of X.
  for (Bad c : {Bad{iznos, "   12AB.00", "IZNOS"}, Bad{iznos, "  1,50    ", "IZNOS"},
                Bad{clan, "2024AB01", "CLAN"}, Bad{clan, "20240230", "CLAN"}, Bad{akt, "X", "AKTIVAN"}}) {
    SCOPED_TRACE(c.bytes);
    std::string x = b;
    // The new bytes replace as many old ones, so the file's layout stays valid and just the value
    // is wrong.
    x.replace(c.off, std::strlen(c.bytes), c.bytes);
    writeFile(file("H.DBF"), x);
    db::WorkArea* a = open("H");
    // The table still opens: values in rows are judged when they are read, or by checkTable, which
    // goes through them.
    ASSERT_NE(a, nullptr);
    db::Value v;
    db::Result r = a->read(c.field, v);
    EXPECT_EQ(r.status, Status::Damaged);
    EXPECT_NE(r.message.find("H.DBF"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.field), std::string::npos) << r.message;
    a->get(c.field);
    EXPECT_EQ(a->lastResult().status, Status::Damaged);
    EXPECT_EQ(a->getC("KARTON"), "0001");  // the rest of the row still reads
    EXPECT_EQ(db::checkTable("H").status, Status::Damaged);
    db::closeAll();
  }
  // Blank numbers and dates, "00000000" dates and another writer's overflow stars are empty.
  std::string x = b;
  // The stars fill the ten places of IZNOS; reading gives 0 without an error, unlike the bad
  // numbers above.
  x.replace(iznos, 10, "**********");
  x.replace(clan, 8, "00000000");
  writeFile(file("H.DBF"), x);
  w = open("H");
  EXPECT_EQ(w->getN("IZNOS"), 0);
  EXPECT_TRUE(w->getD("CLAN").empty());
  EXPECT_TRUE(w->lastResult().isOk());
  EXPECT_TRUE(db::checkTable("H").isOk());
}

}  // namespace
}  // namespace dbtest
