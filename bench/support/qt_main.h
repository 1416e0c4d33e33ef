#pragma once
// The main routine of a benchmark program that builds windows or needs Qt: an offscreen
// application (unless QT_QPA_PLATFORM says otherwise), then every registered benchmark.

namespace bench {

int runWithQt(int argc, char** argv);

}  // namespace bench
