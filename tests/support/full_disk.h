#pragma once
// What a piece of work that met a full disk told the user: something, and in every error box
// the disk's own reason, never a reason read back from a file the refused write left short.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/services.h"

inline void expectEveryBoxSaysTheDiskIsFull(const vivuz::ScriptedServices& boxes) {
  int told = 0;
  for (const auto& b : boxes.calls) {
    if (b.kind != "error" && b.kind != "net") continue;
    ++told;
    EXPECT_NE(b.text.find("disk je pun"), std::string::npos) << b.title << ": " << b.text;
  }
  EXPECT_GT(told, 0) << "the work met a full disk and said nothing";
}
