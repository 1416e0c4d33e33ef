// Test entry point: every test program gets an application object (headless under
// QT_QPA_PLATFORM=offscreen), so window tests and plain tests share one main. A program that
// links the table engine (VIVUZ_TESTS_ENGINE) has the engine's notices shown as error boxes, as
// the program shows them, so the services a test installs record them.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef VIVUZ_TESTS_ENGINE
#include "platform/base/services.h"
#include "platform/db/db.h"
#endif

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
#ifdef VIVUZ_TESTS_ENGINE
  vivuz::db::setNoticeSink([](const vivuz::db::Notice& n) { vivuz::C_GRESKA(n.message, n.title); });
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
