#pragma once
// The printer of the tests and benchmarks: records every job and prints nothing. No library of
// the program links this.
#include <vector>

#include "platform/base/printer.h"

namespace vivuz {

// Records every job; answers with `outcome`.
class ScriptedPrinter : public Printer {
 public:
  std::vector<PrintJob> jobs;
  PrintOutcome outcome;
  PrintOutcome printTextFile(const PrintJob& job) override {
    jobs.push_back(job);
    return outcome;
  }
};

// Installs a ScriptedPrinter for the lifetime of this object (tests).
class ScopedScriptedPrinter {
 public:
  ScopedScriptedPrinter() { installPrinter(&p); }
  ~ScopedScriptedPrinter() { installPrinter(nullptr); }
  ScriptedPrinter* operator->() { return &p; }
  ScriptedPrinter& operator*() { return p; }

 private:
  ScriptedPrinter p;
};

}  // namespace vivuz
