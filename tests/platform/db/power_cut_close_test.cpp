// Power cuts after the change: the table closed, or every table closed as the program's exit
// does, are recorded with it. A cut anywhere after a change returned keeps the change, and
// every state opens as a table in order with no alarm, whether the folder is opened again in
// a new boot of the system or in the same one (the folder's own machine, a file server or an
// external disk, may lose power while the station runs on).
#include "power_cut_fixture.h"

namespace dbtest {
namespace {

struct CloseCase {
  const char* what;
  bool exclusive;   // exclusive work committed, else a shared edit and append
  bool everyTable;  // closed as the exit does (every table), else the table alone
};

TEST_F(PowerCut, ChangesStayThroughTheCloseAndTheExitInANewBootAndInTheSameOne) {
  const State before = startRows(), edited = replacedFifth();
  State both = edited;
  both.push_back({"1777", pad("Novi lovac", 30), "03", "  ", false});
  const auto pristine = start_;
  const CloseCase cases[] = {{"a shared edit and append, then the table closed", false, false},
                             {"a shared edit and append, then the exit", false, true},
                             {"exclusive work, then the table closed", true, false}};
  unsigned seed = 3001;
  for (const CloseCase& c : cases) {
    for (bool sameBoot : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (sameBoot ? ", opened in the same boot" : ", opened in a new boot"));
      putFiles(dir.path(), {});
      for (const auto& [name, ino] : pristine.names) writeFile(dir.path() / name, pristine.files.at(ino));
      snapshot();
      CutChecks checks;
      checks.noBox = true;
      checks.sameBoot = sameBoot;
      checks.randomStates = 400;
      auto events = recordChanges(
          [&](const std::function<void()>& record, const std::function<void()>& mark) {
            db::WorkArea* w = openHunters(c.exclusive ? db::OpenMode::Exclusive : db::OpenMode::Shared);
            if (!w) return false;
            record();
            if (!w->goTo(5) || (!c.exclusive && !w->rlock()) || !w->put("KARTON", std::string("1001")) ||
                !w->put("IME", std::string("Promenjen")) || !w->put("POD", std::string("08")))
              return false;
            if (c.exclusive ? !w->commit() : (w->unlock(), !w->lastResult())) return false;
            mark();
            if (!w->appendBlank() || !w->put("KARTON", std::string("1777")) ||
                !w->put("IME", std::string("Novi lovac")) || !w->put("POD", std::string("03")))
              return false;
            if (c.exclusive ? !w->commit() : (w->unlock(), !w->lastResult())) return false;
            mark();
            if (c.everyTable) db::closeAll();
            else db::closeArea("VIVUZ");
            return true;
          },
          &checks.marks);
      ASSERT_EQ(checks.marks.size(), 2u);
      // The close syncs what the changes wrote in place before the journal goes.
      bool removed = false;
      for (const Event& e : events) removed = removed || (e.kind == Event::Remove && e.path.filename() == ".VIVUZ.DBF.jrn");
      EXPECT_TRUE(removed) << "the last close leaves no journal behind";
      EXPECT_GT(everyCut(events, {before, edited, both}, false, seed++, checks), 60);
    }
  }
}

}  // namespace
}  // namespace dbtest
