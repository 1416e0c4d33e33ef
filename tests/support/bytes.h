#pragma once
// Files in tests: a file's bytes (empty when it cannot be read), and the lines of a text file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The lines of a text file written with CR LF before each line: the text after each CR LF.
inline std::vector<std::string> linesAfterBreaks(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while ((p = bytes.find("\r\n", p)) != std::string::npos) {
    p += 2;
    std::size_t e = bytes.find("\r\n", p);
    out.push_back(bytes.substr(p, e == std::string::npos ? std::string::npos : e - p));
  }
  return out;
}
