// The journal file of a table: its form on the disk, and what is done with a change a writer
// left in it (see journal.h).
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <cerrno>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "platform/db/journal.h"
#include "platform/base/services.h"

namespace vivuz::db::detail {

namespace {

// The current form: pieces of "VZJ3", salt u32, piece number u32, body length u32, body,
// check u32 (over everything before it in the piece). The older forms ("VZJ1" checked byte by
// byte, "VZJ2" 8 bytes at a time; one check per entry, files named by their full path), left
// by an older build of the program, are still read.
constexpr char kMagic[4] = {'V', 'Z', 'J', '3'};
constexpr char kMagicV2[4] = {'V', 'Z', 'J', '2'};
constexpr char kMagicV1[4] = {'V', 'Z', 'J', '1'};
constexpr size_t kPieceHead = kJournalPieceHead;
// Entry: type u8, flags u8, 2 zero bytes, name length u32, offset u64, data length u32, name,
// data (the older forms: the same head with the flags zero, then a check u32).
constexpr size_t kEntryHead = 20;

uint32_t checksumBytewise(uint32_t salt, const char* p, size_t n) {
  uint32_t h = 2166136261u ^ salt;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 16777619u;
  }
  return h;
}

uint32_t checksum(uint32_t salt, const char* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ salt ^ (static_cast<uint64_t>(n) * 0xFF51AFD7ED558CCDull);
  auto mixIn = [&](uint64_t w) {
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    mixIn(w);
  }
  uint64_t last = 0;
  std::memcpy(&last, p + i, n - i);
  mixIn(last);
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

uint64_t mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

uint64_t getU64(const unsigned char* p) { return getU32(p) | (static_cast<uint64_t>(getU32(p + 4)) << 32); }

// Parses the entries of one body; false when one runs past its end.
bool parseBody(const char* p, size_t n, std::vector<JournalEntry>& out) {
  size_t pos = 0;
  while (pos < n) {
    if (pos + kEntryHead > n) return false;
    const unsigned char* h = u(p + pos);
    const uint32_t nameLen = getU32(h + 4), dataLen = getU32(h + 16);
    const uint64_t end = pos + kEntryHead + static_cast<uint64_t>(nameLen) + dataLen;
    if (end > n) return false;
    JournalEntry e;
    e.type = h[0];
    e.flags = h[1];
    e.off = getU64(h + 8);
    e.name.assign(p + pos + kEntryHead, nameLen);
    e.data.assign(p + pos + kEntryHead + nameLen, dataLen);
    out.push_back(std::move(e));
    pos = static_cast<size_t>(end);
  }
  return true;
}

// Entries of the older forms, each checked on its own; files by their name.
void readOlder(const std::string& all, bool bytewise, std::vector<JournalEntry>& out) {
  auto sum = bytewise ? checksumBytewise : checksum;
  const uint32_t salt = getU32(u(all.data()) + 4);
  size_t pos = 8;
  while (pos + kEntryHead + 4 <= all.size()) {
    const unsigned char* h = u(all.data() + pos);
    const uint32_t pathLen = getU32(h + 4), dataLen = getU32(h + 16);
    const uint64_t end = pos + kEntryHead + static_cast<uint64_t>(pathLen) + dataLen;
    if (end + 4 > all.size()) break;
    if (sum(salt, all.data() + pos, static_cast<size_t>(end - pos)) != getU32(u(all.data() + end))) break;
    JournalEntry e;
    e.type = h[0];
    e.off = getU64(h + 8);
    e.name = fs::path(std::string(all.data() + pos + kEntryHead, pathLen)).filename().string();
    e.data.assign(all.data() + pos + kEntryHead + pathLen, dataLen);
    if (e.type == JournalEntry::Rename) {
      // The older form names the target by its full path, and expects nothing of it.
      const std::string to = fs::path(e.data).filename().string();
      e.data.assign(4, '\0');
      putU32(reinterpret_cast<unsigned char*>(e.data.data()), static_cast<uint32_t>(to.size()));
      e.data += to;
    }
    out.push_back(std::move(e));
    pos = static_cast<size_t>(end + 4);
  }
}

}  // namespace

uint64_t pieceSum(const char* p, size_t n) {
  uint64_t a = 0x243F6A8885A308D3ull ^ n, b = 0x13198A2E03707344ull;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, p + i + 8, 8);
    a = (a ^ x) * 0x9E3779B97F4A7C15ull;
    b = (b ^ y) * 0xC2B2AE3D27D4EB4Full;
    a ^= a >> 31;
    b ^= b >> 29;
  }
  uint64_t last = 0;
  std::memcpy(&last, p + i, std::min<size_t>(8, n - i));
  a ^= last;
  if (n - i > 8) {
    uint64_t more = 0;
    std::memcpy(&more, p + i + 8, n - i - 8);
    b ^= more;
  }
  return mix64(a ^ mix64(b));
}

uint32_t newSalt() {
  static std::atomic<uint32_t> counter{0};
  // The process's number, asked once (and again in a child made by fork).
  static std::atomic<pid_t> pid{0};
  static const int registered = ::pthread_atfork(nullptr, nullptr, [] { pid = 0; });
  (void)registered;
  if (pid == 0) pid = ::getpid();
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(pid.load()) * 2654435761u ^ static_cast<uint32_t>(ts.tv_nsec) ^
         (counter++ * 40503u);
}

void journalEntry(std::string& body, uint8_t type, uint8_t flags, const std::string& name, uint64_t off,
                  const void* data, size_t n) {
  const size_t start = body.size();
  body.resize(start + kEntryHead);
  auto* h = reinterpret_cast<unsigned char*>(body.data() + start);
  std::memset(h, 0, kEntryHead);
  h[0] = type;
  h[1] = flags;
  putU32(h + 4, static_cast<uint32_t>(name.size()));
  putU32(h + 8, static_cast<uint32_t>(off));
  putU32(h + 12, static_cast<uint32_t>(off >> 32));
  putU32(h + 16, static_cast<uint32_t>(n));
  body += name;
  if (n) body.append(static_cast<const char*>(data), n);
}

void sealPiece(uint32_t salt, uint32_t seq, std::string& piece) {
  std::memcpy(piece.data(), kMagic, 4);
  auto* h = reinterpret_cast<unsigned char*>(piece.data());
  putU32(h + 4, salt);
  putU32(h + 8, seq);
  putU32(h + 12, static_cast<uint32_t>(piece.size() - kPieceHead));
  unsigned char c[4];
  putU32(c, checksum(salt, piece.data(), piece.size()));
  piece.append(reinterpret_cast<const char*>(c), 4);
}

Result readJournal(const OsFile& j, std::vector<JournalEntry>& out, bool& current) {
  out.clear();
  current = true;
  uint64_t size = 0;
  Result r = j.size(size);
  if (!r) return r;
  std::string all(static_cast<size_t>(size), '\0');
  size_t got = 0;
  r = j.readSome(0, all.data(), all.size(), got);
  if (!r) return r;
  all.resize(got);
  if (all.size() < 8) return Result::ok();
  if (std::memcmp(all.data(), kMagicV1, 4) == 0 || std::memcmp(all.data(), kMagicV2, 4) == 0) {
    current = false;
    readOlder(all, std::memcmp(all.data(), kMagicV1, 4) == 0, out);
    return Result::ok();
  }
  // Whole pieces of one change, numbered from 0; the first that is not ends it.
  size_t pos = 0;
  uint32_t salt = 0;
  for (uint32_t seq = 0; pos + kPieceHead + 4 <= all.size(); ++seq) {
    const char* p = all.data() + pos;
    if (std::memcmp(p, kMagic, 4) != 0) break;
    const uint32_t s = getU32(u(p) + 4), n = getU32(u(p) + 12);
    if (seq == 0) salt = s;
    if (s != salt || getU32(u(p) + 8) != seq) break;
    if (pos + kPieceHead + static_cast<uint64_t>(n) + 4 > all.size()) break;
    if (checksum(salt, p, kPieceHead + n) != getU32(u(p) + kPieceHead + n)) break;
    std::vector<JournalEntry> piece;
    if (!parseBody(p + kPieceHead, n, piece)) break;
    for (auto& e : piece) out.push_back(std::move(e));
    pos += kPieceHead + n + 4;
  }
  return Result::ok();
}

// ---- Putting a change right ----

namespace {

// A name the journal may act on: a file of its own folder.
bool plainName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

std::string renameTarget(const JournalEntry& e) {
  if (e.data.size() < 4) return {};
  const uint32_t n = getU32(u(e.data.data()));
  return e.data.size() < 4 + static_cast<size_t>(n) ? std::string() : e.data.substr(4, n);
}

// What a change did to one file, from its entries.
struct FilePlan {
  bool sized = false;
  uint64_t origSize = 0, floor = 0, maxEnd = 0;
  std::vector<uint64_t> cuts;
  std::vector<const JournalEntry*> origs;   // in the order saved
  std::vector<const JournalEntry*> images;  // sorted by offset
  size_t longestImage = 0;
  std::vector<const JournalEntry*> sums;    // sorted by offset
  size_t longestSums = 0;                   // bytes covered
  bool index = false;
};

void plan(const std::vector<JournalEntry>& entries, std::vector<std::string>& order,
          std::map<std::string, FilePlan>& plans) {
  for (const JournalEntry& e : entries) {
    if (e.type == JournalEntry::Rename) continue;
    auto [it, added] = plans.try_emplace(e.name);
    if (added) order.push_back(e.name);
    FilePlan& p = it->second;
    switch (e.type) {
      case JournalEntry::Size:
        if (p.sized) break;
        p.sized = true;
        p.origSize = e.off;
        p.floor = e.data.size() >= 8 ? std::min(getU64(u(e.data.data())), e.off) : e.off;
        p.maxEnd = std::max(p.maxEnd, e.off);
        break;
      case JournalEntry::IndexHeader:
        p.index = true;
        [[fallthrough]];
      case JournalEntry::Bytes: p.origs.push_back(&e); break;
      case JournalEntry::Image:
        p.images.push_back(&e);
        p.longestImage = std::max(p.longestImage, e.data.size());
        p.maxEnd = std::max<uint64_t>(p.maxEnd, e.off + e.data.size());
        break;
      case JournalEntry::Sums: {
        const uint64_t covered = e.data.size() / 8 * kSumPiece;
        p.sums.push_back(&e);
        p.longestSums = std::max<size_t>(p.longestSums, static_cast<size_t>(covered));
        p.maxEnd = std::max<uint64_t>(p.maxEnd, e.off + covered);
        break;
      }
      case JournalEntry::Extent: p.maxEnd = std::max(p.maxEnd, e.off); break;
      case JournalEntry::CutTo: p.cuts.push_back(e.off); break;
    }
  }
  auto byOffset = [](const JournalEntry* a, const JournalEntry* b) { return a->off < b->off; };
  for (auto& [n, p] : plans) {
    std::stable_sort(p.images.begin(), p.images.end(), byOffset);
    std::stable_sort(p.sums.begin(), p.sums.end(), byOffset);
  }
}

// True when the piece of `f` that holds byte `at` is one a write of the change put there, by
// the check sums the change keeps of its whole pieces. `seen` keeps the sums of the file's
// pieces looked at.
bool summed(const OsFile& f, const FilePlan& p, uint64_t at, std::map<uint64_t, uint64_t>& seen) {
  auto from = std::lower_bound(p.sums.begin(), p.sums.end(), at - std::min<uint64_t>(at, p.longestSums),
                               [](const JournalEntry* e, uint64_t off) { return e->off < off; });
  for (auto it = from; it != p.sums.end() && (*it)->off <= at; ++it) {
    const JournalEntry& e = **it;
    const uint64_t k = (at - e.off) / kSumPiece;
    if (k >= e.data.size() / 8) continue;
    const uint64_t start = e.off + k * kSumPiece;
    auto [known, fresh] = seen.try_emplace(start, 0);
    if (fresh) {
      char piece[kSumPiece];
      size_t got = 0;
      if (!f.readSome(start, piece, kSumPiece, got) || got != kSumPiece) {
        seen.erase(known);
        continue;
      }
      known->second = pieceSum(piece, kSumPiece);
    }
    if (known->second == getU64(u(e.data.data() + k * 8))) return true;
  }
  return false;
}

// True when `f` holds nothing the change could not have left (see journal.h).
bool matches(const OsFile& f, const FilePlan& p) {
  uint64_t size = 0;
  if (!f.size(size)) return false;
  if (p.sized) {
    uint64_t least = p.floor;
    for (uint64_t c : p.cuts) least = std::min(least, c);
    if (size > p.maxEnd || size < least) return false;
  }
  const uint64_t checkedEnd = std::min(size, p.sized ? p.floor : size);
  std::map<uint64_t, uint64_t> pieceSums;
  std::string now;
  for (const JournalEntry* o : p.origs) {
    if (o->flags & kUnchecked || o->off >= checkedEnd) continue;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(o->data.size(), checkedEnd - o->off));
    now.assign(n, '\0');
    size_t got = 0;
    if (!f.readSome(o->off, now.data(), n, got) || got != n) return false;
    // The images that may cover it start no earlier than the longest one before it.
    auto from = std::lower_bound(p.images.begin(), p.images.end(), o->off - std::min<uint64_t>(o->off, p.longestImage),
                                 [](const JournalEntry* e, uint64_t off) { return e->off < off; });
    for (size_t i = 0; i < n; ++i) {
      if (now[i] == o->data[i]) continue;
      const uint64_t at = o->off + i;
      bool written = false;
      for (auto it = from; it != p.images.end() && (*it)->off <= at && !written; ++it)
        written = at < (*it)->off + (*it)->data.size() && (*it)->data[static_cast<size_t>(at - (*it)->off)] == now[i];
      if (!written && !(written = summed(f, p, at, pieceSums))) return false;
    }
  }
  return true;
}

// True when `p` (a file, or the folder of one to be made) may not be written here.
bool mayNotWrite(const fs::path& p) {
  if (::access(p.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EROFS || errno == EPERM;
}

fs::path tableOf(const fs::path& journal) {
  std::string n = journal.filename().string();
  if (n.size() > 5 && n[0] == '.' && n.compare(n.size() - 4, 4, ".jrn") == 0) n = n.substr(1, n.size() - 5);
  return journal.parent_path() / n;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Keeps the journal aside under a name that says so, empties it, and tells the user which
// files no longer match it.
Result setAside(OsFile& j, const fs::path& journal, const std::vector<std::string>& names, bool* readOnly) {
  uint64_t size = 0;
  Result r = j.size(size);
  std::string all(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (r) r = j.readSome(0, all.data(), all.size(), got);
  if (!r) return r;
  all.resize(got);
  OsFile aside;
  fs::path kept;
  for (int n = 1; n < 1000; ++n) {
    kept = journal;
    kept += ".ne-odgovara" + (n > 1 ? "-" + std::to_string(n) : std::string());
    std::error_code ec;
    if (fs::exists(kept, ec)) continue;
    r = aside.createNew(kept);
    if (r) break;
  }
  if (!r && readOnly && mayNotWrite(journal.parent_path())) {
    *readOnly = true;  // the reader is told by the view (which shows the files as they are)
    return Result::ok();
  }
  if (r) r = aside.writeAt(0, all.data(), all.size());
  if (r) r = aside.sync();
  if (r) r = syncFolder(journal.parent_path());
  if (r) r = j.truncate(0);
  if (!r) return r;
  const fs::path table = tableOf(journal);
  C_GRESKA("Tabela " + fileName(table) + ": prekinuta izmena ne odgovara datotekama " + joined(names) +
               ": proverite tabelu i ponovo izgradite indekse (izmena je sačuvana u " +
               kept.filename().string() + ")",
           "Greška: " + table.filename().string());
  return Result::ok();
}

// Completes a set of renames named in the journal.
Result completeRenames(OsFile& j, const fs::path& journal, const std::vector<JournalEntry>& entries, bool check,
                       bool* readOnly) {
  const fs::path folder = journal.parent_path();
  std::vector<std::string> differ;
  for (const JournalEntry& e : entries) {
    if (e.type != JournalEntry::Rename) continue;
    const std::string to = renameTarget(e);
    std::error_code ec;
    if (!fs::exists(folder / e.name, ec)) continue;  // renamed already
    if (!check || e.data.size() < 4 + to.size() + 8) continue;
    // The file it replaces is still the one the journal found.
    const uint64_t size = getU64(u(e.data.data() + 4 + to.size()));
    const std::string head = e.data.substr(4 + to.size() + 8);
    OsFile now;
    Result r = now.open(folder / to, false);
    bool same = false;
    if (r) {
      uint64_t s = 0;
      std::string h(head.size(), '\0');
      size_t got = 0;
      same = now.size(s) && s == size && now.readSome(0, h.data(), h.size(), got) && got == h.size() && h == head;
    } else {
      same = r.status == Status::Missing && size == ~0ull;
    }
    if (!same) differ.push_back(to);
  }
  if (!differ.empty()) return setAside(j, journal, differ, readOnly);
  if (readOnly && mayNotWrite(folder)) {
    *readOnly = true;
    return Result::ok();
  }
  for (const JournalEntry& e : entries) {
    if (e.type != JournalEntry::Rename) continue;
    std::error_code ec;
    if (!fs::exists(folder / e.name, ec)) continue;
    Result r = renameFile(folder / e.name, folder / renameTarget(e));
    if (!r) return r;
  }
  Result r = syncFolder(folder);
  if (r) r = j.truncate(0);
  return r;
}

// Writes back the originals of one file (the first saved of a place wins), gives an index a
// version nobody has seen, cuts the file to its old size and syncs it.
Result restore(OsFile& f, const FilePlan& p, bool lockIndex) {
  const bool locked = p.index && lockIndex && f.lock(F_WRLCK, kLockBase, 1, true);
  Result r = Result::ok();
  for (auto it = p.origs.rbegin(); it != p.origs.rend() && r; ++it)
    if ((*it)->type == JournalEntry::Bytes) r = f.writeAt((*it)->off, (*it)->data.data(), (*it)->data.size());
  for (const JournalEntry* e : p.origs) {
    if (!r || e->type != JournalEntry::IndexHeader || e->data.size() != kNtxPage) continue;
    std::string page = e->data;
    auto* b = reinterpret_cast<unsigned char*>(page.data());
    unsigned char now[4] = {};
    size_t got = 0;
    uint16_t version = getU16(b + 2);
    if (f.readSome(0, now, 4, got) && got == 4) version = getU16(now + 2);
    // A version nobody has seen: every station drops the pages it cached of this index.
    const uint16_t next = static_cast<uint16_t>(std::max(version, getU16(b + 2)) + 1);
    const bool ours = b[kNtxOurMark] == 'V' && b[kNtxOurMark + 1] == 'Z';
    const bool known = ours && getU16(b + kNtxSeenVersion) == getU16(b + 2);
    putU16(b + 2, next);
    if (ours) {
      b[kNtxBusy] = 0;
      if (known) putU16(b + kNtxSeenVersion, next);
    }
    r = f.writeAt(0, b, kNtxPage);
    break;
  }
  if (r && p.sized) r = f.truncate(p.origSize);
  if (r) r = f.sync();
  if (locked) f.unlock(kLockBase, 1);
  return r;
}


}  // namespace

Result putRight(OsFile& j, const fs::path& journal, bool own, bool lockIndexes, bool* readOnly) {
  if (readOnly) *readOnly = false;
  std::vector<JournalEntry> entries;
  bool current = true;
  Result r = readJournal(j, entries, current);
  if (!r) return r;
  if (entries.empty()) return j.truncate(0);  // nothing whole: nothing was changed in place
  const fs::path folder = journal.parent_path();
  std::vector<std::string> outside;
  bool renames = false;
  for (const JournalEntry& e : entries) {
    if (!plainName(e.name)) outside.push_back(e.name);
    if (e.type == JournalEntry::Rename) {
      renames = true;
      if (!plainName(renameTarget(e))) outside.push_back(renameTarget(e));
    }
  }
  if (!outside.empty()) return setAside(j, journal, outside, readOnly);
  if (renames) return completeRenames(j, journal, entries, current && !own, readOnly);

  std::vector<std::string> order;
  std::map<std::string, FilePlan> plans;
  plan(entries, order, plans);
  std::vector<OsFile> files(order.size());
  std::vector<std::string> differ;
  for (size_t i = 0; i < order.size(); ++i) {
    r = files[i].open(folder / order[i], true);
    if (r.status == Status::Missing) continue;  // nothing to put back into it
    if (!r) {
      if (readOnly && mayNotWrite(folder / order[i])) {
        *readOnly = true;
        return Result::ok();
      }
      return r;
    }
    if (current && !own && !matches(files[i], plans[order[i]])) differ.push_back(order[i]);
  }
  if (!differ.empty()) return setAside(j, journal, differ, readOnly);
  for (size_t i = 0; i < order.size(); ++i) {
    if (!files[i].isOpen()) continue;
    if (!(r = restore(files[i], plans[order[i]], lockIndexes))) return r;
  }
  return j.truncate(0);
}

Result viewBefore(const fs::path& journal) {
  OsFile j;
  Result r = j.open(journal, false);
  if (r.status == Status::Missing) return Result::ok();
  if (!r) return r;
  std::vector<JournalEntry> entries;
  bool current = true;
  if (!(r = readJournal(j, entries, current))) return r;
  dropViews(journal);
  for (const JournalEntry& e : entries)
    if (e.type == JournalEntry::Rename || !plainName(e.name)) return Result::ok();  // the files as they are
  std::vector<std::string> order;
  std::map<std::string, FilePlan> plans;
  plan(entries, order, plans);
  std::vector<std::tuple<uint64_t, uint64_t, std::shared_ptr<Overlay>>> views;
  std::vector<std::string> differ;
  for (const std::string& name : order) {
    OsFile f;
    if (!f.open(journal.parent_path() / name, false)) continue;
    const FilePlan& p = plans[name];
    if (current && !matches(f, p)) {
      differ.push_back(name);
      continue;
    }
    auto o = std::make_shared<Overlay>();
    uint64_t size = 0;
    if (!f.size(size)) continue;
    o->size = p.sized ? p.origSize : size;
    for (auto it = p.origs.rbegin(); it != p.origs.rend(); ++it)
      o->put((*it)->off, (*it)->data.data(), (*it)->data.size());
    o->cut(o->size);
    views.emplace_back(f.dev(), f.ino(), std::move(o));
  }
  if (!differ.empty()) {
    const fs::path table = tableOf(journal);
    C_GRESKA("Tabela " + fileName(table) + ": prekinuta izmena ne odgovara datotekama " + joined(differ) +
                 ": proverite tabelu i ponovo izgradite indekse",
             "Greška: " + table.filename().string());
    return Result::ok();
  }
  setViews(journal, std::move(views));
  return Result::ok();
}

}  // namespace vivuz::db::detail
