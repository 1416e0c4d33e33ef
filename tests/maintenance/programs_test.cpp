// The two separate programs the maintenance window starts: the compression program q_zip
// (its archive read back by python3's zipfile and by unzip) and the data-location program
// q_fileserver.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QScrollBar>

#include <fstream>
#include <sstream>
#include <utility>

#include "maintenance/fixture.h"
#include "platform/db/journal.h"
#include "platform/db/messages.h"
#include "platform/db/os_file.h"
#include "platform/gui/owner_window.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "programs/q_fileserver/location.h"
#include "programs/q_zip/window.h"
#include "programs/q_zip/zipper.h"
#include "support/peers.h"
#include "support/workstation.h"
#include "testing/gui/driver.h"

using namespace vivuz;
namespace fs = std::filesystem;

namespace {

class ProgramsTest : public MaintenanceTest {
 protected:
  void TearDown() override {
    qzip::detail::setHeldHook({});
    MaintenanceTest::TearDown();
  }
  // Runs a built program of the family with the program folder of the test; its exit code.
  int run(const std::string& name, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIVUZ_HOME", QString::fromStdString(program.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString((fs::path(VIVUZ_BINARY_DIR) / name).string()), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << name;
    output = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  // A data folder with every table, the indexes, the firm's marker file and a text file.
  void filledFolder() {
    fill({"0002", "0003", "0004"}, {{"0002", "2025", 100}, {"0003", "2026", 200}});
    std::ofstream(data / "GODINE.ZAF") << "2025\r\n2026\r\n";
    std::ofstream(data / "zeri");
    // A hidden file of the engine's: never archived.
    std::ofstream(data / ".VIVUZ.DBF.jrn") << "dnevnik";
  }
  // What python3's zipfile finds in the archive against the folder's files: "ok" when every
  // file is in it, deflated, with its bytes, and nothing else is.
  std::string zipfileCompare(const fs::path& archive) {
    const std::string script =
        "import zipfile,sys,os\n"
        "z=zipfile.ZipFile(sys.argv[1]); d=sys.argv[2]\n"
        "bad=z.testzip()\n"
        "if bad: print('bad', bad)\n"
        "names=sorted(i.filename for i in z.infolist())\n"
        "files=sorted(f for f in os.listdir(d) if os.path.isfile(os.path.join(d,f)) and f[0]!='.')\n"
        "if names!=files: print('names', names, files)\n"
        "for i in z.infolist():\n"
        "  if i.compress_type!=zipfile.ZIP_DEFLATED: print('stored', i.filename)\n"
        "  if z.read(i)!=open(os.path.join(d,i.filename),'rb').read(): print('differs', i.filename)\n"
        "print('ok')\n";
    return runTool("/usr/bin/python3 -c \"" + script + "\" '" + archive.string() + "' '" + data.string() + "' 2>&1");
  }
  // The names in a folder (hidden ones too).
  std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string output;
};

}  // namespace

TEST_F(ProgramsTest, CompressionProgramWritesAnArchiveThatZipfileAndUnzipReadBack) {
  filledFolder();
  const fs::path out = dir.path() / "arhiva";
  fs::create_directories(out);
  const fs::path archive = out / "FIRMA-01-2026.zip";
  ASSERT_EQ(run("q_zip", {QString::fromStdString(data.string()), QString::fromStdString(archive.string())}), 0)
      << output;
  EXPECT_EQ(zipfileCompare(archive), "ok\n");
  int rc = 0;
  const std::string tested = runTool("unzip -t '" + archive.string() + "' 2>&1", &rc);
  EXPECT_EQ(rc, 0) << tested;
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
  // Nothing but the archive is left beside it, and the main program learns where it is.
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"FIRMA-01-2026.zip"}));
  EXPECT_EQ(readBytes(zipAnswerFile()), archive.string());
}

namespace {

// Keys as a keyboard gives them to the focused field: Ctrl+A, then the text letter by letter.
void selectAllAndType(QLineEdit* field, const std::string& text) {
  field->setFocus();
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(field, &all);
  for (QChar c : QString::fromStdString(text)) {
    const int key = c == ' ' ? Qt::Key_Space : c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
  }
}

}  // namespace

TEST_F(ProgramsTest, CompressionStartsInTheArchiveFolderTakesATypedNameAndACancelEndsQuietly) {
  filledFolder();
  const fs::path usb = dir.path() / "usb";
  fs::create_directories(usb);
  ASSERT_TRUE(setSetting(cfg::kArchiveDrive, "E"));
  ASSERT_TRUE(setDriveFolder("E", usb.string()));
  std::string offered;
  gui::test::Driver d;
  d.onWindow("ZIP Arhiva podataka", [&](gui::test::Window& w) {
    auto fields = w.widget()->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2u);
    offered = fields[1]->text().toStdString();
    selectAllAndType(fields[1], "moja arhiva");
    EXPECT_TRUE(w.press("Arhiviraj"));
  });
  EXPECT_EQ(qzip::runZipProgram({data.string()}, {}), qzip::kWritten);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(fs::path(offered).parent_path(), usb);
  EXPECT_TRUE(fs::exists(usb / "moja arhiva.zip"));
  EXPECT_EQ(readBytes(zipAnswerFile()), (usb / "moja arhiva.zip").string());

  // "Odustani": its own exit code, nothing written, no answer left.
  fs::remove(zipAnswerFile());
  d.onWindow("ZIP Arhiva podataka", [](gui::test::Window& w) { EXPECT_TRUE(w.press("Odustani")); });
  EXPECT_EQ(qzip::runZipProgram({data.string()}, {}), qzip::kCancelled);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_FALSE(fs::exists(zipAnswerFile()));
  EXPECT_EQ(filesIn(usb), (std::vector<std::string>{"moja arhiva.zip"}));
}

TEST_F(ProgramsTest, TheCompressionWindowStaysInFrontOfTheWindowThatStartedIt) {
  filledFolder();
  // The main program names its window in the program's environment.
  gui::Dialog owner("Održavanje podataka");
  owner.build();
  const WId id = owner.window()->winId();
  qputenv(gui::kOwnerWindowVariable, QByteArray::number(static_cast<qulonglong>(id)));
  const QWindow* stays = nullptr;
  gui::test::Driver d;
  d.onWindow("ZIP Arhiva podataka", [&](gui::test::Window& w) {
    stays = w.widget()->windowHandle() ? w.widget()->windowHandle()->transientParent() : nullptr;
    EXPECT_TRUE(w.press("Odustani"));
  });
  EXPECT_EQ(qzip::runZipProgram({data.string()}, {}), qzip::kCancelled);
  qunsetenv(gui::kOwnerWindowVariable);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(stays, owner.window()->windowHandle());
}

TEST_F(ProgramsTest, CompressionProgramRefusesWhileATableIsHeldAndLeavesAnOlderArchiveAsItWas) {
  filledFolder();
  const fs::path archive = dir.path() / "stara.zip";
  std::ofstream(archive) << "starija arhiva";
  struct Case {
    std::string name;
    std::function<bool()> hold;
  };
  const Case cases[] = {
      {"exclusive use", [] {
         db::OpenOptions o;
         o.mode = db::OpenMode::Exclusive;
         return db::use("FINANS.DBF", o).isOk();
       }},
      {"a file lock", [] {
         db::OpenOptions o;
         o.mode = db::OpenMode::Shared;
         return db::use("VIVUZ.DBF", o).isOk() && db::current()->flock().isOk();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OtherWorkstation other(data, c.hold);
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(run("q_zip", {QString::fromStdString(data.string()), QString::fromStdString(archive.string())}), 1);
    // Said once, naming the table.
    EXPECT_NE(output.find("Tabela "), std::string::npos) << output;
    EXPECT_EQ(output.find("u upotrebi"), output.rfind("u upotrebi")) << output;
    EXPECT_EQ(readBytes(archive), "starija arhiva");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"FIRME", "program", "stara.zip"}));
  }
  // A folder that does not exist, a file given as the folder, and no argument.
  EXPECT_EQ(run("q_zip", {QString::fromStdString((dir.path() / "nema").string()), "x.zip"}), 1);
  EXPECT_NE(output.find("ne postoji"), std::string::npos) << output;
  EXPECT_EQ(run("q_zip", {QString::fromStdString(archive.string()), "x.zip"}), 1);
  EXPECT_NE(output.find(archive.string() + " nije folder."), std::string::npos) << output;
  EXPECT_EQ(run("q_zip", {}), 2);
}

TEST_F(ProgramsTest, WhileTheArchiveIsWrittenNoWorkstationCanChangeATable) {
  filledFolder();
  bool changed = true;
  qzip::detail::setHeldHook([&] {
    OtherWorkstation other(data, [] {
      db::OpenOptions o;
      o.mode = db::OpenMode::Shared;
      if (!db::use("VIVUZ.DBF", o)) return false;
      // Either a row appended or a row locked for a change would change the table.
      return db::current()->appendBlank().isOk() || db::current()->rlock(1).isOk();
    });
    changed = other.ready();
  });
  const qzip::Outcome o = qzip::packFolder(data, dir.path() / "a.zip");
  EXPECT_TRUE(o.ok) << o.message;
  EXPECT_FALSE(changed);
  long shown = 0;
  for (const auto& name : filesIn(data)) shown += name.front() != '.';
  EXPECT_EQ(o.files, shown);
  // The tables are let go afterwards.
  OtherWorkstation after(data, "VIVUZ.DBF", true);
  EXPECT_TRUE(after.ready());
}

TEST_F(ProgramsTest, WhatTheCompressionLibraryRefusesIsToldInTheProgramsWords) {
  filledFolder();
  // The folder of the archive goes while the tables are held: the library finds no place for
  // its temporary file.
  const fs::path out = dir.path() / "nestaje";
  fs::create_directories(out);
  qzip::detail::setHeldHook([&] { fs::remove(out); });
  const qzip::Outcome o = qzip::packFolder(data, out / "a.zip");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.message, "Arhiva " + (out / "a.zip").string() +
                           " nije upisana: privremeni fajl ne može da se napravi: datoteka ili folder ne postoji");
}

TEST_F(ProgramsTest, TheArchiveIsNamedAfterFirmYearAndDayAndGoesToTheArchiveDrive) {
  const Date day = Date::fromYmd(2026, 12, 15);
  EXPECT_EQ(qzip::archiveName(data, day), "FIRMA-01-2026-20261215.zip");
  const fs::path drive = dir.path() / "usb";
  fs::create_directories(drive);
  ASSERT_TRUE(setSetting(cfg::kArchiveDrive, "E"));
  ASSERT_TRUE(setDriveFolder("E", drive.string()));
  EXPECT_EQ(qzip::defaultTarget(data, day), drive / "FIRMA-01-2026-20261215.zip");
  std::ofstream(drive / "FIRMA-01-2026-20261215.zip") << "x";
  EXPECT_EQ(qzip::defaultTarget(data, day), drive / "FIRMA-01-2026-20261215-2.zip");
}

TEST_F(ProgramsTest, CompressionWindowShowsTheTargetLetsTheUserChooseAnotherAndClosesWhenWritten) {
  filledFolder();
  const fs::path chosen = dir.path() / "izbor";
  qzip::ZipWindow w(data, dir.path() / "prva.zip", [&](const std::string& start) {
    EXPECT_EQ(start, (dir.path() / "prva.zip").string());
    return chosen.string();
  });
  w.chooseTarget();
  EXPECT_EQ(w.target(), dir.path() / "izbor.zip");
  w.pack();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(w.outcome().ok);
  EXPECT_TRUE(fs::exists(dir.path() / "izbor.zip"));

  qzip::ZipWindow missing(dir.path() / "nema", dir.path() / "b.zip", {});
  missing.pack();
  EXPECT_NE(missing.result(), QDialog::Accepted);
  EXPECT_NE(missing.message().find("ne postoji"), std::string::npos) << missing.message();
}

TEST_F(ProgramsTest, DataLocationProgramRecordsOnlyAnExistingFolderThatFitsTheField) {
  std::string error;
  ASSERT_TRUE(prepareProgramFolder(&error)) << error;
  const fs::path server = serverDbfPath();
  const std::string before = readBytes(server);
  fs::create_directories(dir.path() / "FIRME" / "FIRMA-01" / "2027");
  std::ofstream(dir.path() / "datoteka");
  const std::string tooLong = (dir.path() / std::string(250, 'x')).string();
  fs::create_directories(tooLong);  // it exists, but its name alone is too long for the field
  struct Case {
    std::string folder;
    std::string why;  // a part of the refusal; empty: recorded
  };
  const Case cases[] = {
      {(dir.path() / "nema").string(), "ne postoji"},
      {(dir.path() / "datoteka").string(), "nije folder"},
      {tooLong, "staje najviše 250"},
      {"", "nije zadat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_NE(qfileserver::refusal(c.folder, server).find(c.why), std::string::npos)
        << qfileserver::refusal(c.folder, server);
  }
  EXPECT_EQ(readBytes(server), before);

  // The built program: a missing folder is refused and nothing is written.
  EXPECT_EQ(run("q_fileserver", {QString::fromStdString((dir.path() / "nema").string())}), 1);
  EXPECT_NE(output.find("ne postoji"), std::string::npos) << output;
  EXPECT_EQ(readBytes(server), before);
  // An existing folder is recorded, with a final "/" left out.
  const fs::path year = dir.path() / "FIRME" / "FIRMA-01" / "2027";
  EXPECT_EQ(run("q_fileserver", {QString::fromStdString(year.string() + "/")}), 0) << output;
  EXPECT_EQ(readDataAddress(), year.string());
  // SERVER.DBF held by another program: nothing is written.
  {
    OtherWorkstation other(data, [&] {
      db::OpenOptions o;
      o.mode = db::OpenMode::Exclusive;
      return db::use(server, o).isOk();
    });
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(run("q_fileserver", {QString::fromStdString(data.string())}), 1);
    EXPECT_NE(output.find("u upotrebi"), std::string::npos) << output;
  }
  EXPECT_EQ(readDataAddress(), year.string());
}

TEST_F(ProgramsTest, DataLocationWindowShowsTheAddressAndRecordsTheFolderChosen) {
  std::string error;
  ASSERT_TRUE(prepareProgramFolder(&error)) << error;
  const std::string old = readDataAddress();
  std::string answer = (dir.path() / "nema").string();
  qfileserver::LocationWindow w(serverDbfPath(), [&](const std::string&) { return answer; });
  EXPECT_EQ(w.current(), old);
  w.chooseFolder();
  EXPECT_FALSE(w.save());
  EXPECT_NE(w.message().find("ne postoji"), std::string::npos) << w.message();
  EXPECT_EQ(readDataAddress(), old);
  answer = data.string();
  w.chooseFolder();
  EXPECT_TRUE(w.save());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(readDataAddress(), data.string());
  EXPECT_FALSE(qfileserver::volumes().empty());
}

TEST_F(ProgramsTest, ACompressionKilledAtAnyMomentLeavesTheOlderArchiveOrTheNewOneWhole) {
  filledFolder();
  {
    // Enough data that the program is still writing when it is killed early.
    std::ofstream big(data / "VELIKI.TXT", std::ios::binary);
    for (int i = 0; i < 200000; ++i) big << "red " << i * 7919 % 100003 << " lovac " << i << "\r\n";
  }
  const fs::path out = dir.path() / "arhiva";
  fs::create_directories(out);
  const fs::path archive = out / "a.zip";
  for (int delay : {0, 10, 30, 60, 120, 250}) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    std::ofstream(archive, std::ios::trunc) << "starija arhiva";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIVUZ_HOME", QString::fromStdString(program.string()));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString((fs::path(VIVUZ_BINARY_DIR) / "q_zip").string()),
            {QString::fromStdString(data.string()), QString::fromStdString(archive.string())});
    ASSERT_TRUE(p.waitForStarted());
    ::usleep(static_cast<useconds_t>(delay) * 1000);
    p.kill();
    p.waitForFinished();
    const std::string now = readBytes(archive);
    if (now != "starija arhiva") {
      EXPECT_EQ(zipfileCompare(archive), "ok\n");
    }
    // What the killed run left beside the archive is its own temporary file, never the archive.
    for (const auto& name : filesIn(out)) {
      if (name != "a.zip") {
        EXPECT_NE(name.find(".tmp"), std::string::npos) << name;
      }
    }
  }
  // The next whole run replaces the archive and clears what the killed runs left.
  ASSERT_EQ(run("q_zip", {QString::fromStdString(data.string()), QString::fromStdString(archive.string())}), 0)
      << output;
  EXPECT_EQ(zipfileCompare(archive), "ok\n");
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"a.zip"}));
}

namespace {

// Beside `table`, a journal the engine cannot apply (it would cut the table below its header):
// the next open keeps it aside and tells why in a notice.
void leaveJournalThatCannotBeApplied(const fs::path& table) {
  std::string body, floor(8, '\0');
  db::detail::journalEntry(body, db::detail::JournalEntry::Size, 0, table.filename().string(), 0, floor.data(), 8);
  std::ofstream(table.parent_path() / ("." + table.filename().string() + ".jrn"), std::ios::binary)
      << db::detail::makePiece(7, 0, db::detail::kHeadPiece, {}) << db::detail::makePiece(7, 1, db::detail::kPartPiece, body);
}

}  // namespace

// What the table engine has to tell while the separate programs open their tables reaches the
// user as their failures do: on the standard error stream without a window; in the window's
// message line, the window staying open on it (as written, or recorded) until it is closed.
TEST_F(ProgramsTest, TheSeparateProgramsTellWhatTheTableEngineHasToTell) {
  filledFolder();
  const std::string told = "Greška: VIVUZ.DBF: Dnevnik izmena tabele";
  const fs::path archive = dir.path() / "a.zip";
  leaveJournalThatCannotBeApplied(data / "VIVUZ.DBF");
  ASSERT_EQ(run("q_zip", {QString::fromStdString(data.string()), QString::fromStdString(archive.string())}), 0)
      << output;
  EXPECT_NE(output.find(told), std::string::npos) << output;
  EXPECT_NE(output.find("ne može da se primeni"), std::string::npos) << output;

  leaveJournalThatCannotBeApplied(data / "VIVUZ.DBF");
  fs::remove(archive);
  std::string shown;
  gui::test::Driver d;
  d.onWindow("ZIP Arhiva podataka", [&](gui::test::Window& w) {
    auto fields = w.widget()->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2u);
    selectAllAndType(fields[1], archive.string());
    EXPECT_TRUE(w.press("Arhiviraj"));
    for (const std::string& l : w.labels()) shown += l + "\n";
    EXPECT_TRUE(w.press("Zatvori"));
  });
  EXPECT_EQ(qzip::runZipProgram({data.string()}, {}), qzip::kWritten);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_NE(shown.find("Arhiva je upisana: " + archive.string()), std::string::npos) << shown;
  EXPECT_NE(shown.find(told), std::string::npos) << shown;
  EXPECT_TRUE(fs::exists(archive));

  std::string error;
  ASSERT_TRUE(prepareProgramFolder(&error)) << error;
  const fs::path server = serverDbfPath();
  const std::string toldServer = "Greška: " + server.filename().string() + ": Dnevnik izmena tabele";
  leaveJournalThatCannotBeApplied(server);
  EXPECT_EQ(run("q_fileserver", {QString::fromStdString(data.string())}), 0) << output;
  EXPECT_NE(output.find(toldServer), std::string::npos) << output;
  EXPECT_EQ(readDataAddress(), data.string());

  leaveJournalThatCannotBeApplied(server);
  shown.clear();
  d.onWindow("Podešavanje pristupa podacima", [&](gui::test::Window& w) {
    for (const std::string& l : w.labels()) shown += l + "\n";
    EXPECT_TRUE(w.press("Odustani"));
  });
  EXPECT_EQ(qfileserver::runFileServerProgram({}, {}), qfileserver::kCancelled);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_NE(shown.find(toldServer), std::string::npos) << shown;
}

namespace {

// A notice as long as the engine's longest: what happened, twenty rows with their cards, what
// to do and where the change was kept.
std::string longNotice() {
  std::string rows;
  for (int i = 0; i < 20; ++i)
    rows += (i ? ", " : "") + std::to_string(219 + i) + " (karton " + std::to_string(3001 + i) + ")";
  return "Tabela VIVUZ.DBF: prekinuta izmena ne odgovara datotekama VIVUZ.DBF (u međuvremenu ih je menjao drugi "
         "program). Zapisi koje je drugi program promenio ostali su kako ih je on ostavio: " +
         rows + ". Ponovo izgradite indekse. Izmena je sačuvana u VIVUZ.DBF.jrn.ne-odgovara.";
}

// Why the user cannot read the end of the line that shows `text` in the window (empty: he
// can). The window lies on the screen; the label lays its whole text out in its room, no line
// and no word cut off; and its last line can be brought into what the window shows, from its
// first column to its last, by the scroll bars around it (only those on screen, moved as the
// user drags them).
std::string endOutOfReach(QWidget* window, const std::string& text) {
  QLabel* label = nullptr;
  for (auto* l : window->findChildren<QLabel*>())
    if (l->isVisible() && l->text().toStdString().find(text) != std::string::npos) label = l;
  if (!label) return "no label shows it";
  if (!window->screen()->availableGeometry().contains(window->frameGeometry()))
    return "the window does not lie on the screen";
  const QRect room = label->contentsRect();
  const int needs = label->heightForWidth(label->width());
  if (needs > label->height() || label->minimumSizeHint().width() > label->width())
    return "the label's room is smaller than its text";
  // The last line, where the label puts it (its text centred in its height, or at its top).
  const int textHeight = needs - (label->height() - room.height());
  const int top = room.top() + ((label->alignment() & Qt::AlignVCenter) ? (room.height() - textHeight) / 2 : 0);
  const int line = label->fontMetrics().height();
  const QRect last(room.left(), top + textHeight - line, room.width(), line);
  std::vector<QScrollBar*> across, down;
  for (QWidget* p = label->parentWidget(); p && p != window; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
      across.push_back(area->horizontalScrollBar());
      down.push_back(area->verticalScrollBar());
    }
  for (QScrollBar* bar : across) bar->setValue(bar->minimum());
  for (QScrollBar* bar : down) bar->setValue(bar->maximum());
  for (QScrollBar* bar : across)
    if (bar->maximum() > bar->minimum() && !bar->isVisible()) return "a scroll bar is needed and hidden";
  for (QScrollBar* bar : down)
    if (bar->maximum() > bar->minimum() && !bar->isVisible()) return "a scroll bar is needed and hidden";
  for (const bool right : {false, true}) {
    if (right)
      for (QScrollBar* bar : across) bar->setValue(bar->maximum());
    QRect seen = window->rect();
    for (QWidget* p = label->parentWidget(); p && p != window; p = p->parentWidget())
      seen &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    const QRect at(label->mapTo(window, last.topLeft()), last.size());
    const bool across = right ? at.right() <= seen.right() : at.left() >= seen.left();
    if (at.top() < seen.top() || at.bottom() > seen.bottom() || !across) {
      std::ostringstream why;
      why << "the last line (" << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
          << ") lies outside what the window shows (" << seen.x() << "," << seen.y() << " " << seen.width() << "x"
          << seen.height() << ")";
      return why.str();
    }
  }
  return {};
}

}  // namespace

// However long a notice of the table engine is, and whatever font the desktop gives, the user can
// read it to its last word in the window: the window grows for it, up to a part of the screen,
// and beyond that the line scrolls. The window's own messages read whole as well, a path longer
// than the window among them.
TEST_F(ProgramsTest, TheSeparateProgramsShowANoticeOfAnyLengthToItsLastWord) {
  filledFolder();
  std::string error;
  ASSERT_TRUE(prepareProgramFolder(&error)) << error;
  const fs::path server = serverDbfPath();
  const std::string tooLong = (dir.path() / std::string(250, 'x')).string();
  fs::create_directories(tooLong);
  const std::string notice = longNotice();
  const QFont before = QApplication::font();
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (before.pointSizeF() > 0) fixed.setPointSizeF(before.pointSizeF() * 2);
  else fixed.setPixelSize(before.pixelSize() * 2);
  struct Case {
    const char* name;
    QFont font;
  };
  int pass = 0;
  for (const Case& c : {Case{"the desktop's font", before}, Case{"a fixed font twice as large", fixed}}) {
    SCOPED_TRACE(c.name);
    const fs::path recorded = dir.path() / ("godina-" + std::to_string(++pass));
    fs::create_directories(recorded);
    QApplication::setFont(c.font);
    // q_zip: the notice comes while the archive is written.
    qzip::detail::setHeldHook([&] { db::detail::notice(db::Status::Damaged, data / "VIVUZ.DBF", notice); });
    const fs::path archive = dir.path() / "a.zip";
    fs::remove(archive);
    gui::test::Driver d;
    d.onWindow("ZIP Arhiva podataka", [&](gui::test::Window& w) {
      selectAllAndType(w.widget()->findChildren<QLineEdit*>().at(1), archive.string());
      EXPECT_TRUE(w.press("Arhiviraj"));
      w.wait(0);
      EXPECT_EQ(endOutOfReach(w.widget(), "Izmena je sačuvana u VIVUZ.DBF.jrn.ne-odgovara."), "");
      EXPECT_TRUE(w.press("Zatvori"));
    });
    EXPECT_EQ(qzip::runZipProgram({data.string()}, {}), qzip::kWritten);
    EXPECT_TRUE(d.finished()) << d.report();
    qzip::detail::setHeldHook({});

    // q_fileserver: its own refusal naming a folder wider than the window, then the notice
    // while the folder is recorded.
    bool told = false;
    db::detail::setFileRecorder([&](const db::detail::FileEvent&) {
      if (!std::exchange(told, true)) db::detail::notice(db::Status::Damaged, server, notice);
    });
    d.onWindow("Podešavanje pristupa podacima", [&](gui::test::Window& w) {
      auto* folder = w.widget()->findChildren<QLineEdit*>().at(0);
      selectAllAndType(folder, tooLong);
      EXPECT_TRUE(w.press("Upiši"));
      w.wait(0);
      EXPECT_EQ(endOutOfReach(w.widget(), "staje najviše 250."), "");
      selectAllAndType(folder, recorded.string());
      EXPECT_TRUE(w.press("Upiši"));
      w.wait(0);
      EXPECT_EQ(endOutOfReach(w.widget(), "Izmena je sačuvana u VIVUZ.DBF.jrn.ne-odgovara."), "");
      EXPECT_TRUE(w.press("Zatvori"));
    });
    EXPECT_EQ(qfileserver::runFileServerProgram({}, {}), qfileserver::kRecorded);
    db::detail::setFileRecorder({});
    EXPECT_TRUE(d.finished()) << d.report();
    EXPECT_TRUE(told);
    EXPECT_EQ(readDataAddress(), recorded.string());
  }
  QApplication::setFont(before);
}
