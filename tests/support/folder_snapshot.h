#pragma once
// Every file of a folder, name and bytes, taken at one moment and put back later: a test that
// runs a work many times on the same folder starts each run from the very same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/bytes.h"

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes

// The files of `folder` (none when it cannot be read).
inline Snapshot snapshot(const std::filesystem::path& folder) {
  Snapshot s;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    s[it->path().filename().string()] = readBytes(it->path());
  return s;
}

// `folder` holds exactly the files of `s` again: whatever else is there goes.
inline void restore(const std::filesystem::path& folder, const Snapshot& s) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
  for (const auto& [name, bytes] : s) {
    std::ofstream out(folder / name, std::ios::binary);
    out << bytes;
    out.close();
    EXPECT_TRUE(out) << "not put back: " << (folder / name).string();
  }
}
