/*
 * Turns the bytes of a dBASE III table into the engine's layout and values and back, and opens,
 * counts and refreshes the table file. Table::open takes the mode lock, lets Journal::recover
 * settle an interrupted change, then has parseDbfHeader fill a DbfLayout, whose offsets say where
 * each field lies in a row. The parse functions decode a field's stored text and report bad
 * content through their bool. New tables go the other way: normaliseFields checks the definitions,
 * then makeDbfHeader and layoutFromFields build bytes and layout that must agree. A table's row
 * count comes from the file size, not from the header's counter.
 */
#include "platform/db/dbf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"

namespace vivuz::db::detail {

namespace {

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}

// Plain ASCII ranges, so the answer does not follow the C locale. Lower case has to pass because
// parseDbfHeader checks the raw bytes before it puts the name in upper case.
bool validNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Gives a 0-based index into fields, or -1. When the exact lookup fails, the name is trimmed of
// blanks and put in upper case for a second one: " ime " finds IME. A name of blanks alone is -1.
int DbfLayout::find(std::string_view name) const {
  // Fast path: an exact upper-case name (the usual case).
  auto it = byName.find(name);
  if (it != byName.end()) return it->second;
  size_t b = name.find_first_not_of(' ');
  if (b == std::string_view::npos) return -1;
  size_t e = name.find_last_not_of(' ');
  it = byName.find(upperAscii(name.substr(b, e - b + 1)));
  return it == byName.end() ? -1 : it->second;
}

void stampDate(unsigned char* head) {
  // Asked of the system at most once a minute: the question reads the time zone file each time.
  static thread_local std::time_t askedAt = 0;
  // Used again only while the clock reads 0 to 59 seconds past askedAt; a clock set back fails t
  // >= askedAt and asks again. Just after midnight a stamp can therefore still carry the day
  // before.
  static thread_local Date asked;
  const std::time_t t = std::time(nullptr);
  Date d;
  // A fixed clock goes round the cache in both directions: a changed fixed date counts at once,
  // and it is not left in `asked` for when the clock runs again.
  if (clockFixed()) {
    d = today();
  } else if (!asked.empty() && t >= askedAt && t - askedAt < 60) {
    d = asked;
  } else {
    d = asked = today();
    askedAt = t;
  }
  // With no date known, the three date bytes stay as the caller had them.
  if (d.empty()) return;
  // The year is one byte counted from 1900: 2024 is stored as 124.
  head[1] = static_cast<unsigned char>(d.year() - 1900);
  head[2] = static_cast<unsigned char>(d.month());
  head[3] = static_cast<unsigned char>(d.day());
}

// `bytes` must hold at least the whole header, while fileSize is the size of the file and serves
// to check the header's row count. `out` is reset first and filled along the way, so after a
// failure it may hold part of a layout and must not be used.
Result parseDbfHeader(std::string_view bytes, uint64_t fileSize, const fs::path& file,
                      DbfLayout& out) {
  out = DbfLayout{};
  if (fileSize < 32 || bytes.size() < 32) return damaged(file, "datoteka je prekratka za zaglavlje tabele");
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  std::memcpy(out.head, h, 32);
  unsigned v = h[0];
  if (v != 0x03 && v != 0x83 && v != 0x07 && v != 0x87)
    return damaged(file, "nije dBASE III tabela (oznaka verzije " + hex2(v) + ")");
  out.headerCount = getU32(h + 4);
  out.headerLen = getU16(h + 8);
  out.recordLen = getU16(h + 10);
  // The smallest header that can describe a table: the 32 fixed bytes, one 32-byte field
  // descriptor and the 0x0D that ends the list.
  if (out.headerLen < 32 + 32 + 1)
    return damaged(file, "dužina zaglavlja " + std::to_string(out.headerLen) + " je premala");
  if (out.headerLen > fileSize)
    return damaged(file, "zaglavlje (" + std::to_string(out.headerLen) +
                             " bajtova) je duže od datoteke (" + std::to_string(fileSize) + ")");
  if (bytes.size() < out.headerLen) return damaged(file, "datoteka je prekratka za zaglavlje tabele");

  int recordLen = 1;
  size_t pos = 32;
  for (;;) {
    if (pos >= out.headerLen)
      return damaged(file, "opisi polja nemaju završni znak 0x0D unutar zaglavlja");
    if (h[pos] == 0x0D) break;
    // The descriptor is read as a whole below, so all 32 bytes must lie inside the header; testing
    // the first byte alone would let a cut list read past the buffer.
    if (pos + 32 > out.headerLen)
      return damaged(file, "opisi polja nemaju završni znak 0x0D unutar zaglavlja");
    const unsigned char* d = h + pos;
    int n = static_cast<int>(out.fields.size()) + 1;
    if (n > kMaxFields) return damaged(file, "previše polja");
    FieldDef f;
    size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    if (nameLen == 0 || nameLen > 10)
      return damaged(file, "polje " + std::to_string(n) + " nema ispravno ime");
    for (size_t i = 0; i < nameLen; ++i)
      if (!validNameChar(static_cast<char>(d[i])))
        return damaged(file, "polje " + std::to_string(n) + " nema ispravno ime");
    f.name = upperAscii(std::string_view(reinterpret_cast<const char*>(d), nameLen));
    char t = static_cast<char>(d[11]);
    if (t >= 'a' && t <= 'z') t = static_cast<char>(t - 'a' + 'A');
    f.len = d[16];
    f.dec = d[17];
    switch (t) {
      case 'C':
        // Example: a low byte of 44 and a high byte of 1 give 44 + 256 = 300 characters. For the
        // other types the second byte is the number of decimals.
        f.len = d[16] + 256 * d[17];  // long character fields keep the high byte here
        f.dec = 0;
        break;
      case 'F':
        t = 'N';
        [[fallthrough]];
      case 'N':
        if (f.len > 32 || (f.dec > 0 && f.dec >= f.len))
          return damaged(file, "polje " + f.name + " ima neispravnu dužinu");
        break;
      case 'D':
        if (f.len != 8) return damaged(file, "polje " + f.name + " (D) nije dužine 8");
        f.dec = 0;
        break;
      case 'L':
        if (f.len != 1) return damaged(file, "polje " + f.name + " (L) nije dužine 1");
        f.dec = 0;
        break;
      case 'M':
        if (f.len != 10) return damaged(file, "polje " + f.name + " (M) nije dužine 10");
        f.dec = 0;
        out.hasMemo = true;
        break;
      default:
        return damaged(file, "polje " + f.name + " ima nepoznat tip " + hex2(d[11]));
    }
    f.type = t;
    if (f.len <= 0) return damaged(file, "polje " + f.name + " ima dužinu 0");
    // Offsets start at 1 because byte 0 of a row is the delete mark. Fields C10 and N8 get offsets
    // 1 and 11, and the row is 19 bytes long.
    out.offsets.push_back(recordLen);
    recordLen += f.len;
    // emplace keeps the entry already there, so when a file repeats a name, find() gives the first
    // field of that name.
    out.byName.emplace(f.name, static_cast<int>(out.fields.size()));
    out.fields.push_back(std::move(f));
    pos += 32;
  }
  if (out.fields.empty()) return damaged(file, "tabela nema nijedno polje");
  // This equality is what lets a field be cut out of a row by offset and length without leaving
  // the row. It also makes recordLen nonzero before the division below.
  if (recordLen != out.recordLen)
    return damaged(file, "dužina zapisa " + std::to_string(out.recordLen) +
                             " ne odgovara zbiru dužina polja " + std::to_string(recordLen));
  uint64_t rows = (fileSize - out.headerLen) / out.recordLen;
  // Only a counter above the rows present is damage. A lower one is accepted, since a row is
  // written before it is counted.
  if (out.headerCount > rows)
    return damaged(file, "zaglavlje navodi " + std::to_string(out.headerCount) +
                             " zapisa, a datoteka sadrži " + std::to_string(rows) +
                             " (datoteka je skraćena)");
  if (rows > static_cast<uint64_t>(kLockBase - 1))
    return damaged(file, "previše zapisa");
  return Result::ok();
}

// Checks definitions for a table about to be made, more strictly than parseDbfHeader checks an
// existing file. D, L and M get their fixed lengths whatever the caller gave. `out` is complete
// only when the result is ok.
Result normaliseFields(const std::vector<FieldDef>& in, std::vector<FieldDef>& out) {
  out.clear();
  if (in.empty()) return invalid("Tabela mora imati bar jedno polje");
  if (in.size() > static_cast<size_t>(kMaxFields)) return invalid("Previše polja");
  std::unordered_map<std::string, int> seen;
  int recordLen = 1;
  for (const FieldDef& f0 : in) {
    FieldDef f = f0;
    size_t b = f.name.find_first_not_of(' ');
    size_t e = f.name.find_last_not_of(' ');
    f.name = b == std::string::npos ? std::string() : upperAscii(f.name.substr(b, e - b + 1));
    if (f.name.empty() || f.name.size() > 10)
      return invalid("Ime polja \"" + f0.name + "\" nije ispravno (1 do 10 znakova)");
    for (char c : f.name)
      if (!validNameChar(c)) return invalid("Ime polja \"" + f0.name + "\" nije ispravno");
    if (f.name[0] >= '0' && f.name[0] <= '9')
      return invalid("Ime polja \"" + f0.name + "\" ne sme počinjati cifrom");
    // Compared after trimming and upper-casing, so "ime" and "IME " count as the same field.
    if (!seen.emplace(f.name, 1).second) return invalid("Polje " + f.name + " se ponavlja");
    char t = f.type;
    if (t >= 'a' && t <= 'z') t = static_cast<char>(t - 'a' + 'A');
    if (t == 'F') t = 'N';
    f.type = t;
    switch (t) {
      case 'C':
        if (f.len < 1 || f.len > 255)
          return invalid("Polje " + f.name + ": dužina znakovnog polja mora biti od 1 do 255");
        f.dec = 0;
        break;
      case 'N':
        if (f.len < 1 || f.len > 20)
          return invalid("Polje " + f.name + ": dužina brojčanog polja mora biti od 1 do 20");
        // Decimals need room for the point and one digit before it: length 5 allows at most 3, as
        // in 9.999.
        if (f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
          return invalid("Polje " + f.name + ": neispravan broj decimala");
        break;
      case 'D': f.len = 8; f.dec = 0; break;
      case 'L': f.len = 1; f.dec = 0; break;
      case 'M': f.len = 10; f.dec = 0; break;
      default:
        return invalid("Polje " + f.name + ": nepoznat tip \"" + std::string(1, f0.type) + "\"");
    }
    recordLen += f.len;
    out.push_back(std::move(f));
  }
  // The header stores the record length in two bytes, and layoutFromFields narrows it to 16 bits;
  // a longer row would wrap round.
  if (recordLen > 65535) return invalid("Zapis je predugačak");
  return Result::ok();
}

// Expects fields that normaliseFields has passed. Three fields give 32 + 96 + 2 = 130 bytes, with
// 0x0D at offset 128 and a zero after it. layoutFromFields uses the same sum for headerLen, so a
// change here must be made there too.
std::string makeDbfHeader(const std::vector<FieldDef>& fields, uint8_t version, uint8_t ldid,
                          uint32_t count) {
  size_t headerLen = 32 + 32 * fields.size() + 2;
  std::string s(headerLen, '\0');
  auto* h = reinterpret_cast<unsigned char*>(s.data());
  h[0] = version;
  stampDate(h);
  putU32(h + 4, count);
  putU16(h + 8, static_cast<uint32_t>(headerLen));
  int recordLen = 1;
  for (const auto& f : fields) recordLen += f.len;
  putU16(h + 10, static_cast<uint32_t>(recordLen));
  h[29] = ldid;
  size_t pos = 32;
  for (const auto& f : fields) {
    // At most 10 of the 11 name bytes are written; the string began as zeros, so the name always
    // ends in the NUL that parseDbfHeader looks for.
    std::memcpy(h + pos, f.name.data(), std::min<size_t>(f.name.size(), 10));
    h[pos + 11] = static_cast<unsigned char>(f.type);
    h[pos + 16] = static_cast<unsigned char>(f.len & 0xFF);
    h[pos + 17] = static_cast<unsigned char>(f.type == 'C' ? 0 : f.dec);
    pos += 32;
  }
  h[pos] = 0x0D;
  h[pos + 1] = 0x00;
  return s;
}

// Builds the layout in memory without reading a file and checks nothing itself. Its offsets follow
// the same rule as those of parseDbfHeader.
void layoutFromFields(const std::vector<FieldDef>& fields, DbfLayout& out) {
  out = DbfLayout{};
  out.fields = fields;
  int recordLen = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    out.offsets.push_back(recordLen);
    recordLen += fields[i].len;
    out.byName.emplace(fields[i].name, static_cast<int>(i));
    if (fields[i].type == 'M') out.hasMemo = true;
  }
  out.recordLen = static_cast<uint16_t>(recordLen);
  out.headerLen = static_cast<uint16_t>(32 + 32 * fields.size() + 2);
  out.head[0] = out.hasMemo ? 0x83 : 0x03;
  out.head[29] = kLdidCp1250;
}

// True with value 0 covers both a stored zero and an empty field; only `blank`, which may be null,
// tells them apart. "  12.50" gives 12.5, while "1 2" and a lone "-" are refused. NUL counts as a
// blank.
bool parseNumber(std::string_view raw, double& value, bool* blank) {
  value = 0;
  if (blank) *blank = false;
  size_t i = 0, n = raw.size();
  auto space = [](char c) { return c == ' ' || c == '\0'; };
  while (i < n && space(raw[i])) ++i;
  if (i == n) {
    if (blank) *blank = true;
    return true;
  }
  if (raw[i] == '*') {  // another writer's overflow mark: no value
    for (size_t k = i; k < n; ++k)
      if (raw[k] != '*' && !space(raw[k])) return false;
    if (blank) *blank = true;
    return true;
  }
  char buf[40];
  size_t len = 0;
  bool negative = false;
  if (raw[i] == '-' || raw[i] == '+') negative = raw[i++] == '-';
  int digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    char c = raw[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    // Stops at 39 characters, leaving one byte of buf free for the zero put before a leading
    // point.
    if (len + 1 >= sizeof buf) return false;
    buf[len++] = c;
  }
  while (i < n && space(raw[i])) ++i;
  if (i != n || digits == 0) return false;
  // from_chars does not follow the C locale, which a GUI program may have changed.
  double v = 0;
  const char* first = buf;
  if (buf[0] == '.') {
    // ".5": from_chars wants a digit first
    std::memmove(buf + 1, buf, len);
    buf[0] = '0';
    ++len;
  }
  auto res = std::from_chars(first, buf + len, v);
  if (res.ec != std::errc()) return false;
  // The sign was taken off before the digits were copied, so "-.5" is parsed as "0.5" and negated
  // here.
  value = negative ? -v : v;
  return true;
}

// A field of blanks, NULs or only '0' is a date never filled in: true with an empty date. False
// means there was text that makes no date.
bool parseStoredDate(std::string_view raw, Date& out) {
  out = Date();
  bool blank = true, zeros = true;
  for (char c : raw) {
    if (c != ' ' && c != '\0') blank = false;
    if (c != '0') zeros = false;
  }
  if (blank || zeros) return true;
  bool ok = false;
  out = Date::fromDtos(raw, &ok);
  return ok && !out.empty();
}

// Blank, '?' and NUL are a logical not filled in and read as false with success. An unknown letter
// also sets `out` to false, but the function returns false.
bool parseLogical(char c, bool& out) {
  switch (c) {
    case 'T': case 't': case 'Y': case 'y': out = true; return true;
    case 'F': case 'f': case 'N': case 'n': case ' ': case '?': case '\0': out = false; return true;
    default: out = false; return false;
  }
}

// An empty field gives block 0 and true. Reading ends at the first blank after a digit, so "12  "
// and "  12" both give 12. On failure `block` stays 0.
bool parseMemoBlock(std::string_view raw, uint32_t& block) {
  block = 0;
  uint64_t v = 0;
  bool any = false;
  for (char c : raw) {
    if (c == ' ' || c == '\0') {
      if (any) break;
      continue;
    }
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Tested after every digit, so v cannot overflow its 64 bits: 4294967295 passes, 4294967296 is
    // refused.
    if (v > 0xFFFFFFFFull) return false;
    any = true;
  }
  block = static_cast<uint32_t>(v);
  return true;
}

std::string storedNumber(double v, int len, int dec) {
  std::string s = vivuz::str(v, len, dec);
  // str() formats through the C library, whose decimal mark follows LC_NUMERIC (a GUI
  // program takes it from the environment); the stored form always has a point.
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

// NaN and infinity are refused before formatting. An empty text or one that starts with '*' counts
// as a number that does not fit; `out` then still holds that text, so it must not be stored.
bool formatNumber(double v, int len, int dec, std::string& out) {
  if (!std::isfinite(v)) return false;
  out = storedNumber(v, len, dec);
  return !(out.empty() || out[0] == '*');
}

// The memo's extension follows the case of the table's: .dbf gives .dbt, while .DBF, .Dbf or no
// extension gives .DBT.
fs::path memoPathFor(const fs::path& dbf) {
  fs::path p = dbf;
  std::string ext = dbf.extension().string();
  bool lower = !ext.empty();
  for (char c : ext)
    if (c >= 'A' && c <= 'Z') lower = false;
  p.replace_extension(lower ? ".dbt" : ".DBT");
  return resolveNoCase(p);
}

// ---- Table ----

Result Table::peek(const fs::path& path, DbfLayout& out) {
  OsFile f;
  Result r = f.open(path, false);
  if (!r) return r;
  // The header before the size: another station writes a row before it counts it, so a
  // count read first never exceeds the rows of a size read after.
  unsigned char head[32];
  size_t got = 0;
  r = f.readSome(0, head, 32, got);
  if (!r) return r;
  if (got < 32) return damaged(path, "datoteka je prekratka za zaglavlje tabele");
  std::string bytes(getU16(head + 8), '\0');
  // A header length below 32 still reads the fixed part, so that parseDbfHeader can name the bad
  // length as the fault.
  if (bytes.size() < 32) bytes.resize(32);
  r = f.readSome(0, bytes.data(), bytes.size(), got);
  if (!r) return r;
  // Cut to what was really read; otherwise the zero padding would pass for header bytes and a
  // short file would go unnoticed.
  bytes.resize(got);
  uint64_t size = 0;
  r = f.size(size);
  if (!r) return r;
  return parseDbfHeader(bytes, size, path, out);
}

// `out` is set only at the very end, so a failed open leaves the caller's pointer alone and drops
// the half-opened table.
Result Table::open(const fs::path& path, bool exclusive, bool readOnly, std::unique_ptr<Table>& out) {
  auto t = std::make_unique<Table>();
  t->path_ = path;
  t->journal_ = std::make_unique<Journal>(path);
  Result r;
  for (int attempt = 0;; ++attempt) {
    r = openWithModeLock(t->file_, path, exclusive, readOnly);
    if (!r) return r;
    // A change a writer left half done is put right before anything is read: the table is
    // then opened again, as it now is (another file after a set of renames, or shown as it
    // was before the change where nothing may be put back).
    bool found = false;
    r = Journal::recover(path, &found, &t->file_, readOnly || !t->file_.writable());
    if (!r) return r;
    // After the first recovery the file is always opened again. Later passes stop once the open
    // handle is the file now at `path`, since a rename could have left the handle on a replaced
    // one. The attempt limit keeps steady changes by others from holding the loop for ever.
    if (!found || (attempt > 0 && t->file_.sameFileAs(path)) || attempt > 5) break;
    t->file_.close();
  }
  // A read-only file is only shared; one shown as it was before a cut change is only read.
  t->exclusive_ = exclusive && t->file_.writable() && !t->file_.overlay();
  t->readOnly_ = readOnly || !t->file_.writable() || t->file_.overlay();
  // New files of a pack, a table made again or an index build whose writer died, in the
  // table's folder (each living writer holds a lock on its own).
  if (!t->readOnly_) removeStaleTempsIn(path.parent_path());
  unsigned char head[32];
  size_t got = 0;
  r = t->file_.readSome(0, head, 32, got);
  if (!r) return r;
  if (got < 32) return damaged(path, "datoteka je prekratka za zaglavlje tabele");
  std::string bytes(std::max<size_t>(32, getU16(head + 8)), '\0');
  r = t->file_.readSome(0, bytes.data(), bytes.size(), got);
  if (!r) return r;
  bytes.resize(got);
  uint64_t size = 0;  // after the header (see peek)
  r = t->file_.size(size);
  if (!r) return r;
  r = parseDbfHeader(bytes, size, path, t->layout_);
  if (!r) return r;
  t->count_ = static_cast<long>((size - t->layout_.headerLen) / t->layout_.recordLen);
  // Needs layout_ and count_ set above, and is skipped for a read-only table because it may change
  // the file.
  if (!t->readOnly_ && !(r = t->dropDeadNewRows())) return r;
  if (t->layout_.hasMemo) {
    fs::path mp = memoPathFor(path);
    r = Memo::open(mp, t->exclusive_, readOnly, t->memo_);
    if (!r) return r;
    // The memo works with the table's own journal, which the table owns. A memo put in later, as
    // in adopt(), has to be given it again.
    t->memo_->setJournal(t->journal_.get());
  }
  t->chooseReads();
  // What the first rows read would otherwise wait for.
  prepareCodePage();
  prepareReads();
  out = std::move(t);
  return Result::ok();
}

// Brings the table's state in memory back in line with the file. The fields are not parsed again,
// so the structure must be the same as before; if the size cannot be read, count_ keeps its old
// value.
void Table::reload() {
  tail_.clear();  // rows of the change that was put back
  releaseHeader();
  dropCache();
  headSaved_ = false;
  headerDirty_ = false;
  changed_ = false;
  uint64_t size = 0;
  if (file_.size(size) && size >= layout_.headerLen)
    count_ = static_cast<long>((size - layout_.headerLen) / layout_.recordLen);
  unsigned char head[32];
  size_t got = 0;
  if (file_.readSome(0, head, 32, got) && got == 32) std::memcpy(layout_.head, head, 32);
}

// In exclusive use count_ is trusted, as no one else can add rows. In shared use the size is asked
// each time: header 130, rows of 20 bytes and a size of 1135 give 50 rows, the 5 bytes left over
// not counting.
Result Table::count(long& out) {
  if (!exclusive_) {
    uint64_t size = 0;
    Result r = file_.size(size);
    if (!r) return r;
    // The sizes are unsigned, so subtracting the header from a shorter file would wrap to a huge
    // count.
    count_ = size < layout_.headerLen
                 ? 0
                 : static_cast<long>((size - layout_.headerLen) / layout_.recordLen);
    // Touching mapped pages past the end of a file kills the process with SIGBUS, so the mapping
    // is made again before a row is read through it.
    if (size < mapLen_) mapFile();  // cut shorter by another station
  }
  out = count_;
  return Result::ok();
}

Table::~Table() { unmapFile(); }

// Puts another file in the table's place, taking over the handle. Rows waiting in tail_ and cached
// rows belong to the old file and are dropped. A null memo keeps the present one. `count` is taken
// as given, and only the raw header bytes are read again, so the layout must already fit the new
// file.
void Table::adopt(OsFile&& dbf, std::unique_ptr<Memo> memo, long count) {
  file_ = std::move(dbf);
  tail_.clear();
  dropCache();
  if (memo) {
    memo_ = std::move(memo);
    memo_->setJournal(journal_.get());
  }
  count_ = count;
  headerDirty_ = false;
  changed_ = false;
  chooseReads();
  unsigned char head[32];
  size_t got = 0;
  if (file_.readSome(0, head, 32, got) && got == 32) std::memcpy(layout_.head, head, 32);
}

// Gives the code page byte of an open table's header. A closed file, a short read or an unknown
// version byte gives kLdidCp1250 instead of an error, so the caller always has a mark to write.
uint8_t keptCodePageMark(OsFile& held) {
  if (!held.isOpen()) return kLdidCp1250;
  unsigned char h[32];
  size_t got = 0;
  if (!held.readSome(0, h, 32, got) || got != 32) return kLdidCp1250;
  unsigned v = h[0];
  return (v == 0x03 || v == 0x83 || v == 0x07 || v == 0x87) ? h[29] : kLdidCp1250;
}

}  // namespace vivuz::db::detail
