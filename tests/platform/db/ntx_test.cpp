// Indexes: build, order, seek, order lists, upkeep on every change (against a model of the
// expected order over many random changes), pack/zap/reindex, damaged index files.
#include <algorithm>
#include <cstring>
#include <random>

#include "db_fixture.h"
#include "platform/base/codepage.h"
#include "platform/db/workarea.h"

namespace dbtest {
namespace {

using db::Status;

// The tests work out the expected row order themselves: cp turns a text into key bytes,
// sortedOrder turns a list of keys into record numbers, and the result is compared with a walk
// through the index. The keys have to be given in record order, since a key's place in the list is
// its record number less one.
class Indexes : public DbTest {
 protected:
  // Record numbers in the stable order of (key, record) for the given keys (record = i + 1).
  static std::vector<long> sortedOrder(const std::vector<std::string>& keys) {
    std::vector<long> recs(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) recs[i] = static_cast<long>(i + 1);
    // The list starts as 1, 2, 3..., so a stable sort leaves equal keys in rising record order:
    // keys B, A, B give 2, 1, 3. std::string compares bytes as unsigned, so code page letters
    // above 0x7F sort after the plain ones.
    std::stable_sort(recs.begin(), recs.end(), [&](long a, long b) {
      return keys[static_cast<size_t>(a - 1)] < keys[static_cast<size_t>(b - 1)];
    });
    return recs;
  }
  // Converts before padding because the width counts code page bytes: Đura is 5 bytes in UTF-8 but
  // 4 in CP1250, so it gets 26 spaces at width 30. A text longer than the width is cut.
  static std::string cp(const std::string& utf8, size_t width) {
    std::string s = vivuz::toCp1250(utf8);
    s.resize(width, ' ');
    return s;
  }
};

TEST_F(Indexes, BuildsInCodePageOrderWithEqualKeysInRecordOrder) {
  // By byte value the order is the empty name, Ana, Ana, Ljubica, Zoran, ana, Šime, Žarko, Ćira,
  // Ćira, Čedomir, Đura, which is neither alphabetical nor blind to case. The doubled Ana (rows 2
  // and 9) and Ćira (rows 4 and 11) test the tie rule.
  const std::vector<std::string> names = {"Žarko", "Ana", "Čedomir", "Ćira", "ana", "Šime",
                                          "Đura", "Zoran", "Ana", "",     "Ćira", "Ljubica"};
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> keys;
  for (size_t i = 0; i < names.size(); ++i) {
    rows.emplace_back(std::to_string(1000 + i), names[i]);
    keys.push_back(cp(names[i], 30));
  }
  db::WorkArea* w = hunters("VIVUZ", rows);
  ASSERT_NE(w, nullptr);
  // The key is given in lower case and the file without an extension; the checks below expect the
  // key as IME, the file as L_IME.NTX and the new index in control at once.
  ASSERT_TRUE(w->createIndex("L_IME", "ime").isOk());
  EXPECT_TRUE(fs::exists(file("L_IME.NTX")));
  EXPECT_EQ(w->order(), 1);
  EXPECT_EQ(w->orderKey(), "IME");
  std::vector<long> want = sortedOrder(keys);
  EXPECT_EQ(walk(w), want);
  // Reversing the whole list turns ties round as well: going back, Ana comes as row 9, then row 2.
  // The walk back leaves the area on the first row in key order, here row 10 with the empty name.
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(walkBack(w), want);
  EXPECT_EQ(w->recNo(), want.back());
  EXPECT_TRUE(db::checkIndex("L_IME", "VIVUZ").isOk());
}

TEST_F(Indexes, WritesTheWorkedExampleIndexByteForByte) {
  ASSERT_TRUE(db::createTable("PRIMER.DBF", {{"KARTON", 'C', 4, 0}, {"IME", 'C', 10, 0}}).isOk());
  db::WorkArea* w = open("PRIMER");
  for (auto [k, i] : {std::pair{"0002", "Petar"}, {"0001", "Ana"}, {"0002", "Marko"}}) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ASSERT_TRUE(w->put("KARTON", std::string(k)).isOk());
    ASSERT_TRUE(w->put("IME", std::string(i)).isOk());
  }
  ASSERT_TRUE(w->createIndex("KARTON.NTX", "KARTON").isOk());
  // Close before reading the bytes, so that the file holds all that was to be written.
  db::closeAll();
  std::string b = readFile(file("KARTON.NTX"));
  ASSERT_EQ(b.size(), 2048u);
  // Little-endian fields: the root page at 1024 (offset 4), item size 12 (offset 12), key size 4
  // (offset 14), at most 72 items a page (offset 18), half of that, 36 (offset 20), then the key
  // text from offset 22. The length 28 must be passed, as the literal has zero bytes inside.
  std::string head("\x06\x00\x01\x00\x00\x04\x00\x00\x00\x00\x00\x00\x0c\x00\x04\x00\x00\x00\x48\x00\x24\x00KARTON", 28);
  EXPECT_EQ(b.substr(0, 28), head);
  EXPECT_EQ(b.substr(28, 1008 - 28), std::string(1008 - 28, '\0'));
  // The unused tail carries our marks: not being changed, every row up to 3 inside.
  EXPECT_EQ(b.substr(1008, 16), std::string("VZ\0\0\x01\0\0\0\x03\0\0\0\0\0\0\0", 16));
  const std::string page = b.substr(1024);
  EXPECT_EQ(u16(page, 0), 3);
  // There are 73 item offsets, one more than the 72 items allowed. With the 2-byte count they take
  // 2 + 73 * 2 = 148 bytes, where item 0 starts; item 72 starts at 1012 and ends exactly at 1024.
  // Offsets are set for unused items too.
  for (int i = 0; i <= 72; ++i) EXPECT_EQ(u16(page, 2 + 2 * i), 148 + 12 * i) << i;
  // An item is a 4-byte child page (0 in a leaf), a 4-byte record number and the key. Equal keys
  // 0002 stand in record order, 1 before 3. The literals are split before the digits because "\0"
  // followed by 0001 would be read as a longer octal escape.
  EXPECT_EQ(page.substr(148, 36), std::string("\0\0\0\0\x02\0\0\0" "0001" "\0\0\0\0\x01\0\0\0" "0002"
                                              "\0\0\0\0\x03\0\0\0" "0002", 36));
  EXPECT_EQ(page.substr(184), std::string(1024 - 184, '\0'));
}

TEST_F(Indexes, SeekFindsFullShorterAndEmptyKeys) {
  db::WorkArea* w = hunters("H", {{"0105", "Ana"}, {"0101", "Bora"}, {"0201", "Ceca"},
                                  {"0105", "Dule"}, {"0300", "Eva"}});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->createIndex("L_KARTON", "KARTON").isOk());
  struct Case { const char* key; bool found; long recno; };
  // A shorter key matches as a prefix and lands on the first such row in key order, so "01" gives
  // row 2 (0101) and the empty key gives the first row of all. "01055" is longer than the
  // 4-character field and still finds 0105. A miss does not stop at the next higher key: "0102"
  // goes to end of file, record 6 with 5 rows.
  for (Case c : {Case{"0105", true, 1}, Case{"0101", true, 2}, Case{"01", true, 2},
                 Case{"02", true, 3}, Case{"", true, 2}, Case{"0102", false, 0},
                 Case{"04", false, 0}, Case{"00", false, 0}, Case{"01055", true, 1}}) {
    SCOPED_TRACE(c.key);
    bool f = w->seek(c.key);
    EXPECT_EQ(f, c.found);
    EXPECT_EQ(w->found(), c.found);
    EXPECT_EQ(w->eof(), !c.found);
    EXPECT_EQ(w->recNo(), c.found ? c.recno : 6);
  }
  // After a seek, skip goes on in key order: the second 0105 is row 4.
  ASSERT_TRUE(w->seek("0105"));
  ASSERT_TRUE(w->skip(1).isOk());
  EXPECT_EQ(w->recNo(), 4);
  EXPECT_FALSE(w->found());  // a move clears it
  // Hidden rows are passed over.
  ASSERT_TRUE(w->seek("0105"));
  // Row 1 is deleted while deleted rows still show; once they are hidden, the same seek passes on
  // to row 4. With that one deleted too, no visible 0105 is left and the seek fails.
  ASSERT_TRUE(w->deleteRec().isOk());
  db::setHideDeleted(true);
  ASSERT_TRUE(w->seek("0105"));
  EXPECT_EQ(w->recNo(), 4);
  ASSERT_TRUE(w->deleteRec().isOk());
  EXPECT_FALSE(w->seek("0105"));
  EXPECT_TRUE(w->eof());
  EXPECT_TRUE(w->seek(""));
  EXPECT_EQ(w->recNo(), 2);
  // The filter works together with the hiding of deleted rows: row 2 is now filtered out and rows
  // 1 and 4 are deleted, which leaves rows 3 and 5.
  w->setFilter([](db::WorkArea& a) { return a.getC("KARTON") != "0101"; });
  EXPECT_FALSE(w->seek("0101"));
  EXPECT_FALSE(w->seek("01"));  // every 01.. row is hidden: the next visible is 0201
  EXPECT_TRUE(w->eof());
  EXPECT_TRUE(w->seek("02"));
  EXPECT_EQ(w->recNo(), 3);
}

TEST_F(Indexes, ChainKeysAndSeveralOrdersAreAllKeptUpToDate) {
  db::WorkArea* w = hunters("VIVUZ", {{"0003", "Mika"}, {"0001", "Laza"}, {"0002", "Pera"}});
  ASSERT_NE(w, nullptr);
  const char* pods[] = {"02", "01", "01"};
  const char* seks[] = {"01", "02", "01"};
  for (long r = 1; r <= 3; ++r) {
    ASSERT_TRUE(w->goTo(r).isOk());
    ASSERT_TRUE(w->put("POD", std::string(pods[r - 1])).isOk());
    ASSERT_TRUE(w->put("SEK", std::string(seks[r - 1])).isOk());
  }
  ASSERT_TRUE(w->createIndex("L_IME", "IME").isOk());
  // The spaces round the plus are dropped from the stored key, as orderKey(2) shows below.
  ASSERT_TRUE(w->createIndex("L_SEK", "POD + SEK").isOk());
  ASSERT_TRUE(w->createIndex("L_KARTON", "KARTON").isOk());
  ASSERT_TRUE(w->createIndex("pomocna.ntx", "POD+SEK+IME").isOk());
  // Creating an index keeps those already open, and orders are numbered from 1 as they were
  // created.
  EXPECT_EQ(w->orderCount(), 4);
  EXPECT_EQ(w->orderKey(2), "POD+SEK");
  EXPECT_EQ(w->orderKey(4), "POD+SEK+IME");

  // Changes through any order reach all of them.
  ASSERT_TRUE(w->setOrder(1).isOk());
  // The blank row enters all four indexes first, and the puts then move its keys one field at a
  // time. The chain keys therefore pass through half-filled states, such as POD set and SEK still
  // blank, before reaching their final place.
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("KARTON", std::string("0000")).isOk());
  ASSERT_TRUE(w->put("IME", std::string("Ana")).isOk());
  ASSERT_TRUE(w->put("POD", std::string("01")).isOk());
  ASSERT_TRUE(w->put("SEK", std::string("01")).isOk());
  ASSERT_TRUE(w->goTo(1).isOk());
  ASSERT_TRUE(w->put("IME", std::string("Zika")).isOk());

  EXPECT_EQ(walk(w), (std::vector<long>{4, 2, 3, 1}));  // Ana Laza Pera Zika
  // An order can be chosen by its name in any case, with or without the extension.
  ASSERT_TRUE(w->setOrder("l_sek").isOk());
  EXPECT_EQ(walk(w), (std::vector<long>{3, 4, 2, 1}));  // 0101 0101 0102 0201
  ASSERT_TRUE(w->setOrder("L_KARTON.NTX").isOk());
  EXPECT_EQ(walk(w), (std::vector<long>{4, 2, 3, 1}));
  ASSERT_TRUE(w->setOrder(4).isOk());
  EXPECT_EQ(walk(w), (std::vector<long>{4, 3, 2, 1}));  // 0101Ana 0101Pera 0102Laza 0201Zika
  // A prefix may run across the fields of a chain: 0101 covers POD and SEK, and P is the start of
  // IME, so row 4 (0101Ana) is passed over for row 3 (0101Pera).
  EXPECT_TRUE(w->seek("0101P"));
  EXPECT_EQ(w->recNo(), 3);
  // Order 0 walks by record number while the indexes stay open.
  ASSERT_TRUE(w->setOrder(0).isOk());
  EXPECT_EQ(walk(w), (std::vector<long>{1, 2, 3, 4}));
  EXPECT_EQ(w->setOrder(5).status, Status::Invalid);
  EXPECT_EQ(w->setOrder("NEMA").status, Status::Invalid);

  // Reopened by any case of its name, an order list picks up the same orders.
  db::closeAll();
  w = open("VIVUZ");
  ASSERT_TRUE(w->orderListAdd("POMOCNA.NTX").isOk());
  ASSERT_TRUE(w->orderListAdd("L_IME").isOk());
  EXPECT_EQ(w->order(), 1);  // the first one added controls
  EXPECT_EQ(walk(w), (std::vector<long>{4, 3, 2, 1}));
  w->orderListClear();
  EXPECT_EQ(w->orderCount(), 0);
  EXPECT_EQ(w->order(), 0);
  // With the list cleared, the four files are checked against the table by name.
  for (const char* n : {"L_IME", "L_SEK", "L_KARTON", "pomocna"})
    EXPECT_TRUE(db::checkIndex(n, "VIVUZ").isOk()) << n;

  // copyTo follows the controlling order.
  ASSERT_TRUE(w->orderListAdd("L_IME").isOk());
  // The source holds the cards as 0003, 0001, 0002, 0000 in record order, so the sorted cards read
  // from the copy can come only from following L_IME.
  ASSERT_TRUE(w->copyTo("PO_IMENU").isOk());
  db::WorkArea* c = open("PO_IMENU");
  std::vector<std::string> got;
  c->eval([&](db::WorkArea& a) { got.push_back(a.getC("KARTON")); });
  EXPECT_EQ(got, (std::vector<std::string>{"0000", "0001", "0002", "0003"}));
}

TEST_F(Indexes, NumericAndDateKeysSortByValue) {
  db::WorkArea* w = hunters("H", {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}});
  ASSERT_NE(w, nullptr);
  // Right-aligned text would put -12.5 before -1234.5, as it has more leading spaces, so these
  // amounts show whether keys follow the value. Row 3 holds a zero and row 6 stays blank, to see
  // where a blank amount goes.
  const double amounts[] = {1234.5, -12.5, 0, 3.25, -1234.5, 0};
  const Date dates[] = {Date::fromYmd(2020, 5, 1), Date(), Date::fromYmd(1999, 12, 31),
                        Date::fromYmd(2020, 4, 30), Date(), Date::fromYmd(2000, 1, 1)};
  for (long r = 1; r <= 6; ++r) {
    ASSERT_TRUE(w->goTo(r).isOk());
    if (r != 6) {  // row 6 stays blank
      ASSERT_TRUE(w->put("IZNOS", amounts[r - 1]).isOk());
    }
    ASSERT_TRUE(w->put("CLAN", dates[r - 1]).isOk());
  }
  ASSERT_TRUE(w->createIndex("IZNOS", "IZNOS").isOk());
  // The blank amount in row 6 ranks as zero: it follows row 3 by record number, and it stays
  // between -12.5 and 3.25 after row 3 changes to -5000.
  EXPECT_EQ(walk(w), (std::vector<long>{5, 2, 3, 6, 4, 1}));
  EXPECT_TRUE(w->seek("3.25"));
  EXPECT_EQ(w->recNo(), 4);
  EXPECT_TRUE(w->seek("-12.5"));
  EXPECT_EQ(w->recNo(), 2);
  ASSERT_TRUE(w->goTo(3).isOk());
  ASSERT_TRUE(w->put("IZNOS", -5000.0).isOk());
  EXPECT_EQ(walk(w), (std::vector<long>{3, 5, 2, 6, 4, 1}));
  ASSERT_TRUE(w->createIndex("CLAN", "CLAN").isOk());
  // Empty dates come first, rows 2 and 5 in record order, then the others by calendar.
  EXPECT_EQ(walk(w), (std::vector<long>{2, 5, 3, 6, 4, 1}));
  // Part of a date works as a prefix too: the year alone finds the earliest date in it, 30 April
  // 2020 in row 4.
  EXPECT_TRUE(w->seek("2020"));
  EXPECT_EQ(w->recNo(), 4);
  // A key with an unknown field is refused, and so is a chain that takes in a numeric field.
  EXPECT_EQ(w->createIndex("X", "NEMA").status, Status::Invalid);
  EXPECT_EQ(w->createIndex("X", "IME+IZNOS").status, Status::Invalid);
}

// Many random appends, key changes, deletes and recalls against a model of the order.
TEST_F(Indexes, StaysInKeyAndRecordOrderThroughManyChanges) {
  // The fixed seed gives the same run of changes each time, so a failure can be repeated.
  std::mt19937 rng(12345);
  auto name = [&](int spread) {
    static const char* first[] = {"Ana", "Bora", "Čeda", "Ćira", "Đura", "Žika", "Šana", "Zora",
                                  "Mika", "Laza"};
    return std::string(first[rng() % 10]) + " " + std::to_string(rng() % spread);
  };
  ASSERT_TRUE(db::createTable("VIVUZ", hunterFields()).isOk());
  db::WorkArea* w = open("VIVUZ");
  ASSERT_NE(w, nullptr);
  // The model of the table: element i stands for row i + 1. Any append or put below must change
  // these lists as well, or check compares against the wrong order.
  std::vector<std::string> ime, karton;
  for (int i = 0; i < 1500; ++i) {
    ASSERT_TRUE(w->appendBlank().isOk());
    ime.push_back(name(300));
    char k[8];
    std::snprintf(k, sizeof k, "%04d", static_cast<int>(rng() % 2000));
    karton.push_back(k);
    ASSERT_TRUE(w->put("IME", ime.back()).isOk());
    ASSERT_TRUE(w->put("KARTON", karton.back()).isOk());
  }
  ASSERT_TRUE(w->createIndex("L_IME", "IME").isOk());     // bulk build: several levels
  ASSERT_TRUE(w->createIndex("L_KARTON", "KARTON").isOk());
  // Compares both indexes with the model, forward for each and backward for the cards, and then
  // checks the files. It leaves L_KARTON in control, so the next round's changes are made through
  // that order. A failed ASSERT in here ends the lambda and not the test.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(w->commit().isOk());  // exclusive use writes index pages at commit
    std::vector<std::string> ki, kk;
    for (size_t i = 0; i < ime.size(); ++i) {
      ki.push_back(cp(ime[i], 30));
      // Card values need no padding, being 4 characters long in every case, blanks included.
      kk.push_back(karton[i]);
    }
    ASSERT_TRUE(w->setOrder("L_IME").isOk());
    EXPECT_EQ(walk(w), sortedOrder(ki));
    ASSERT_TRUE(w->setOrder("L_KARTON").isOk());
    EXPECT_EQ(walk(w), sortedOrder(kk));
    std::vector<long> back = sortedOrder(kk);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(walkBack(w), back);
    EXPECT_TRUE(db::checkIndex("L_IME", "VIVUZ").isOk());
    EXPECT_TRUE(db::checkIndex("L_KARTON", "VIVUZ").isOk());
  };
  check("after the build");
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 700; ++i) {
      // Of ten values, 0 appends a blank row, 1 and 2 append a named one, 3 and 4 rename a row, 5
      // to 7 blank its name, and 8 and 9 change its card.
      int op = static_cast<int>(rng() % 10);
      if (op < 3) {
        ASSERT_TRUE(w->appendBlank().isOk());
        // The model grows before the jump for op 0, because a blank row has its keys in both
        // indexes too.
        ime.push_back("");
        karton.push_back("    ");
        if (op == 0) continue;  // a blank row
        ime.back() = name(50);
        ASSERT_TRUE(w->put("IME", ime.back()).isOk());
      } else {
        long r = static_cast<long>(rng() % ime.size()) + 1;
        ASSERT_TRUE(w->goTo(r).isOk());
        if (op < 8) {
          // Odd rounds draw from 10 first names with 3 numbers, at most 30 names, which makes long
          // runs of equal keys; even rounds have up to 1000. Blanked names form one more long run.
          ime[static_cast<size_t>(r - 1)] = op < 5 ? name(round % 2 ? 3 : 100) : "";
          ASSERT_TRUE(w->put("IME", ime[static_cast<size_t>(r - 1)]).isOk());
        } else {
          char k[8];
          // Just 40 card numbers are used here, so ties by record number are common in this index
          // too.
          std::snprintf(k, sizeof k, "%04d", static_cast<int>(rng() % 40));
          karton[static_cast<size_t>(r - 1)] = k;
          ASSERT_TRUE(w->put("KARTON", std::string(k)).isOk());
        }
      }
    }
    check(("round " + std::to_string(round)).c_str());
  }
  // Empty the IME index key by key: every page gives back its keys.
  for (size_t i = 0; i < ime.size(); ++i) {
    ASSERT_TRUE(w->goTo(static_cast<long>(i + 1)).isOk());
    ime[i] = "Isto";
    ASSERT_TRUE(w->put("IME", ime[i]).isOk());
  }
  check("all keys equal");
  db::closeAll();
  // Reopened cold, the files alone give the same order.
  w = open("VIVUZ");
  // The lists are added in the opposite order to their creation; check picks them by name, so
  // their numbers do not matter.
  ASSERT_TRUE(w->orderListAdd("L_KARTON").isOk());
  ASSERT_TRUE(w->orderListAdd("L_IME").isOk());
  check("reopened");
}

// Rows appended in bulk have their keys merged into each index a chunk at a time: every key
// lands where one inserted alone would, in trees of any depth, with runs of equal keys and
// keys before, among and after those there, whatever the chunk size and the use.
TEST_F(Indexes, BulkAppendsMergeEveryKeyWhereOneInsertedAloneWouldGo) {
  struct Case {
    const char* name;
    int before, added, spread;  // rows there and added, different names among the added
    size_t chunk;               // rows per chunk (0: as the engine sizes them)
    db::OpenMode mode;
  };
  const Case cases[] = {
      {"into an empty table, one chunk", 0, 700, 40, 0, db::OpenMode::Shared},
      {"one row per chunk", 50, 30, 5, 1, db::OpenMode::Shared},
      {"runs of equal names split a leaf into many pages", 400, 900, 3, 500, db::OpenMode::Shared},
      {"small chunks into a deep tree", 3000, 600, 2000, 37, db::OpenMode::Shared},
      {"exclusive use", 3000, 2500, 300, 0, db::OpenMode::Exclusive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the same table and index names, so the files of the last case are closed and
    // then removed.
    db::closeAll();
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    std::mt19937 rng(static_cast<unsigned>(c.before * 7 + c.added));
    // The product runs left to right: a spread of 3 gives 0, 13 and 26. Up to a spread of 1000 the
    // numbers stay different; beyond that they repeat, so 2000 still means at most 1000 names.
    auto name = [&](int spread) { return "Ime " + std::to_string(rng() % static_cast<unsigned>(spread) * 13 % 1000); };
    auto card = [&] {
      char k[8];
      std::snprintf(k, sizeof k, "%04d", static_cast<int>(rng() % 3000));
      return std::string(k);
    };
    std::vector<std::pair<std::string, std::string>> there, added;
    // Rows already there draw from all 1000 names, so added keys fall between them and also on
    // equal ones.
    for (int i = 0; i < c.before; ++i) there.emplace_back(card(), name(1000));
    for (int i = 0; i < c.added; ++i) added.emplace_back(card(), name(c.spread));
    ASSERT_NE(hunters("NOVI", added), nullptr);
    db::closeAll();
    db::WorkArea* w = hunters("VIVUZ", there);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->createIndex("L_IME", "IME").isOk());  // full leaves: the first key splits one
    ASSERT_TRUE(w->createIndex("L_KARTON", "KARTON").isOk());
    db::closeAll();
    db::OpenOptions o;
    o.mode = c.mode;
    ASSERT_TRUE(db::use("VIVUZ", o).isOk());
    w = db::current();
    // The indexes must be open before appendFrom, as the merge into them is what is tested.
    ASSERT_TRUE(w->orderListAdd("L_IME").isOk());
    ASSERT_TRUE(w->orderListAdd("L_KARTON").isOk());
    db::detail::setBulkChunkRows(c.chunk);
    const db::Result r = w->appendFrom("NOVI");
    // Put back before the result is asserted: a failed ASSERT leaves the test at once, and the
    // chunk size would stay set for the tests after it.
    db::detail::setBulkChunkRows(0);
    ASSERT_TRUE(r.isOk()) << r.message;
    ASSERT_TRUE(w->commit().isOk());
    std::vector<std::string> ime, karton;
    // Added rows are numbered after those there: with 50 rows before, the first added one is row
    // 51. Among equal names the old rows therefore come first.
    for (const auto* rows : {&there, &added})
      for (const auto& [k, i] : *rows) {
        karton.push_back(k);
        ime.push_back(cp(i, 30));
      }
    ASSERT_TRUE(w->setOrder("L_IME").isOk());
    EXPECT_EQ(walk(w), sortedOrder(ime));
    ASSERT_TRUE(w->setOrder("L_KARTON").isOk());
    EXPECT_EQ(walk(w), sortedOrder(karton));
    db::closeAll();
    EXPECT_TRUE(db::checkIndex("L_IME", "VIVUZ").isOk());
    EXPECT_TRUE(db::checkIndex("L_KARTON", "VIVUZ").isOk());
  }
}

TEST_F(Indexes, PackZapAndReindexRebuildTheOpenIndexes) {
  db::WorkArea* w = hunters("H", {{"0004", "D"}, {"0003", "C"}, {"0002", "B"}, {"0001", "A"}});
  ASSERT_TRUE(w->createIndex("K", "KARTON").isOk());
  ASSERT_TRUE(w->goTo(2).isOk());
  ASSERT_TRUE(w->deleteRec().isOk());
  // Pack drops row 2 and numbers the rest anew: 0004 is row 1, 0002 row 2 and 0001 row 3. The
  // index has to be rebuilt, since its record numbers no longer fit.
  ASSERT_TRUE(w->pack().isOk());
  EXPECT_EQ(w->getC("KARTON"), "0001");  // pack ends on the first row in order
  EXPECT_EQ(walk(w), (std::vector<long>{3, 2, 1}));
  ASSERT_TRUE(w->seek("0004"));
  EXPECT_EQ(w->recNo(), 1);
  EXPECT_TRUE(db::checkIndex("K", "H").isOk());

  // A stale index file (written before changes it did not see) is rebuilt by reindex.
  db::closeAll();
  w = open("H");
  ASSERT_TRUE(w->goTo(1).isOk());
  ASSERT_TRUE(w->put("KARTON", std::string("0000")).isOk());  // no index open
  // The stale file is accepted here, as its structure is whole; it still has 0004 for row 1, so
  // the seek for 0000 misses until reindex reads the table again.
  ASSERT_TRUE(w->orderListAdd("K").isOk());
  EXPECT_FALSE(w->seek("0000"));
  ASSERT_TRUE(w->reindex().isOk());
  EXPECT_TRUE(w->seek("0000"));
  ASSERT_TRUE(w->zap().isOk());
  EXPECT_TRUE(w->eof());
  EXPECT_EQ(readFile(file("K.NTX")).size(), 2048u);  // header and one empty root
  // The index stays open through zap, and new rows go into its empty root.
  ASSERT_TRUE(w->appendBlank().isOk());
  ASSERT_TRUE(w->put("KARTON", std::string("0007")).isOk());
  EXPECT_TRUE(w->seek("0007"));
}

struct NtxDamage {
  const char* what;
  // Changes a copy of the good file's bytes in place.
  std::function<void(std::string&)> edit;
  bool inFileAlone;  // false: only a mismatch with the table
};

TEST_F(Indexes, DamagedIndexFilesAreReportedNamingTheFile) {
  std::vector<std::pair<std::string, std::string>> rows;
  // As 37 and 200 share no factor, this gives every card from 1000 to 1199 once, in mixed order:
  // 1000, 1037, 1074 and so on.
  for (int i = 0; i < 200; ++i) rows.emplace_back(std::to_string(1000 + (i * 37) % 200), "x");
  db::WorkArea* w = hunters("H", rows);
  ASSERT_TRUE(w->createIndex("K", "KARTON").isOk());
  db::closeAll();
  const std::string good = readFile(file("K.NTX"));
  ASSERT_GT(good.size(), 4096u);  // several pages: leaves under a root
  const uint32_t root = u32(good, 4);
  auto put32 = [](std::string& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  // The root's offset table gives the place of item 0 within the page, and the item's first 4
  // bytes are the file offset of its child. With 200 keys the tree has two levels, so that child
  // is the leftmost leaf.
  const size_t firstChild = root + u16(good, root + 2);  // item 0 of the root
  const uint32_t leaf = u32(good, firstChild);
  // Most edits break one thing. The key size case changes four header fields so that they still
  // agree (8 + 5 = 13, half of 66 is 33), which leaves the table as the only thing it contradicts.
  // The key 1999 is above all the real ones, so at the start of a leaf it breaks the order, and an
  // item's record number lies 4 bytes into it, after the child.
  const std::vector<NtxDamage> cases = {
      {"empty", [](std::string& b) { b.clear(); }, true},
      {"header only", [](std::string& b) { b.resize(1024); }, true},
      {"signature", [](std::string& b) { b[0] = 9; }, true},
      {"root beyond the file", [&](std::string& b) { put32(b, 4, 1024 * 500); }, true},
      {"root not on a page", [&](std::string& b) { put32(b, 4, root + 3); }, true},
      {"item size", [](std::string& b) { b[12] = 20; }, true},
      {"max items too large", [](std::string& b) { b[18] = 100; }, true},
      {"key size differs from the table",
       [](std::string& b) { b[14] = 5; b[12] = 13; b[18] = 66; b[20] = 33; }, false},
      {"unknown field in the key", [](std::string& b) { std::memcpy(&b[22], "KARTOX", 6); }, false},
      {"child beyond the file", [&](std::string& b) { put32(b, firstChild, 1024 * 900); }, true},
      {"child points at the root (a cycle)", [&](std::string& b) { put32(b, firstChild, root); }, true},
      {"root count over max", [&](std::string& b) { b[root] = 100; }, true},
      {"item offset outside the page", [&](std::string& b) { b[root + 2] = '\xF0'; b[root + 3] = '\x03'; }, true},
      {"leaf count over max", [&](std::string& b) { b[leaf] = 90; }, true},
      {"leaf keys out of order", [&](std::string& b) { std::memcpy(&b[leaf + u16(b, leaf + 2) + 8], "1999", 4); }, true},
      {"record number zero", [&](std::string& b) { put32(b, leaf + u16(b, leaf + 2) + 4, 0); }, true},
      {"file cut", [&](std::string& b) { b.resize(b.size() - 1500); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damage does not add up.
    std::string b = good;
    c.edit(b);
    writeFile(file("K.NTX"), b);
    w = open("H");
    // Opening may refuse the file or accept it; both are allowed here, and the full check further
    // down has to report damage either way.
    db::Result r = w->orderListAdd("K");
    if (r.isOk()) {
      // Damage below the root shows when the tree is walked; it never reads as a whole order.
      db::Result m = w->goBottom();
      while (m.isOk() && !w->eof() && !w->bof()) m = w->skip(-1);
      // Kept now, because m is used again for the walk forward.
      bool failed = !m.isOk();
      m = w->goTop();
      long n = 0;
      while (m.isOk() && !w->eof()) {
        ++n;
        m = w->skip(1);
      }
      failed = failed || !m.isOk();
      if (failed) {
        EXPECT_NE((m.isOk() ? std::string("K.NTX") : m.message).find("K.NTX"), std::string::npos);
      }
    } else {
      EXPECT_EQ(r.status, Status::Damaged) << r.message;
      EXPECT_NE(r.message.find("K.NTX"), std::string::npos) << r.message;
      // A refused index must not stay in the order list.
      EXPECT_EQ(w->orderCount(), 0);
    }
    db::Result s = db::checkIndex("K", "H");
    EXPECT_EQ(s.status, Status::Damaged) << s.message;
    EXPECT_NE(s.message.find("K.NTX"), std::string::npos) << s.message;
    // The bytes alone must fail exactly where the damage shows without the table; a wrong key size
    // or field name passes here and is caught by checkIndex above.
    EXPECT_EQ(db::checkIndexBytes(b).isOk(), !c.inFileAlone);
    db::closeAll();
  }
  // The untouched bytes pass both checks again, so the failures above came from the edits.
  writeFile(file("K.NTX"), good);
  EXPECT_TRUE(db::checkIndex("K", "H").isOk());
  EXPECT_TRUE(db::checkIndexBytes(good).isOk());
}

}  // namespace
}  // namespace dbtest
