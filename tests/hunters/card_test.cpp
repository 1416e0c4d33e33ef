// The hunter card: the lock around its window, the entries written straight into the row, the
// branch and section names, the status radios, the photo and the card help.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <fstream>

#include "hunters/card.h"
#include "hunters/card_internal.h"
#include "hunters/photo.h"
#include "hunters/cards.h"
#include "hunters/fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "support/bytes.h"
#include "support/workstation.h"
#include "support/x_display.h"
#include "ui/viewer.h"

using namespace vivuz;
using gui::test::Driver;
using gui::test::Window;

namespace {

const std::string kCard = "EVIDENCIONI KARTON br.0002 | ANTIĆ JOVAN";

// Presses the card's exit button (it has a picture and no tooltip).
bool pressExit(Window& w) {
  for (auto* b : w.dialog()->all<gui::PushButton>())
    if (b->hotKeyCode() == gui::key::Esc) return b->press();
  return false;
}

}  // namespace

class CardTest : public RegisterTest {
 protected:
  // Two hunters (ANTIĆ JOVAN is row 2 and comes first by name) and the branches table.
  void SetUp() override {
    RegisterTest::SetUp();
    tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"}, {.karton = "0002", .ime = "ANTIĆ JOVAN", .pod = "03", .sek = "02"}});
    branches({{"01", "PRVA", {"A", "B"}}, {"03", "TRECA", {"T1", "T2", "", "", "", "", "", "", "", "T10"}},
              {"04", "CETVRTA", {"C1", "C2"}}, {"03", "DRUGA TRECA", {"X", "Y"}}});
  }

  struct Branch {
    std::string podb, podn;
    std::vector<std::string> sections;
  };
  void branches(const std::vector<Branch>& rows) {
    ASSERT_TRUE(db::createTable(file("PODSEK.DBF"), podsekFields()));
    std::vector<TableRow> branchRows;
    for (const Branch& b : rows) {
      TableRow row{{{"PODB_", b.podb}, {"PODN_", b.podn}}};
      for (size_t s = 0; s < b.sections.size(); ++s)
        row.values.push_back({"SE" + strZero(static_cast<double>(s + 1), 2) + "_", b.sections[s]});
      branchRows.push_back(row);
    }
    ASSERT_NO_FATAL_FAILURE(appendRows("PODSEK.DBF", branchRows));
    db::closeAll();
  }

  // The register's work area standing on row `recno`.
  db::WorkArea& standOn(long recno) {
    db::WorkArea& a = openRegister();
    EXPECT_TRUE(a.goTo(recno));
    return a;
  }

  // A field of row `recno` read through an area of its own, as another reader sees it.
  std::string onDisk(long recno, const std::string& field) {
    const int before = db::selected();
    db::OpenOptions o;
    o.alias = "CHECK";
    o.mode = db::OpenMode::Shared;
    o.readOnly = true;
    EXPECT_TRUE(db::use("VIVUZ.DBF", o));
    db::WorkArea* a = db::area("CHECK");
    std::string v;
    if (a && a->goTo(recno)) {
      db::Value value = a->get(field);
      if (auto* s = std::get_if<std::string>(&value)) v = trim(*s);
      if (auto* d = std::get_if<Date>(&value)) v = d->str();
    }
    db::closeArea("CHECK");
    db::select(before);
    return v;
  }

  // ANTIĆ JOVAN (row 2) a member since 15.05.2020, the register standing on him.
  void memberSince2020() {
    db::closeAll();
    tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"},
            {.karton = "0002", .ime = "ANTIĆ JOVAN", .clan = Date::fromYmd(2020, 5, 15)}});
    standOn(2);
  }

  // "Datum učlanjenja" holding 15.05.2020, the card opened, `paste` run on it (given the field's
  // number), then Enter: what the window said after the paste and after Enter, and the date
  // stored once the card is left.
  struct Pasted {
    std::string pasteMessage, message, stored;
  };
  Pasted pasteIntoMemberSince(const std::function<void(Window&, int)>& paste);

  std::filesystem::path foto() const { return dir.path() / "program" / "FOTO"; }
  void photoFile(const std::string& name, int w = 16, int h = 18) {
    std::filesystem::create_directories(foto());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(QString::fromStdString((foto() / name).string()), "JPG"));
  }
};

TEST_F(CardTest, EveryWayOutKeepsTheEntriesOfEveryPageAndFreesTheRow) {
  enum How { ExitButton, Esc, CloseBox };
  for (How how : {ExitButton, Esc, CloseBox}) {
    SCOPED_TRACE(how);
    db::closeAll();
    tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"}, {.karton = "0002", .ime = "ANTIĆ JOVAN"}});
    db::WorkArea& v = standOn(2);
    const int order = v.order();
    // Another area is selected at the call; the card works on VIVUZ all the same.
    db::OpenOptions o;
    o.alias = "DRUGI";
    o.mode = db::OpenMode::Shared;
    ASSERT_TRUE(db::use("FINANS.DBF", o));
    const int before = db::selected();
    Driver driver;
    driver.onWindow(kCard, [&](Window& w) {
      EXPECT_TRUE(w.type("Mesto", "Novi Sad"));
      EXPECT_TRUE(w.type("Pas 1", "Žućko"));
      EXPECT_TRUE(w.type("Datum rođenja", "03.04.1970"));
      // While the card is open, no other workstation gets the hunter.
      EXPECT_FALSE(otherCanLock(2));
      if (how == ExitButton) {
        EXPECT_TRUE(pressExit(w));
      }
      if (how == Esc) w.key(gui::key::Esc);
      if (how == CloseBox) w.close();  // the field being typed in is kept as well
    });
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(onDisk(2, "MESTO"), "Novi Sad");
    EXPECT_EQ(onDisk(2, "KER1"), "Žućko");
    EXPECT_EQ(onDisk(2, "RODJENJE"), "03.04.1970");
    EXPECT_EQ(onDisk(1, "MESTO"), "");
    EXPECT_TRUE(otherCanLock(2));
    EXPECT_EQ(db::selected(), before);
    EXPECT_EQ(v.recNo(), 2);
    EXPECT_EQ(v.order(), order);
    EXPECT_EQ(boxes->count("error"), 0);
  }
}

TEST_F(CardTest, AHunterHeldElsewhereGetsOneNoticeAndNoWindow) {
  standOn(2);
  OtherWorkstation other(dir.path(), [] {
    db::OpenOptions o;
    o.alias = "DRUGA";  // the register's own area came along with the fork
    o.mode = db::OpenMode::Shared;
    return db::use("VIVUZ.DBF", o).isOk() && db::current()->rlock(2).isOk();
  });
  ASSERT_TRUE(other.ready());
  Driver driver;  // any window would be a problem
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(shown("net"), std::vector<std::string>{"|"});
  EXPECT_EQ(boxes->calls.size(), 1u);
  EXPECT_EQ(db::selected(), db::area("VIVUZ")->number());
}

TEST_F(CardTest, NoHunterOrARemovedOneOpensNothingAndHoldsNoLock) {
  enum Where { EmptyTable, PastTheEnd, MarkedBefore, RemovedElsewhere };
  for (Where where : {EmptyTable, PastTheEnd, MarkedBefore, RemovedElsewhere}) {
    SCOPED_TRACE(where);
    db::closeAll();
    if (where == EmptyTable) tables({});
    else tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"},
                 {.karton = "0002", .ime = "ANTIĆ JOVAN", .deleted = where == MarkedBefore}});
    db::WorkArea& v = openRegister();
    if (where == PastTheEnd) {
      v.goBottom();
      v.skip(1);
    }
    if (where == MarkedBefore || where == RemovedElsewhere) {
      ASSERT_TRUE(v.goTo(2));
    }
    if (where == RemovedElsewhere) {
      OtherWorkstation other(dir.path(), [] {
        db::OpenOptions o;
        o.alias = "DRUGA";
        o.mode = db::OpenMode::Shared;
        if (!db::use("VIVUZ.DBF", o)) return false;
        db::WorkArea* a = db::current();
        bool ok = a->goTo(2) && a->rlock() && a->deleteRec() && a->commit();
        a->unlock();
        return ok;
      });
      ASSERT_TRUE(other.ready());
    }
    Driver driver;
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(boxes->count("net"), 0);
    if (where == MarkedBefore || where == RemovedElsewhere) {
      EXPECT_EQ(shown("error"), std::vector<std::string>{"OBRISAN IZ REGISTRA:|ANTIĆ JOVAN"});
      EXPECT_TRUE(otherCanLock(2));
    } else {
      EXPECT_EQ(boxes->count("error"), 0);
      EXPECT_GE(boxes->count("tone"), 1);
    }
    EXPECT_FALSE(v.isLocked(v.recNo()));
  }
}

TEST_F(CardTest, PagesComeToFrontByTheirLettersAndF1ShowsThatPagesHelp) {
  standOn(2);
  const std::string name = padR("ANTIĆ JOVAN", 30);
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    // Page 1 in front, its first entry with the focus.
    EXPECT_EQ(w.dialog()->focusElement(), w.dialog()->all<gui::Get>()[0]);
    std::vector<std::string> headers;
    for (const std::string& l : w.labels())
      if (l != "PSI") headers.push_back(l);
    EXPECT_EQ(headers, (std::vector<std::string>{"LOKACIJA LOVCA", "STATUS LOVCA: " + name, "OPREMA LOVCA: " + name,
                                                 "PRIVATNI PODACI:  " + name}));
    // A new name goes into the row; the headers keep the name the card opened with.
    EXPECT_TRUE(w.type("Prezime, ime oca i ime", "ANTIĆ J. JOVAN"));
    // F1 opens the help of the page in front.
    auto pages = w.dialog()->all<gui::TabPage>();
    ASSERT_EQ(pages.size(), 4u);
    const char letters[] = {'P', 'O', 'S', 'A'};
    for (int i = 0; i < 4; ++i) {
      w.key(gui::key::letter(letters[i]));
      EXPECT_TRUE(pages[static_cast<size_t>(3 - i)]->isFront());
      w.key(gui::key::F1);
    }
    EXPECT_EQ(w.labels()[1], "STATUS LOVCA: " + name);
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  std::vector<std::string> titles;
  for (const auto& c : boxes->of("text")) titles.push_back(c.title + "|" + c.text.substr(0, 6));
  EXPECT_EQ(titles, (std::vector<std::string>{"|Lovac ", "KARTICA Private|(Upis)", "KARTICA Oprema|(Upis)",
                                              "KARTICA Status|(Upis)", "KARTICA Adresa|(Upis)"}));
  EXPECT_EQ(onDisk(2, "IME"), "ANTIĆ J. JOVAN");
}

TEST_F(CardTest, TheStatusIsChosenOnlyByTheRadiosAndTheCardNumberNeverChanges) {
  struct Case {
    std::vector<std::string> choices;
    std::string stored;
  };
  const Case cases[] = {{{}, ""}, {{"Počasni član", "Redovan član"}, "1"}, {{"Pripravnik"}, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db::closeAll();
    tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"}, {.karton = "0002", .ime = "ANTIĆ JOVAN"}});
    standOn(2);
    Driver driver;
    driver.onWindow(kCard, [&](Window& w) {
      EXPECT_TRUE(w.type("Mesto", "Kula"));
      w.showPage("&Status");
      for (const std::string& choice : c.choices) EXPECT_TRUE(w.choose(choice));
      // Every element is shown again from the row: what was entered stays on screen.
      gui::Get* mesto = nullptr;
      gui::Get* karton = nullptr;
      for (auto* g : w.dialog()->all<gui::Get>()) {
        if (trim(g->labelText()) == "Mesto") mesto = g;
        if (trim(g->labelText()) == "Evidencioni broj") karton = g;
      }
      ASSERT_TRUE(mesto && karton);
      EXPECT_EQ(mesto->text(), "Kula");
      EXPECT_EQ(karton->text(), "0002");
      EXPECT_FALSE(w.type("Evidencioni broj", "9999"));
      w.key(gui::key::Esc);
    });
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(onDisk(2, "RCSTATUS"), c.stored);
    EXPECT_EQ(onDisk(2, "KARTON"), "0002");
    EXPECT_EQ(onDisk(2, "MESTO"), "Kula");
  }
}

TEST_F(CardTest, UpAndDownMoveBetweenTheEntriesOfThePageInFront) {
  standOn(2);
  struct Case {
    std::string page, from;
    std::vector<Qt::Key> keys;
    std::string to;
  };
  const Case cases[] = {
      {"&Adresa", "Prezime, ime oca i ime", {Qt::Key_Down, Qt::Key_Down}, "Poštanski broj"},
      {"&Adresa", "Prezime, ime oca i ime", {Qt::Key_Up}, "Prezime, ime oca i ime"},  // the first stays put
      {"&Adresa", "E-mail", {Qt::Key_Down, Qt::Key_Down}, "Sekcija u podružnici"},
      {"&Adresa", "Sekcija u podružnici", {Qt::Key_Down}, "Sekcija u podružnici"},  // past the names, a page behind
      {"&Adresa", "Podružnica", {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}, "E-mail"},
      {"&Status", "Datum sticanja statusa", {Qt::Key_Up, Qt::Key_Down}, "Datum sticanja statusa"},  // by the choices
      {"&Status", "Diploma broj", {Qt::Key_Down, Qt::Key_Down}, "Interna oznaka lovca"},  // the card number is no stop
      {"&Oprema", "Registracija", {Qt::Key_Down}, "Pas 1"},
      {"&Oprema", "Pas 3", {Qt::Key_Down}, "Pas 3"},
      {"&Private", "Datum rođenja", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "Mesto rođenja"},
  };
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    auto gets = w.dialog()->all<gui::Get>();
    auto indexOf = [&](const std::string& label) {
      for (int i = 0; i < static_cast<int>(gets.size()); ++i)
        if (trim(gets[static_cast<std::size_t>(i)]->labelText()) == label) return i;
      return -1;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.page + ": " + c.from);
      ASSERT_TRUE(w.showPage(c.page));
      ASSERT_TRUE(w.focus(indexOf(c.from)));
      for (Qt::Key k : c.keys) w.pressKey(k);
      EXPECT_EQ(w.focusedGet(), indexOf(c.to));
    }
    // What was typed before Down is in the row: the town goes where it was typed.
    w.showPage("&Adresa");
    w.focus(indexOf("Prezime, ime oca i ime"));
    w.pressKey(Qt::Key_Down);
    w.typeKeys("Kula");
    w.pressKey(Qt::Key_Down);
    EXPECT_EQ(w.focusedGet(), indexOf("Poštanski broj"));
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(onDisk(2, "MESTO"), "Kula");
  EXPECT_EQ(onDisk(2, "IME"), "ANTIĆ JOVAN");
}

TEST_F(CardTest, ACharacterTheTableCannotHoldIsRefusedAndTheCardWaitsForTheFieldToBeMended) {
  standOn(2);
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    EXPECT_TRUE(w.type("Prezime, ime oca i ime", "ANTIĆ Ω"));
    // Neither way out drops the text without a word: the card stays, in that field.
    w.key(gui::key::Esc);
    w.close();
    EXPECT_TRUE(w.dialog()->isOpen());
    EXPECT_EQ(w.focusedGet(), 0);
    EXPECT_EQ(boxes->count("error"), 2);
    w.pressKey(Qt::Key_Backspace);
    w.pressKey(Qt::Key_Backspace);
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(boxes->count("error"), 2);
  EXPECT_EQ(onDisk(2, "IME"), "ANTIĆ");
  EXPECT_TRUE(otherCanLock(2));
}

TEST_F(CardTest, BranchAndSectionNamesComeFromTheBranchesTableByTheStoredCodes) {
  struct Case {
    std::string pod, sek, podn, sekn;
  };
  const Case cases[] = {
      {"  ", "  ", "Nepostojeci broj podruznice", "***"},
      {"03", "10", padR("TRECA", 15), padR("T10", 15)},  // the first row with the code wins
      {"03", "02", padR("TRECA", 15), padR("T2", 15)},
      {"03", "03", padR("TRECA", 15), space(15)},  // a section without a name
      {"03", "11", padR("TRECA", 15), "Nepostojeci broj sekcije"},
      {"03", "00", padR("TRECA", 15), "Nepostojeci broj sekcije"},
      {"03", "1 ", padR("TRECA", 15), "Nepostojeci broj sekcije"},
      {"03", "0'", padR("TRECA", 15), "Nepostojeci broj sekcije"},
      {"03", "ž+", padR("TRECA", 15), "Nepostojeci broj sekcije"},
      {"3 ", "01", "Nepostojeci broj podruznice", "***"},
      {"02", "01", "Nepostojeci broj podruznice", "***"},
  };
  db::WorkArea& v = standOn(2);
  ASSERT_TRUE(v.rlock());
  const int before = db::selected();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pod + "/" + c.sek);
    ASSERT_TRUE(v.put("POD", c.pod));
    ASSERT_TRUE(v.put("SEK", c.sek));
    NAZIV();
    EXPECT_EQ(PODn, c.podn);
    EXPECT_EQ(SEKn, c.sekn);
    EXPECT_EQ(db::selected(), before);
    EXPECT_EQ(db::area("PODSEK"), nullptr);
  }
  v.unlock();
  EXPECT_EQ(boxes->calls.size(), 0u);
}

TEST_F(CardTest, ABranchesTableThatCannotBeReadLeavesTheNamesEmpty) {
  enum What { HeldElsewhere, Missing, Damaged };
  for (What what : {HeldElsewhere, Missing, Damaged}) {
    SCOPED_TRACE(what);
    boxes->calls.clear();
    standOn(2);
    std::unique_ptr<OtherWorkstation> other;
    if (what == HeldElsewhere) {
      other = std::make_unique<OtherWorkstation>(dir.path(), "PODSEK.DBF", true);
      ASSERT_TRUE(other->ready());
    }
    if (what == Missing) {
      ASSERT_TRUE(eraseFile(file("PODSEK.DBF")));
    }
    if (what == Damaged) std::ofstream(file("PODSEK.DBF"), std::ios::binary) << "not a table";
    Driver driver;
    driver.onWindow(kCard, [&](Window& w) {
      EXPECT_EQ(PODn, "");
      EXPECT_EQ(SEKn, "");
      EXPECT_TRUE(w.type("Mesto", "Ada"));
      w.key(gui::key::Esc);
    });
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(onDisk(2, "MESTO"), "Ada");
    EXPECT_EQ(boxes->count("error"), what == HeldElsewhere ? 0 : 1);
    EXPECT_TRUE(otherCanLock(2));
    db::closeAll();
  }
}

TEST_F(CardTest, EditingACodeLooksTheNamesUpAgainWithOneTone) {
  standOn(2);
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    auto gets = w.dialog()->all<gui::Get>();
    auto shown = [&](int i) { return trim(gets[static_cast<size_t>(i)]->text()); };
    // The two name fields follow the code fields.
    EXPECT_EQ(shown(10), "TRECA");
    EXPECT_EQ(shown(11), "T2");
    EXPECT_FALSE(w.type(10, "X"));
    boxes->calls.clear();
    EXPECT_TRUE(w.type("Podružnica", "04"));
    EXPECT_TRUE(w.focus(0));
    EXPECT_EQ(shown(10), "CETVRTA");
    EXPECT_EQ(shown(11), "C2");
    EXPECT_EQ(shown(8), "04");
    ASSERT_EQ(boxes->count("tone"), 1);
    EXPECT_EQ(boxes->of("tone")[0].text, "100");
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(onDisk(2, "POD"), "04");
}

TEST_F(CardTest, ThePhotoIsTheCardsFileInAnyCaseOrTheDefault) {
  photoFile("ZERI.JPG");
  photoFile("0001.JPG");
  photoFile("0012.JPG");
  photoFile("0013.jpg");
  photoFile("0014.jPg");
  std::filesystem::create_directories(dir.path() / "program" / "TXT");
  std::ofstream(dir.path() / "program" / "x.JPG") << "outside";
  const auto defaultPhoto = foto() / "ZERI.JPG";
  struct Case {
    std::string karton;
    int number;
    std::filesystem::path file;
    std::string tip;
  };
  const Case cases[] = {
      {"0001", 12, {}, "FOTO\\0001.JPG"},
      {"0012", 0, foto() / "0012.JPG", "FOTO\\0012.JPG"},
      {"0013", 0, foto() / "0013.jpg", "FOTO\\0013.JPG"},
      {"0014", 0, foto() / "0014.jPg", "FOTO\\0014.JPG"},
      {"0015", 0, defaultPhoto, "FOTO\\0015.JPG"},
      {"12  ", 0, defaultPhoto, "FOTO\\12.JPG"},  // the leading zeros are part of the name
      {"../x", 0, defaultPhoto, "FOTO\\../x.JPG"},
      {"/etc", 0, defaultPhoto, "FOTO\\/etc.JPG"},
      {"..\\x", 0, defaultPhoto, "FOTO\\..\\x.JPG"},
      {"..  ", 0, defaultPhoto, "FOTO\\...JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.karton);
    hunters::Photo p = hunters::choosePhoto(c.karton);
    EXPECT_EQ(p.number, c.number);
    if (!c.number) {
      EXPECT_EQ(p.file, c.file);
    }
    EXPECT_EQ(p.tooltip, "Fotografija 160 x 180 piksela; u folderu \\" + c.tip);
  }
  // A photo put into the folder after a look-up missed it shows at the next opening.
  photoFile("0015.JPG");
  EXPECT_EQ(hunters::choosePhoto("0015").file, foto() / "0015.JPG");
  std::filesystem::rename(foto() / "0015.JPG", foto() / "0015.Jpg");
  EXPECT_EQ(hunters::choosePhoto("0015").file, foto() / "0015.Jpg");
  // No folder at all: the default path all the same, and no box.
  std::filesystem::remove_all(foto());
  EXPECT_EQ(hunters::choosePhoto("0012").file, defaultPhoto);
  EXPECT_EQ(boxes->calls.size(), 0u);
}

TEST_F(CardTest, ALargePhotoIsDecodedAtTheSizeOfItsFrame) {
  photoFile("0002.JPG", 1600, 1800);
  standOn(2);
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    auto pictures = w.dialog()->all<gui::StaticPicture>();
    gui::StaticPicture* photo = nullptr;
    gui::StaticPicture* frame = nullptr;
    for (auto* p : pictures)
      if (!p->filePath().empty()) photo = p;
      else if (!p->tooltipText().empty()) frame = p;
    ASSERT_TRUE(photo && frame);
    EXPECT_EQ(photo->filePath(), foto() / "0002.JPG");
    EXPECT_TRUE(photo->parentElement() == frame);
    const QSize room = frame->widget()->size();
    EXPECT_GT(photo->imageSize().height(), 0);
    EXPECT_LE(photo->imageSize().height(), room.height());
    EXPECT_LE(photo->imageSize().width(), room.width());
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
}

TEST_F(CardTest, TheHelpShowsEachPagesTitleOverTheLegend) {
  const std::vector<std::string> plain = {
      "(Upis)\t - aktivira mod rada za upis podataka u polja na kartici",
      "(eXit)\t - je izlaz iz kartice sa prihvatanjem upisanih podataka",
      "(Esc)\t - je izlaz iz kartice bez prihvatanja upisanih podataka",
      "(x)\t - je izlaz iz kartice bez prihvatanja upisanih podataka",
      "(Dodaj)\t - je dodavanje nove stavke (kartice-sifre) na spisak",
      "(Brisi)\t - je brisanje postojece stavke (kartice-sifre) sa spiska",
      " ",
      "Sva slova koja su podvucena sa crtom aktiviraju svoju operaciju kada se:",
      "- samo pritisne to slovo VELIKO ili MALO, bas onako kako je napisano,",
      "- ili, pritisne (Alt) i drzi pritisnut, a zatim se pritisne i pusti slovo,",
      "- ili, klikne misem na slovo, odnosno na dugme na kome je ispisano slovo.",
      " ",
      "Iz Tab-a u Tab (iz kartice u karticu) prelazi se sa (Ctrl) + (Tab)",
      "ili sa (Shift) + (Tab). U okviru kartice kretanje je sa (Enter) i sa",
      "KURSORSKIM STRELICAMA levo, desno, gore, dole",
      " "};
  std::vector<std::string> marked = plain;
  marked[1] = "(Izlaz)\t - je izlaz iz kartice sa prihvatanjem upisanih podataka";
  marked[5] = "(Briši)\t - je brisanje postojece stavke (kartice-sifre) sa spiska";
  marked[7] = "Sva slova koja su podvučena sa crtom aktiviraju svoju operaciju kada se:";
  marked[8] = "- samo pritisne to slovo VELIKO ili MALO, baš onako kako je napisano,";
  marked[10] = "- ili, klikne mišem na slovo, odnosno na dugme na kome je ispisano slovo.";
  auto joined = [](const std::vector<std::string>& lines, const char* by) {
    std::string t;
    for (const auto& l : lines) t += (t.empty() ? "" : by) + l;
    return t;
  };
  const char* titles[] = {"KARTICA Adresa", "KARTICA Status", "KARTICA Oprema",
                          "KARTICA Private", "KARTICA Oružje", "KARTICA Članarina"};
  for (int page = 0; page <= 7; ++page) {
    SCOPED_TRACE(page);
    boxes->calls.clear();
    EXPECT_EQ(HELP_PROGRAMA(page), 0);
    std::vector<std::string> got;
    for (const auto& c : boxes->calls) got.push_back(c.kind + "|" + c.title + "|" + c.text);
    std::vector<std::string> want;
    if (page == 4) want.push_back("text||Lovac broj 0001 uvek je Zafina slika i prilika");
    if (page >= 1 && page <= 6) {
      const auto& lines = page <= 4 ? plain : marked;
      want.push_back(std::string("text|") + titles[page - 1] + "|" + joined(lines, "\n"));
      // One carriage return between lines, none after the last, no line feed.
      EXPECT_EQ(helpLegend(page), joined(lines, "\r"));
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(CardTest, TheLongHelpIsWrittenWholeIntoTXTAndShown) {
  std::string viewed;
  setViewerHook([&viewed](TextViewer& v) {
    viewed = v.windowTitle().toStdString();
    v.close();
  });
  const auto txt = dir.path() / "program" / "TXT";
  EXPECT_EQ(HELP_ZA_UPIS_U_KARTICU(), 0);  // the folder is made
  EXPECT_EQ(viewed, "t.txt");
  EXPECT_EQ(boxes->calls.size(), 0u);
  const std::string bytes = readBytes(txt / "t.txt");
  const std::string text = fromCp1250(bytes);
  EXPECT_EQ(text.rfind("\r\n   EVIDENCIONI KARTON (KARTICA) LOVCA\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n   KAKO VRSITI UPIS U OVU KARTICU\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n   REZIME:\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n      (eXit)\t - je izlaz iz kartice sa prihvatanjem upisanih podataka\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\n', 0) , 1u);
  for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) EXPECT_EQ(text[i - 1], '\r');
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(txt), {}), 1);  // no temporary left

  // A TXT that cannot be a folder: one clear box, no viewer.
  std::filesystem::remove_all(txt);
  std::ofstream(txt) << "a file";
  viewed.clear();
  EXPECT_EQ(HELP_ZA_UPIS_U_KARTICU(), 0);
  EXPECT_EQ(viewed, "");
  ASSERT_EQ(boxes->count("error"), 1);
  EXPECT_NE(boxes->of("error")[0].text.find("TXT"), std::string::npos);
  setViewerHook({});
}

namespace {

int getIndex(Window& w, const std::string& label) {
  auto gets = w.dialog()->all<gui::Get>();
  for (int i = 0; i < static_cast<int>(gets.size()); ++i)
    if (trim(gets[static_cast<std::size_t>(i)]->labelText()) == label) return i;
  return -1;
}

std::string focusedChoice(Window& w) {
  auto* r = dynamic_cast<gui::RadioButton*>(w.dialog()->focusElement());
  return r ? r->text() : std::string();
}

}  // namespace

TEST_F(CardTest, ArrowsMoveThroughTheStatusChoicesAndNeverChangeThem) {
  standOn(2);
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    w.key(gui::key::letter('S'));  // the page comes to front with the focus on its choices
    EXPECT_EQ(focusedChoice(w), "Redovan član");
    w.pressKey(Qt::Key_Down);
    EXPECT_EQ(focusedChoice(w), "Počasni član");
    w.pressKey(Qt::Key_Down);
    EXPECT_EQ(focusedChoice(w), "Pripravnik");
    w.pressKey(Qt::Key_Down);  // on to the first date, as everywhere else on the card
    EXPECT_EQ(w.focusedGet(), getIndex(w, "Datum sticanja statusa"));
    w.pressKey(Qt::Key_Up);
    EXPECT_EQ(focusedChoice(w), "Pripravnik");
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(onDisk(2, "RCSTATUS"), "");  // nothing was chosen

  // Space, Left and Right choose; Enter goes on without choosing.
  db::closeAll();
  standOn(2);
  auto chosen = [](Window& w) {
    for (auto* r : w.dialog()->all<gui::RadioButton>())
      if (r->isChecked()) return r->text();
    return std::string();
  };
  driver.onWindow(kCard, [&](Window& w) {
    w.key(gui::key::letter('S'));
    w.pressKey(Qt::Key_Space);
    EXPECT_EQ(chosen(w), "Redovan član");
    w.pressKey(Qt::Key_Right);
    EXPECT_EQ(focusedChoice(w), "Počasni član");
    EXPECT_EQ(chosen(w), "Počasni član");
    w.pressKey(Qt::Key_Left);
    EXPECT_EQ(chosen(w), "Redovan član");
    w.key(gui::key::Enter);
    EXPECT_EQ(focusedChoice(w), "Počasni član");
    w.pressKey(Qt::Key_Down);
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(onDisk(2, "RCSTATUS"), "1");
}

TEST_F(CardTest, AFieldRetypedIsStoredAsTypedHoweverItWasReached) {
  // The licence number "LK1" retyped "LK-", the field reached from the one before it or after it.
  struct Case {
    std::string from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  const Case cases[] = {{"Datum sticanja statusa", Qt::Key_Return, Qt::NoModifier},
                        {"Datum sticanja statusa", Qt::Key_Down, Qt::NoModifier},
                        {"Datum sticanja statusa", Qt::Key_Tab, Qt::NoModifier},
                        {"Datum učlanjenja", Qt::Key_Up, Qt::NoModifier},
                        {"Datum učlanjenja", Qt::Key_Backtab, Qt::ShiftModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " " + std::to_string(c.key));
    db::closeAll();
    tables({{.karton = "0001", .ime = "PETROVIĆ MARKO"}, {.karton = "0002", .ime = "ANTIĆ JOVAN", .lovnak = "LK1"}});
    standOn(2);
    Driver driver;
    driver.onWindow(kCard, [&](Window& w) {
      w.showPage("&Status");
      ASSERT_TRUE(w.focus(getIndex(w, c.from)));
      if (c.key == Qt::Key_Return) w.key(gui::key::Enter);
      else w.pressKey(c.key, c.mods);
      ASSERT_EQ(w.focusedGet(), getIndex(w, "Broj lovne karte"));
      w.typeKeys("LK-");
      w.key(gui::key::Enter);
      w.key(gui::key::Esc);
    });
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(onDisk(2, "LOVNAK"), "LK-");
  }
}

TEST_F(CardTest, ADateRefusedAsAnotherPageIsClickedBringsItsPageBack) {
  standOn(2);
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    w.showPage("&Status");
    const int datum = getIndex(w, "Datum učlanjenja");
    ASSERT_TRUE(w.focus(datum));
    w.typeKeys("3001");  // half a date
    ASSERT_TRUE(w.clickOn("&Oprema"));
    w.deliverPosted();
    // The user sees the field that holds him, and why.
    auto* status = dynamic_cast<gui::TabPage*>(w.find("&Status"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isFront());
    EXPECT_EQ(w.focusedGet(), datum);
    EXPECT_EQ(w.message(), "Neispravan datum");
    EXPECT_TRUE(w.dialog()->all<gui::Get>()[static_cast<std::size_t>(datum)]->isShown());
    // Mended, the page can be left and the card closed.
    w.typeKeys("2020");
    EXPECT_EQ(w.getText(datum), "30.01.2020");
    ASSERT_TRUE(w.clickOn("&Oprema"));
    w.deliverPosted();
    EXPECT_FALSE(status->isFront());
    EXPECT_EQ(w.message(), "");
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(onDisk(2, "CLAN"), "30.01.2020");
}

namespace {

// The "Datum učlanjenja" field, its page brought to front.
int memberSince(Window& w) {
  w.showPage("&Status");
  return getIndex(w, "Datum učlanjenja");
}

}  // namespace

TEST_F(CardTest, AFilledDateIsOneValueHoweverTheMouseComesIntoIt) {
  // "Datum učlanjenja" holds 15.05.2020; the new date typed over it key by key is what is stored.
  // The middle button, with nothing to paste (the offscreen platform has no selection), takes
  // the date as the left one does.
  enum Way { DoubleClickOnTheYear, DoubleClickOnTheDay, ClickOnTheYear, DoubleClickWhileIn, MiddleOnTheYear, MiddleWhileIn };
  if (QGuiApplication::clipboard()->supportsSelection()) QGuiApplication::clipboard()->clear(QClipboard::Selection);
  for (Way way : {DoubleClickOnTheYear, DoubleClickOnTheDay, ClickOnTheYear, DoubleClickWhileIn, MiddleOnTheYear, MiddleWhileIn}) {
    SCOPED_TRACE(way);
    memberSince2020();
    Driver driver;
    driver.onWindow(kCard, [&](Window& w) {
      const int datum = memberSince(w);
      ASSERT_EQ(w.getText(datum), "15.05.2020");
      if (way == DoubleClickWhileIn || way == MiddleWhileIn) {
        ASSERT_TRUE(w.focus(datum));
      }
      const double at = way == DoubleClickOnTheDay ? 0.05 : 0.8;
      if (way == MiddleOnTheYear || way == MiddleWhileIn) {
        ASSERT_TRUE(w.middleClick(datum, at));
      } else {
        ASSERT_TRUE(way == ClickOnTheYear ? w.click(datum, at) : w.doubleClick(datum, at));
      }
      ASSERT_EQ(w.focusedGet(), datum);
      w.typeKeys("01.03.2010");
      EXPECT_EQ(w.getText(datum), "01.03.2010");
      w.key(gui::key::Enter);
      EXPECT_EQ(w.message(), "");
      w.key(gui::key::Esc);
    });
    VIVUZ_TAB_KARTICA();
    EXPECT_TRUE(driver.finished()) << driver.report();
    EXPECT_EQ(onDisk(2, "CLAN"), "01.03.2010");
  }
}

CardTest::Pasted CardTest::pasteIntoMemberSince(const std::function<void(Window&, int)>& paste) {
  memberSince2020();
  Pasted out;
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    const int datum = memberSince(w);
    paste(w, datum);
    EXPECT_EQ(w.focusedGet(), datum);
    out.pasteMessage = w.message();
    w.key(gui::key::Enter);
    out.message = w.message();
    // A refused date holds the user in its field: the card is left without it.
    if (out.message.empty()) w.key(gui::key::Esc);
    else w.dialog()->abort();
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  out.stored = onDisk(2, "CLAN");
  return out;
}

TEST_F(CardTest, TheMiddleButtonPastesOverTheWholeDateOrIsRefusedAsABadDateIs) {
  // Under X11 the middle button pastes the primary selection, a text selected anywhere, where it
  // is clicked. "Datum učlanjenja" holds 15.05.2020; the middle button comes into it from another
  // field onto the year or the day, after a click onto the month, or while the user is in it.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) {
    // The offscreen platform has no primary selection: the test runs on an X display.
    ASSERT_FALSE(isRerun()) << "the X display has no primary selection";
    expectPassesUnderX11();
    return;
  }
  enum Way { OnTheYear, OnTheDay, ClickedThenOnTheMonth, InItOnTheYear };
  struct Case {
    std::string selected, stored, message, pasteMessage = "";
  };
  // A date written year first, as other programs give it, is the date it names; a text with a
  // character no date is typed with is refused as it is pasted, and nothing is made of it.
  const Case cases[] = {{"01.03.2010", "01.03.2010", ""},
                        {"2010", "15.05.2020", "Neispravan datum"},
                        {"31.02.2020", "15.05.2020", "Neispravan datum"},
                        {"2010-12-21", "21.12.2010", ""},
                        {"2010/12/21", "21.12.2010", ""},
                        {"2010.12.21.", "21.12.2010", ""},
                        {"2010-12-21 10:30", "15.05.2020", "", "Datum se upisuje kao dd.mm.gggg"}};
  for (const Case& c : cases)
    for (Way way : {OnTheYear, OnTheDay, ClickedThenOnTheMonth, InItOnTheYear}) {
      SCOPED_TRACE(c.selected + ", way " + std::to_string(way));
      const Pasted got = pasteIntoMemberSince([&](Window& w, int datum) {
        if (way == ClickedThenOnTheMonth) {
          ASSERT_TRUE(w.click(datum, 0.1));
        }
        if (way == InItOnTheYear) {
          ASSERT_TRUE(w.focus(datum));
        }
        // Selected elsewhere after the click, which made the date it selected the selection.
        clipboard->setText(gui::qs(c.selected), QClipboard::Selection);
        ASSERT_TRUE(w.middleClick(datum, way == OnTheDay ? 0.05 : way == ClickedThenOnTheMonth ? 0.4 : 0.8));
      });
      EXPECT_EQ(got.pasteMessage, c.pasteMessage);
      EXPECT_EQ(got.message, c.message);
      EXPECT_EQ(got.stored, c.stored);
    }
}

TEST_F(CardTest, APasteByTheKeysTheMenuOrADropGoesOverTheWholeDate) {
  // The user in "Datum učlanjenja" (15.05.2020) with the cursor put on the month, then a text
  // pasted with Ctrl+V, Shift+Insert or the menu of the right button, or dropped onto the year.
  enum Way { CtrlV, ShiftInsert, Menu, Drop };
  // A text with a character no date is typed with, or with more digits than a date has, has no
  // place in the date: refused as it is pasted, the date as it was. A date written year first,
  // as other programs give it, goes in as the date it names, and one that does not exist is
  // refused on Enter as a typed one is.
  struct Case {
    std::string pasted, stored, message, pasteMessage = "";
  };
  const std::string digits = "Datum se upisuje kao dd.mm.gggg";
  const Case cases[] = {{"01.03.2010", "01.03.2010", ""},
                        {"2010", "15.05.2020", "Neispravan datum"},
                        {"abc", "15.05.2020", "", digits},
                        {"2010-12-21", "21.12.2010", ""},
                        {"2010/12/21", "21.12.2010", ""},
                        {"2010.12.21.", "21.12.2010", ""},
                        {" 1.2.2010.\n", "01.02.2010", ""},
                        {"2010-02-31", "15.05.2020", "Neispravan datum"},
                        {"2010-12-21T10:30", "15.05.2020", "", digits},
                        {"21-12-2010", "15.05.2020", "", digits},
                        {"21.12.20101", "15.05.2020", "", digits}};
  for (const Case& c : cases)
    for (Way way : {CtrlV, ShiftInsert, Menu, Drop}) {
      SCOPED_TRACE(c.pasted + ", way " + std::to_string(way));
      QGuiApplication::clipboard()->setText(gui::qs(c.pasted));
      const Pasted got = pasteIntoMemberSince([&](Window& w, int datum) {
        ASSERT_TRUE(w.focus(datum));
        w.pressKey(Qt::Key_Home);
        for (int i = 0; i < 3; ++i) w.pressKey(Qt::Key_Right);
        switch (way) {
          case CtrlV: w.pressKey(Qt::Key_V, Qt::ControlModifier); break;
          case ShiftInsert: w.pressKey(Qt::Key_Insert, Qt::ShiftModifier); break;
          case Menu: ASSERT_TRUE(w.contextMenuItem(datum, 0.8, QKeySequence::Paste)); break;
          case Drop: ASSERT_TRUE(w.dropText(datum, 0.8, c.pasted)); break;
        }
      });
      EXPECT_EQ(got.pasteMessage, c.pasteMessage);
      EXPECT_EQ(got.message, c.message);
      EXPECT_EQ(got.stored, c.stored);
    }
}

TEST_F(CardTest, ATextDroppedOntoAFieldTheUserIsNotInIsStoredOrRefusedAsTypedOne) {
  // The user types into "Diploma broj" and, still in it, drags a text from another program's
  // window (the card is no longer the active window) onto "Datum učlanjenja" (15.05.2020) or
  // "Broj lovne karte" (six characters); the card is activated again by its title bar and
  // closed by Esc, its exit button or its close box. The dropped value is in the row, or it is
  // refused with the message typing it gives, the field showing again what the row holds; what
  // the user typed where he is is kept either way.
  enum How { Esc, ExitButton, CloseBox };
  struct Case {
    std::string label, field, dropped, stored, message;
  };
  const Case cases[] = {{"Datum učlanjenja", "CLAN", "18.08.2018", "18.08.2018", ""},
                        {"Datum učlanjenja", "CLAN", "2010-12-21", "21.12.2010", ""},
                        {"Datum učlanjenja", "CLAN", "31.02.2024", "15.05.2020", "Neispravan datum"},
                        {"Datum učlanjenja", "CLAN", "2010", "15.05.2020", "Neispravan datum"},
                        {"Datum učlanjenja", "CLAN", "2010-12-21 10:30", "15.05.2020", "Datum se upisuje kao dd.mm.gggg"},
                        {"Broj lovne karte", "LOVNAK", "LK777", "LK777", ""},
                        {"Broj lovne karte", "LOVNAK", "LK77777", "", "Unos je predugačak za polje"}};
  for (const Case& c : cases)
    for (How how : {Esc, ExitButton, CloseBox}) {
      SCOPED_TRACE(c.dropped + ", way out " + std::to_string(how));
      memberSince2020();
      Driver driver;
      driver.onWindow(kCard, [&](Window& w) {
        memberSince(w);
        const int diploma = getIndex(w, "Diploma broj");
        const int target = getIndex(w, c.label);
        ASSERT_TRUE(w.focus(diploma));
        w.typeKeys("D-12");
        w.deactivate();
        ASSERT_TRUE(w.dropText(target, 0.5, c.dropped));
        EXPECT_EQ(w.message(), c.message);
        EXPECT_EQ(trim(w.getText(target)), c.stored);
        w.activate();
        EXPECT_EQ(w.focusedGet(), diploma);
        if (how == Esc) w.key(gui::key::Esc);
        if (how == ExitButton) {
          EXPECT_TRUE(pressExit(w));
        }
        if (how == CloseBox) w.close();
      });
      VIVUZ_TAB_KARTICA();
      EXPECT_TRUE(driver.finished()) << driver.report();
      EXPECT_EQ(onDisk(2, c.field), c.stored);
      EXPECT_EQ(onDisk(2, "DIPLOMA"), "D-12");
      EXPECT_EQ(boxes->count("error"), 0);
    }
}

TEST_F(CardTest, AYearBelowAThousandIsRefusedWholeWithTheDateMessage) {
  memberSince2020();
  Driver driver;
  driver.onWindow(kCard, [&](Window& w) {
    const int datum = memberSince(w);
    for (const std::string typed : {"01.01.0001", "15.05.0103", "01.01.999"}) {
      SCOPED_TRACE(typed);
      ASSERT_TRUE(w.focus(datum));
      w.typeKeys(typed);
      w.key(gui::key::Enter);
      // Kept in the field with what he typed, told why; the stored date unchanged.
      EXPECT_EQ(w.message(), "Neispravan datum");
      EXPECT_EQ(w.focusedGet(), datum);
      EXPECT_EQ(trim(w.getText(datum)), typed);
      EXPECT_EQ(onDisk(2, "CLAN"), "15.05.2020");
      // Mended from its first position.
      w.pressKey(Qt::Key_Home);
      w.typeKeys("15.05.2020");
      w.key(gui::key::Enter);
      EXPECT_EQ(w.message(), "");
      EXPECT_NE(w.focusedGet(), datum);
    }
    w.key(gui::key::Esc);
  });
  VIVUZ_TAB_KARTICA();
  EXPECT_TRUE(driver.finished()) << driver.report();
  EXPECT_EQ(onDisk(2, "CLAN"), "15.05.2020");
}
