// Every entry of the program that takes a number or a date, typed into as a keyboard does: the
// window opened the way the program opens it, the field come to as the row says (as the window
// put the focus there; by Enter, Tab, Shift+Tab, Up or Down; then Home, End, a click or Ctrl+A;
// or a paste), the keys sent one by one, then Enter. Each row says what the program took from
// the entry, or that it refused it, and what the window said (as Enter was pressed, else as the
// keys were typed).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "hunters/cards.h"
#include "hunters/register.h"
#include "maintenance/brisanje.h"
#include "maintenance/fixture.h"
#include "maintenance/godine.h"
#include "platform/base/text.h"
#include "platform/gui/browse.h"
#include "reports/report.h"
#include "support/refusals.h"
#include "support/rows.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;
namespace fs = std::filesystem;

namespace {

using namespace refusals;

constexpr const char* kNotAYearBox = "Godina mora biti broj od 1 do 9999";

const std::string kCardTitle = "EVIDENCIONI KARTON br.0002 | LOVAC 0002";

// What the program took from an entry (empty when it took nothing), and the message the
// window showed for a refused key or value, else the box that followed.
struct Outcome {
  std::string stored;
  std::string message;
  bool whole = true;  // the message showed whole in its window
};

struct Row {
  std::string entry;
  std::string keys;
  Outcome expected;
  // How the user comes to type: "" as the window put the focus; "Enter", "Tab", "Down" from the
  // field before, "Shift+Tab", "Up" from the field after (in a box of one field, that key in
  // it); "Home", "End", "click left", "click right", "Ctrl+A" before the keys; "paste" pastes them.
  std::string way = "";
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.entry << " <- " << (r.way.empty() ? "" : r.way + " ") << "\"" << r.keys << "\"";
}

// The five sequences every entry is given, and what each kind of entry makes of them.
std::vector<Row> rowsOf(const std::string& entry, const std::vector<Outcome>& outcomes,
                        const std::vector<std::string>& keys = {"2027", "10000", "31.02.2020", "12,5", "-3"}) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < keys.size(); ++i) rows.push_back({entry, keys[i], outcomes[i]});
  return rows;
}

std::vector<Row> table() {
  std::vector<Row> all;
  auto add = [&all](std::vector<Row> rows) { all.insert(all.end(), rows.begin(), rows.end()); };
  // The year boxes: a number of four digits, typed over the one shown.
  // What does not fit is refused whole, and nothing is made of it.
  add(rowsOf("DODAJ GODINU", {{"2027", ""}, {"", kTooWide}, {"", kNotNumber}, {"", kWhole}, {"", kNotAYearBox}}));
  add(rowsOf("GODINA", {{"2027", ""}, {"", kTooWide}, {"", kNotNumber}, {"", kWhole}, {"", kNotAYearBox}}));
  // The report prompts: a code or a year typed anew over the one shown, four characters at most.
  const std::vector<Outcome> prompt = {{"2027", ""}, {"1000", kTooLong}, {"31.0", kTooLong}, {"12,5", ""}, {"-3", ""}};
  add(rowsOf("Podružnica + Sekcija", prompt));
  add(rowsOf("Podruznica + Sekcija", prompt));
  add(rowsOf("Kalendarska Godina 2022", prompt));
  add(rowsOf("Kalendarska Godina 2000", prompt));
  // The new hunter's card number: four characters, read as a number and written with zeros.
  add(rowsOf("NOVI KARTON:", {{"2027", ""}, {"1000", kTooLong}, {"0031", kTooLong}, {"0012", ""},
                              {"", "-3"}}));
  // The hunter card's dates: typed over from the first position, a day that does not exist
  // refused on Enter; the date stays as it was.
  const std::vector<std::string> dateKeys = {"2027", "10000", "31.02.2020", "12,5", "-3", "01.02.2020"};
  const std::vector<Outcome> date = {{"15.03.2024", kBadDate}, {"15.03.2024", kBadDate}, {"15.03.2024", kBadDate},
                                     {"15.03.2024", kBadDate}, {"15.03.2024", kBadDate}, {"01.02.2020", ""}};
  for (const char* d : {"Datum sticanja statusa", "Datum učlanjenja", "Datum lovačkog ispita", "Datum rođenja"})
    add(rowsOf(d, date, dateKeys));
  // The fee card's cells, after "Upis": the amounts of fifteen places with two decimals (a text
  // that is no such number refused whole, the cell as it was), and the year of four characters.
  for (const char* c : {"I rata", "II rata", "Akcije", "Poeni", "Ostalo"}) {
    const std::string was = std::string(c) == "I rata" ? "100.00" : "0.00";
    add(rowsOf(c, {{"2027.00", ""}, {"10000.00", ""}, {was, kNotNumber}, {"12.50", ""}, {"-3.00", ""}, {was, kNotNumber}},
               dateKeys));
  }
  add(rowsOf("Godina", {{"2027", ""}, {"1000", kTooLong}, {"31.0", kTooLong}, {"12,5", ""}, {"-3", ""}}));
  // However the user comes into the year boxes (one showing 0, one 2000), the year is the one
  // he sees: typed where the cursor stands, refused whole when it is no year of four digits.
  for (const Row& r : std::vector<Row>{{"DODAJ GODINU", "2027", {"", kTooWide}, "Home"},
                                       {"DODAJ GODINU", "2027", {"2027", ""}, "End"},
                                       {"DODAJ GODINU", "2027", {"", kTooWide}, "click left"},
                                       {"DODAJ GODINU", "2027", {"2027", ""}, "click right"},
                                       {"DODAJ GODINU", "2027", {"2027", ""}, "Ctrl+A"},
                                       {"DODAJ GODINU", "2027", {"2027", ""}, "paste"},
                                       {"DODAJ GODINU", "10000", {"", kTooWide}, "paste"},
                                       {"GODINA", "2024", {"", kTooWide}, "End"},
                                       {"GODINA", "2024", {"", kTooWide}, "Home"},
                                       {"GODINA", "2024", {"2024", ""}, "paste"},
                                       {"NOVI KARTON:", "12", {"0012", ""}, "click right"},
                                       {"NOVI KARTON:", "12", {"0012", ""}, "paste"},
                                       // An empty date is typed from its first position.
                                       {"Prazan datum ispita", "01.03.2010", {"01.03.2010", ""}, "click right"},
                                       {"Prazan datum ispita", "01.03.2010", {"01.03.2010", ""}, "click left"},
                                       {"Prazan datum ispita", "01032010", {"01.03.2010", ""}, "End"},
                                       {"Prazan datum ispita", "01.03.2010", {"01.03.2010", ""}, "paste"}})
    all.push_back(r);
  // The card's dates with a day in them, come to with the cursor put there: typed over from
  // where it stands, a date kept only when it is the one the field shows. A date is one value:
  // a click anywhere in it selects all of it, and the first key replaces it.
  for (const char* d : {"Datum učlanjenja", "Datum rođenja"})
    for (const Row& r : std::vector<Row>{{d, "01.02.2020", {"01.02.2020", ""}, "Home"},
                                         {d, "2020", {"15.03.2024", kDateKeys}, "End"},  // no room after it
                                         {d, "01.02.2020", {"01.02.2020", ""}, "click left"},
                                         {d, "1", {"15.03.2024", kBadDate}, "click right"},
                                         {d, "01.02.2020", {"01.02.2020", ""}, "Ctrl+A"},
                                         {d, "01.02.2020", {"01.02.2020", ""}, "paste"},
                                         {d, "31.02.2020", {"15.03.2024", kBadDate}, "paste"}})
      all.push_back(r);
  // The fee card's cells, the cursor put in the cell's editor the ways a user puts it.
  for (const Row& r : std::vector<Row>{{"I rata", "5", {"5100.00", ""}, "Home"},
                                       {"I rata", "5", {"100.00", kDecimals}, "End"},
                                       {"I rata", "5", {"5100.00", ""}, "click left"},
                                       {"II rata", "12,5", {"12.50", ""}, "Ctrl+A"},
                                       {"II rata", "12,5", {"12.50", ""}, "paste"},
                                       {"Akcije", "31.02.2020", {"0.00", kNotNumber}, "paste"},
                                       {"Godina", "2027", {"2027", ""}, "paste"},
                                       // A paste longer than the year is refused whole, the
                                       // year as it was: it is never cut to what the cell holds.
                                       {"Godina", "10000", {"2025", kTooLong}, "paste"}})
    all.push_back(r);
  // Every way that comes to a field from another (or, in a box, stays in its one field) leaves
  // what it shows selected, as the window's own focus does: the keys replace it alike.
  std::vector<Row> ways;
  for (const Row& r : all) {
    if (!r.way.empty() || r.keys == "31.02.2020" || r.keys == "12,5") continue;
    static const std::set<std::string> cells = {"Godina", "I rata", "II rata", "Akcije", "Poeni", "Ostalo"};
    if (cells.count(r.entry)) continue;  // a cell is opened by its button, the keys go to its editor
    const bool card = r.entry.rfind("Datum", 0) == 0;
    for (const char* way : {"Enter", "Tab", "Shift+Tab", "Up", "Down"}) {
      // Enter in a box of one field takes what it shows: it is a way out, not in.
      if (!card && std::string(way) == "Enter") continue;
      // The first field of its page has none before it there.
      if (r.entry == "Datum rođenja" && (std::string(way) == "Enter" || std::string(way) == "Tab" || std::string(way) == "Down"))
        continue;
      Row w = r;
      w.way = way;
      ways.push_back(w);
    }
  }
  all.insert(all.end(), ways.begin(), ways.end());
  return all;
}

class EntriesTest : public MaintenanceTest, public testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    fill({"0002", "0003"}, {{"0002", "2025", 100}, {"0002", "2026", 200}});
    // Every date of the first hunter is 15.03.2024.
    db::OpenOptions ex;
    ex.mode = db::OpenMode::Exclusive;
    ASSERT_TRUE(db::use("VIVUZ.DBF", ex));
    const Date day = Date::fromYmd(2024, 3, 15);
    putValues(*db::current(), {{"RCLAN", day}, {"CLAN", day}, {"LISPIT", day}, {"RODJENJE", day}});
    db::closeAll();
  }

  // Types the row's keys into the field that has the focus, presses Enter, and notes what the
  // window says; a field that refused its value is left with Esc.
  void typeAndEnter(Window& w, Outcome& out, bool inCard = false) {
    const std::string& way = GetParam().way;
    // In a box, Tab comes back into its field from the element before it (Shift+Tab takes the
    // user there first), Shift+Tab from the one after it; Up and Down leave him in its one field.
    if (!inCard) {
      const int start = w.focusedGet();
      if (way == "Tab" || way == "Shift+Tab") {
        const bool back = way == "Tab";
        w.pressKey(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        w.pressKey(back ? Qt::Key_Tab : Qt::Key_Backtab, back ? Qt::NoModifier : Qt::ShiftModifier);
      }
      if (way == "Up") w.pressKey(Qt::Key_Up);
      if (way == "Down") w.pressKey(Qt::Key_Down);
      EXPECT_EQ(w.focusedGet(), start) << "the field was not reached so";
    }
    const int field = w.focusedGet();
    typeTheWayOfTheRow(w, [&](double share) { return w.click(field, share); }, 0.1, 0.9);
    const std::string typing = w.message();
    const bool typingWhole = typing.empty() || w.messageWhole();
    w.key(gui::key::Enter);
    out.message = w.message().empty() ? typing : w.message();
    out.whole = w.message().empty() ? typingWhole : w.messageWhole();
    if (w.dialog()->isOpen() && field >= 0 && w.focusedGet() == field) w.dialog()->abort();
  }

  // In the field the user is in, the row's way before the keys (Home, End, a click near its
  // left or right end, Ctrl+A after a click in its middle), then the keys typed or pasted.
  // `click` clicks the field at a share of its width; `left` and `right` are the shares of the
  // clicks near its ends.
  void typeTheWayOfTheRow(Window& w, const std::function<bool(double)>& click, double left, double right) {
    const std::string& way = GetParam().way;
    if (way == "Home") w.pressKey(Qt::Key_Home);
    if (way == "End") w.pressKey(Qt::Key_End);
    if (way == "click left" || way == "click right") {
      EXPECT_TRUE(click(way == "click left" ? left : right));
    }
    if (way == "Ctrl+A") {
      click(0.5);
      w.pressKey(Qt::Key_A, Qt::ControlModifier);
    }
    if (way == "paste") w.paste(GetParam().keys);
    else w.typeKeys(GetParam().keys);
  }

  // The last error box, when the window said nothing.
  void boxIfSilent(Outcome& out) {
    if (out.message.empty() && boxes->count("error")) out.message = boxes->of("error").back().text;
  }

  Outcome yearBox() {
    Outcome out;
    const std::set<std::string> before = entries(data.parent_path());
    boxes->answers = {1};
    Driver d;
    d.onWindow("DODAJ GODINU", [&](Window& w) { typeAndEnter(w, out); });
    YearList ax = LISTA_GODINA_ARRAY();
    GDODAJ(nullptr, ax);
    EXPECT_TRUE(d.finished()) << d.report();
    for (const auto& name : entries(data.parent_path()))
      if (!before.count(name)) out.stored += name;
    boxIfSilent(out);
    return out;
  }

  Outcome purgeYear() {
    Outcome out;
    boxes->answers = {1, 0};  // yes to the purge, no to the question that names the year
    Driver d;
    typeCode(d, "Zamolnik");
    d.onWindow("GODINA", [&](Window& w) { typeAndEnter(w, out); });
    BRISANJE_PERIODA();
    EXPECT_TRUE(d.finished()) << d.report();
    const std::string asked = "Brišu se članarine iz ";
    for (const auto& q : boxes->of("yesno"))
      if (q.text.rfind(asked, 0) == 0) out.stored = q.text.substr(asked.size(), 4);
    boxIfSilent(out);
    return out;
  }

  Outcome prompt(const std::string& title, const std::string& initial) {
    Outcome out;
    Driver d;
    d.onWindow(title, [&](Window& w) { typeAndEnter(w, out); });
    out.stored = C_ZADAJ(title, initial, 4);
    EXPECT_TRUE(d.finished()) << d.report();
    return out;
  }

  db::WorkArea& register_() {
    EXPECT_TRUE(hunters::openTable().isOk());
    db::select("VIVUZ");
    db::WorkArea& v = *db::area("VIVUZ");
    EXPECT_TRUE(v.goTo(1));
    return v;
  }

  Outcome newCard() {
    Outcome out;
    db::WorkArea& v = register_();
    const long before = v.lastRec();
    Driver d;
    d.onWindow("NOVI KARTON:", [&](Window& w) { typeAndEnter(w, out); });
    DODAJ_NA_SPISAK("VIVUZ", nullptr);
    EXPECT_TRUE(d.finished()) << d.report();
    if (v.lastRec() > before && v.goTo(v.lastRec())) out.stored = v.getC("KARTON");
    boxIfSilent(out);
    return out;
  }

  // The date of the first hunter, or of the second, whose dates are empty.
  Outcome cardDate(const std::string& label, const std::string& field, long hunter = 1) {
    Outcome out;
    db::WorkArea& v = register_();
    v.goTo(hunter);
    Driver d;
    d.onWindow(hunter == 1 ? kCardTitle : "EVIDENCIONI KARTON br.0003 | LOVAC 0003", [&](Window& w) {
      const auto gets = w.dialog()->all<gui::Get>();
      for (int i = 0; i < static_cast<int>(gets.size()); ++i)
        if (trim(gets[static_cast<std::size_t>(i)]->labelText()) == label) {
          reachOnCard(w, i, label);
          typeAndEnter(w, out, true);
        }
      if (w.dialog()->isOpen()) w.key(gui::key::Esc);
    });
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(d.finished()) << d.report();
    v.goTo(hunter);
    out.stored = v.getD(field).str();
    return out;
  }

  // Puts the focus in the card's field `i` the way the row says: from the field before it with
  // Enter, Tab or Down, from the one after it with Up or Shift+Tab, else as the window does.
  void reachOnCard(Window& w, int i, const std::string& label) {
    static const std::map<std::string, std::pair<std::string, std::string>> around = {
        {"Datum sticanja statusa", {"Pripravnik", "Broj lovne karte"}},
        {"Datum učlanjenja", {"Broj lovne karte", "Datum lovačkog ispita"}},
        {"Datum lovačkog ispita", {"Datum učlanjenja", "Diploma broj"}},
        {"Datum rođenja", {"", "Mesto rođenja"}}};
    const std::string& way = GetParam().way;
    const auto& [before, after] = around.at(label);
    auto from = [&](const std::string& caption) {
      const auto gets = w.dialog()->all<gui::Get>();
      for (int g = 0; g < static_cast<int>(gets.size()); ++g)
        if (trim(gets[static_cast<std::size_t>(g)]->labelText()) == caption) return w.focus(g);
      return w.focusOn(caption);
    };
    if (way == "Enter" || way == "Tab" || way == "Down") {
      ASSERT_TRUE(from(before));
      if (way == "Enter") w.key(gui::key::Enter);
      else w.pressKey(way == "Tab" ? Qt::Key_Tab : Qt::Key_Down);
    } else if (way == "Up" || way == "Shift+Tab") {
      ASSERT_TRUE(from(after));
      if (way == "Up") w.pressKey(Qt::Key_Up);
      else w.pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
      EXPECT_TRUE(w.focus(i));  // as the window puts the focus, the cursor where the field puts it
    }
    EXPECT_EQ(w.focusedGet(), i) << "the field was not reached so";
  }

  Outcome feeCell(int column) {
    Outcome out;
    register_();
    boxes->answers = {};
    Driver d;
    d.onWindow(kCardTitle, [&](Window& w) {
      for (int i = 0; i < column; ++i) w.browseKey(Qt::Key_Right);
      EXPECT_TRUE(w.press("&Upis"));
      w.deliverPosted();  // the Enter the button posts opens the cell
      EXPECT_TRUE(w.cellEditorText());
      // A click on the cell the card opened by itself would only choose it: the user takes it
      // with Enter, as the card's box says, before he clicks in it.
      const std::string& way = GetParam().way;
      if (way == "click left" || way == "click right" || way == "Ctrl+A") w.pressKey(Qt::Key_Return);
      typeTheWayOfTheRow(w, [&](double share) { return w.clickFocused(share); }, 0.05, 0.95);
      const std::string typing = w.message();
      w.key(gui::key::Enter);
      out.message = w.message().empty() ? typing : w.message();
      if (w.cellEditorText()) w.key(gui::key::Esc);  // the refused value is dropped
      out.stored = allTrim(w.cell(0, column));
      EXPECT_TRUE(w.pressTip("Izlaz (Esc)"));
    });
    VIVUZ_TAB_KARTICA_CLANARINE();
    EXPECT_TRUE(d.finished()) << d.report();
    return out;
  }

  static std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }

  Outcome run(const std::string& entry) {
    static const std::map<std::string, std::pair<std::string, std::string>> dates = {
        {"Datum sticanja statusa", {"&Status", "RCLAN"}},
        {"Datum učlanjenja", {"&Status", "CLAN"}},
        {"Datum lovačkog ispita", {"&Status", "LISPIT"}},
        {"Datum rođenja", {"&Private", "RODJENJE"}}};
    static const std::vector<std::string> cells = {"Godina", "I rata", "II rata", "Akcije", "Poeni", "Ostalo"};
    if (entry == "DODAJ GODINU") return yearBox();
    if (entry == "GODINA") return purgeYear();
    if (entry == "Podružnica + Sekcija" || entry == "Podruznica + Sekcija") return prompt(entry, "0000");
    if (entry == "Kalendarska Godina 2022") return prompt("Kalendarska Godina", "2022");
    if (entry == "Kalendarska Godina 2000") return prompt("Kalendarska Godina", "2000");
    if (entry == "NOVI KARTON:") return newCard();
    if (auto d = dates.find(entry); d != dates.end()) return cardDate(entry, d->second.second);
    if (entry == "Prazan datum ispita") return cardDate("Datum lovačkog ispita", "LISPIT", 2);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c)
      if (cells[static_cast<std::size_t>(c)] == entry) return feeCell(c);
    ADD_FAILURE() << "no such entry: " << entry;
    return {};
  }
};

std::string rowName(const testing::TestParamInfo<Row>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (char c : info.param.entry + "_" + info.param.way + "_" + info.param.keys)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace

TEST_P(EntriesTest, TakesWhatIsTypedOrSaysWhyNot) {
  const Row& row = GetParam();
  const Outcome got = run(row.entry);
  EXPECT_EQ(got.stored, row.expected.stored);
  EXPECT_EQ(got.message, row.expected.message);
  EXPECT_TRUE(got.whole) << "the message was cut";
}

INSTANTIATE_TEST_SUITE_P(EveryNumberAndDateEntry, EntriesTest, testing::ValuesIn(table()), rowName);
