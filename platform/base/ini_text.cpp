/*
 * Changes one setting inside INI text held in memory and returns the new text; it touches no file.
 * iniWithValue cuts the text into views of its lines, looks through them for the group and the
 * name, then copies them out with one line replaced or added, its value prepared by escapedValue.
 * The search leaves two indexes, and one equal to the number of lines means "not found".
 */
#include "platform/base/ini_text.h"

#include <cstdio>
#include <vector>

namespace vivuz {

namespace {

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A value as the reader takes it back: a backslash before a quote, a backslash and the control
// characters, the whole value in quotes when it holds a character that would end or split it
// (";", ",", "=") or begins or ends with a blank, and a first "@" doubled.
std::string escapedValue(std::string_view value) {
  // Only the extra "@" goes in here; the loop adds the value's own, so "@x" becomes "@@x".
  std::string out = !value.empty() && value.front() == '@' ? "@" : "";
  bool quotes = false, escapeHexNext = false;
  for (char c : value) {
    if (c == ';' || c == ',' || c == '=') quotes = true;
    // A hex digit right after a numeric escape would be read as part of it, so it is escaped too:
    // byte 1 followed by "2g" gives "\x1\x32g". The flag stays set, because the digit's own escape
    // can run on in the same way.
    if (escapeHexNext && hexDigit(c)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%x", static_cast<unsigned char>(c));
      out += buf;
      continue;
    }
    escapeHexNext = false;
    switch (c) {
      case '\0': out += "\\0"; escapeHexNext = true; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        if (static_cast<unsigned char>(c) <= 0x1F || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%x", static_cast<unsigned char>(c));
          out += buf;
          escapeHexNext = true;
        } else {
          out += c;  // UTF-8 as it is
        }
    }
  }
  // Added after the loop, so these outer quotes stay bare while those inside the value carry a
  // backslash.
  if (quotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) out = "\"" + out + "\"";
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Both views point into the text given to iniWithValue. Keeping the end apart lets an untouched
// line be copied back byte for byte.
struct Line {
  std::string_view body;  // without its line end
  std::string_view end;   // "\n", "\r\n" or nothing (the last line)
};

}  // namespace

std::string iniWithValue(std::string_view text, std::string_view key, std::string_view value) {
  const std::size_t slash = key.find('/');
  const std::string group(slash == std::string_view::npos ? "General" : key.substr(0, slash));
  const std::string name(slash == std::string_view::npos ? key : key.substr(slash + 1));
  const std::string line = name + "=" + escapedValue(value);

  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view body = text.substr(at, (nl == std::string_view::npos ? text.size() : nl) - at);
    std::string_view end = text.substr(at + body.size(), next - at - body.size());
    if (!body.empty() && body.back() == '\r') {
      body.remove_suffix(1);
      end = text.substr(at + body.size(), next - at - body.size());
    }
    lines.push_back({body, end});
    at = next;
  }

  // The line of the setting, or the last line of its group that is not blank.
  std::size_t found = lines.size(), lastOfGroup = lines.size();
  bool inGroup = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = trimmed(lines[i].body);
    if (!t.empty() && t.front() == '[') {
      inGroup = t.back() == ']' && t.substr(1, t.size() - 2) == group;
      // The header itself counts, so a group without settings gets its first one directly below
      // it.
      if (inGroup) lastOfGroup = i;
      continue;
    }
    // Blank and comment lines do not move lastOfGroup, so a new setting lands above those that
    // trail the group.
    if (!inGroup || t.empty() || t.front() == ';' || t.front() == '#') continue;
    lastOfGroup = i;
    const std::size_t eq = t.find('=');
    if (eq != std::string_view::npos && trimmed(t.substr(0, eq)) == name) {
      found = i;
      break;
    }
  }

  std::string out;
  // Added lines follow the first line's ending, which keeps a CR LF file in that form.
  const std::string_view newline = !lines.empty() && lines.front().end == "\r\n" ? "\r\n" : "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == found) {
      out += line;
      out += lines[i].end.empty() ? newline : lines[i].end;
      continue;
    }
    out += lines[i].body;
    out += lines[i].end;
    if (i == lastOfGroup && found == lines.size()) {
      if (lines[i].end.empty()) out += newline;
      out += line;
      out += newline;
    }
  }
  // A new group is set off by a blank line, except in an empty text, which then starts with the
  // header.
  if (lastOfGroup == lines.size()) {
    if (!out.empty() && out.back() != '\n') out += newline;
    if (!out.empty()) out += newline;
    out += "[" + group + "]";
    out += newline;
    out += line;
    out += newline;
  }
  return out;
}

}  // namespace vivuz
