/*
 * Runs the registered benchmarks inside a Qt application; the platform variable is set first
 * because QApplication reads it when constructed.
 */
#include "support/qt_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace bench {

int runWithQt(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
