#pragma once
// Writes refused from one on, as a disk that fills up or a device that breaks refuses them, and
// what the work that met them must tell the user: something, and in every error box the
// refusal's own reason, never a reason read back from a file the refused write left short.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/services.h"
#include "testing/base/scripted_services.h"
#include "platform/db/os_file.h"

struct RefusedWrites {
  const char* name;
  vivuz::db::detail::WriteFault fault;
  const char* reason;  // what every box must say
};

inline const RefusedWrites kRefusedWrites[] = {
    {"the disk full", vivuz::db::detail::WriteFault::FailFrom, "disk je pun"},
    {"the device broken", vivuz::db::detail::WriteFault::DeviceFrom, "greška uređaja"},
};

inline void expectEveryBoxSays(const vivuz::ScriptedServices& boxes, const std::string& reason) {
  int told = 0;
  for (const auto& b : boxes.calls) {
    if (b.kind != "error" && b.kind != "net") continue;
    ++told;
    EXPECT_NE(b.text.find(reason), std::string::npos) << b.title << ": " << b.text;
  }
  EXPECT_GT(told, 0) << "the work met refused writes and said nothing";
}
