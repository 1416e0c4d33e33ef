// A normal run of the program logs in through the password program and never touches the
// built-in user variant: no user table, no password file, no user log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/gui/kit.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "shell/start.h"
#include "startup/startup.h"
#include "support/tempdir.h"
#include "testing/base/scripted_services.h"
#include "testing/gui/driver.h"

namespace fs = std::filesystem;
using namespace vivuz;

TEST(NormalStart, MakesNoFileOfTheBuiltInUsers) {
  TempDir dir;
  const fs::path previous = fs::current_path();
  db::closeAll();
  setProgramFolder(dir.path());
  setUserName("sekretar");
  ScopedScriptedServices boxes;
  std::ofstream(dir.path() / "q_password").close();
  boxes->runner = [&](const fs::path&, const std::vector<std::string>& args, bool) {
    if (!args.empty() && args[0] == "1") std::ofstream(dir.path() / "USER.TMP") << "1|Ana|1";
    return 0;
  };
  boxes->answers = {1};  // "  DA  " to the exit question

  gui::test::Driver d;
  d.onWindow("LOC | VIVUZ | v." + GDE_VER(), [](gui::test::Window& w) {
    auto buttons = w.dialog()->all<gui::PushButton>();
    ASSERT_EQ(buttons.size(), 3u);
    buttons[2]->press();  // the exit button
  });
  prepareProgramFolder();
  ASSERT_TRUE(APPSYS());
  ASSERT_TRUE(DBESYS());
  EXPECT_EQ(MAIN({}), 0);
  EXPECT_TRUE(d.finished()) << d.report();
  EXPECT_EQ(KORISNIK, 1);

  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = upper(e.path().filename().string());
    if (name == "USER.CFG" || name == "USER.LOG" || name == "USER.PWH" || name == "X.TXT")
      found.push_back(e.path().string());
  }
  EXPECT_TRUE(found.empty()) << found.front();
  EXPECT_TRUE(fs::exists(dir.path() / "FIRME"));  // the start did its work

  fs::current_path(previous);
  db::closeAll();
  setProgramFolder({});
  setUserName("");
}
