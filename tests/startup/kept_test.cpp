// The routines of the start that nothing calls, kept with these tests (startup/kept.h).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/maker/location.h"
#include "platform/maker/maker.h"
#include "startup/fixture.h"
#include "startup/kept.h"

using namespace vivuz;

namespace {

class KeptStartTest : public StartTest {
 protected:
  // The diagnostic test sets these three globals by hand and the base TearDown leaves them alone,
  // so without this they would reach the next test.
  void TearDown() override {
    Server_DRIVE.clear();
    klijent_DRIVE.clear();
    DB_adresa.clear();
    StartTest::TearDown();
  }
};

}  // namespace

TEST_F(KeptStartTest, DiagnosticShowsTheLocation) {
  // The blanks around the name are there to be trimmed: the expected box shows SERVER1 without
  // them.
  std::ofstream(dir.path() / "server.net") << "  SERVER1  ";
  Server_DRIVE = "S";
  klijent_DRIVE = "K";
  DB_adresa = "/x/2026";
  TEST1("7");
  ASSERT_EQ(boxes->count("text"), 1);
  // Indexing is sound only because the ASSERT above has stopped the test when no box came.
  auto box = boxes->of("text")[0];
  EXPECT_EQ(box.title, "TEST | 7");
  EXPECT_EQ(box.extra, (std::vector<std::string>{
                           "Iz fajla server.net upisani naziv je: ", "SERVER1",
                           "formirana PUBLIC server_DRIVE  = S", "formirana PUBLIC klijent_DRIVE = K",
                           " ", "Iz __DB_PUT() adresa database je", "/x/2026"}));
}
