// The journal file of a table: its pieces and entries on the disk, read in bounded pieces,
// and the forms earlier builds of the program left (see journal.h).
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/db/journal.h"

namespace vivuz::db::detail {

namespace {

// The current form: pieces of "VZJ4", salt u32, piece number u32, kind u8 and 3 zero bytes,
// body length u32, body, check u32 (over everything before it in the piece), zeros up to a
// multiple of kSector. The older forms ("VZJ1" checked byte by byte, "VZJ2" 8 bytes at a time,
// one check per entry and files named by their full path; "VZJ3" pieces of one change with a
// 16-byte head, one after the other) were rollback journals of one change.
constexpr char kMagic[4] = {'V', 'Z', 'J', '4'};
constexpr char kMagicV3[4] = {'V', 'Z', 'J', '3'};
constexpr char kMagicV2[4] = {'V', 'Z', 'J', '2'};
constexpr char kMagicV1[4] = {'V', 'Z', 'J', '1'};
constexpr size_t kPieceHead = 20;
constexpr size_t kPieceHeadV3 = 16;
// Entry: type u8, flags u8, 2 zero bytes, name length u32, offset u64, data length u32, name,
// data (the older forms: the same head with the flags zero, then a check u32).
constexpr size_t kEntryHead = 20;
// What a journal may hold before it is taken for damaged: bytes of its pieces, entries, and
// the length of one name.
constexpr uint64_t kMaxChainBytes = 2ull << 30;
constexpr size_t kMaxEntries = 4u << 20;
constexpr uint32_t kMaxName = 1024;
// Data of entries kept in memory as they are read (the rest is read when needed).
constexpr uint32_t kInlineData = 64;
constexpr size_t kChunk = 1 << 20;

const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }
uint64_t getU64(const unsigned char* p) { return getU32(p) | (static_cast<uint64_t>(getU32(p + 4)) << 32); }

uint64_t mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

uint32_t checksumBytewise(uint32_t salt, const char* p, size_t n) {
  uint32_t h = 2166136261u ^ salt;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 16777619u;
  }
  return h;
}

// The check sum of a piece, taken in parts (each but the last a multiple of 8 bytes long).
class Checker {
 public:
  Checker(uint32_t salt, uint64_t n) : h_(0x9E3779B97F4A7C15ull ^ salt ^ (n * 0xFF51AFD7ED558CCDull)) {}
  void add(const char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      mixIn(w);
    }
    last_ = 0;
    std::memcpy(&last_, p + i, n - i);
  }
  uint32_t value() {
    mixIn(last_);
    uint64_t h = h_ * 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

 private:
  void mixIn(uint64_t w) {
    h_ = (h_ ^ w) * 0x100000001B3ull;
    h_ ^= h_ >> 29;
  }
  uint64_t h_;
  uint64_t last_ = 0;
};

uint32_t checksum(uint32_t salt, const char* p, size_t n) {
  Checker c(salt, n);
  c.add(p, n);
  return c.value();
}

// The check of `n` bytes of `j` from `off` (read a part at a time); false when they cannot
// all be read.
bool checkOf(const OsFile& j, uint64_t off, uint64_t n, uint32_t salt, uint32_t& out) {
  Checker c(salt, n);
  std::string buf;
  for (uint64_t done = 0; done < n;) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(kChunk, n - done));
    buf.resize(part);
    size_t got = 0;
    if (!j.readSome(off + done, buf.data(), part, got) || got != part) return false;
    c.add(buf.data(), part);
    done += part;
  }
  out = c.value();
  return true;
}

// Reads a body's entries (checked already) from the file: their heads and names, the data of
// the small ones. False when one runs past the body or past what a journal may hold.
bool parseEntries(const OsFile& j, uint64_t at, uint64_t n, std::vector<JournalEntry>& out) {
  uint64_t pos = 0;
  std::string buf;
  uint64_t bufAt = 0;
  // Bytes [from, from + len) of the body, read through a buffer of a part.
  auto view = [&](uint64_t from, size_t len) -> const char* {
    if (buf.empty() || from < bufAt || from + len > bufAt + buf.size()) {
      bufAt = from;
      buf.resize(static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(kChunk, len), n - from)));
      size_t got = 0;
      if (!j.readSome(at + from, buf.data(), buf.size(), got) || got != buf.size()) return nullptr;
    }
    return buf.data() + (from - bufAt);
  };
  while (pos < n) {
    if (pos + kEntryHead > n || out.size() >= kMaxEntries) return false;
    const char* h = view(pos, kEntryHead);
    if (!h) return false;
    JournalEntry e;
    e.type = u(h)[0];
    e.flags = u(h)[1];
    const uint32_t nameLen = getU32(u(h) + 4);
    e.off = getU64(u(h) + 8);
    e.len = getU32(u(h) + 16);
    if (nameLen > kMaxName || pos + kEntryHead + nameLen + e.len > n) return false;
    const char* name = view(pos + kEntryHead, nameLen);
    if (!name) return false;
    e.name.assign(name, nameLen);
    e.at = at + pos + kEntryHead + nameLen;
    const bool small = e.type == JournalEntry::Size || e.type == JournalEntry::Rename ||
                       e.type == JournalEntry::Sums || e.len <= kInlineData;
    if (small && e.len > 0) {
      e.data.resize(e.len);
      size_t got = 0;
      if (!j.readSome(e.at, e.data.data(), e.len, got) || got != e.len) return false;
    }
    pos += kEntryHead + nameLen + e.len;
    out.push_back(std::move(e));
  }
  return true;
}

// A journal of an older form: one change, to be undone (or its renames completed).
void readOlder(const OsFile& j, uint64_t size, const char* magic, JournalChain& out) {
  out.older = true;
  JournalChange c;
  std::string head(16, '\0');
  size_t got = 0;
  if (!j.readSome(0, head.data(), 16, got) || got < 8) return;
  const uint32_t salt = getU32(u(head.data()) + 4);
  if (std::memcmp(magic, kMagicV3, 4) == 0) {
    // Pieces one after the other, numbered from 0.
    uint64_t pos = 0;
    for (uint32_t seq = 0; pos + kPieceHeadV3 + 4 <= size; ++seq) {
      char h[kPieceHeadV3];
      if (!j.readSome(pos, h, kPieceHeadV3, got) || got != kPieceHeadV3) break;
      const uint32_t n = getU32(u(h) + 12);
      if (std::memcmp(h, kMagicV3, 4) != 0 || getU32(u(h) + 4) != salt || getU32(u(h) + 8) != seq) break;
      if (pos + kPieceHeadV3 + static_cast<uint64_t>(n) + 4 > size || out.bytes + n > kMaxChainBytes) break;
      uint32_t check = 0;
      unsigned char stored[4];
      if (!checkOf(j, pos, kPieceHeadV3 + static_cast<uint64_t>(n), salt, check) ||
          !j.readSome(pos + kPieceHeadV3 + n, stored, 4, got) || got != 4 || check != getU32(stored))
        break;
      std::vector<JournalEntry> piece;
      if (!parseEntries(j, pos + kPieceHeadV3, n, piece)) {
        out.damage = "deo dnevnika ne može da se pročita";
        break;
      }
      for (auto& e : piece) out.entries.push_back(std::move(e));
      out.bytes += n;
      pos += kPieceHeadV3 + n + 4;
      out.end = pos;
    }
  } else {
    // Entries each with a check of its own; files named by their full path.
    const bool bytewise = std::memcmp(magic, kMagicV1, 4) == 0;
    uint64_t pos = 8;
    std::string entry;
    while (pos + kEntryHead + 4 <= size && out.entries.size() < kMaxEntries) {
      char h[kEntryHead];
      if (!j.readSome(pos, h, kEntryHead, got) || got != kEntryHead) break;
      const uint32_t pathLen = getU32(u(h) + 4), dataLen = getU32(u(h) + 16);
      const uint64_t end = pos + kEntryHead + static_cast<uint64_t>(pathLen) + dataLen;
      if (pathLen > kMaxName || end + 4 > size || dataLen > (64u << 20) || out.bytes + dataLen > kMaxChainBytes)
        break;
      entry.resize(static_cast<size_t>(end - pos) + 4);
      if (!j.readSome(pos, entry.data(), entry.size(), got) || got != entry.size()) break;
      const size_t body = entry.size() - 4;
      const uint32_t check = bytewise ? checksumBytewise(salt, entry.data(), body) : checksum(salt, entry.data(), body);
      if (check != getU32(u(entry.data()) + body)) break;
      JournalEntry e;
      e.type = u(h)[0];
      e.off = getU64(u(h) + 8);
      e.name = fs::path(entry.substr(kEntryHead, pathLen)).filename().string();
      e.data = entry.substr(kEntryHead + pathLen, dataLen);
      if (e.type == JournalEntry::Rename) {
        // The older form names the target by its full path, and expects nothing of it.
        const std::string to = fs::path(e.data).filename().string();
        e.data.assign(4, '\0');
        putU32(reinterpret_cast<unsigned char*>(e.data.data()), static_cast<uint32_t>(to.size()));
        e.data += to;
      }
      e.len = static_cast<uint32_t>(e.data.size());
      out.bytes += dataLen;
      out.entries.push_back(std::move(e));
      pos = end + 4;
      out.end = pos;
    }
  }
  c.end = out.entries.size();
  for (const JournalEntry& e : out.entries) c.renames = c.renames || e.type == JournalEntry::Rename;
  if (c.end > 0) {
    out.changes.push_back(c);
    out.tail = JournalChain::Tail::Open;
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

Cells cellsOf(const JournalEntry& e) {
  Cells c;
  if ((e.flags & kRowCells) && e.data.size() >= 16) {
    c.headerLen = getU32(u(e.data.data() + 8));
    c.recordLen = getU32(u(e.data.data() + 12));
  }
  return c;
}

uint64_t partSum(const char* p, uint64_t off, size_t n, bool index) {
  if (!index || off >= kNtxPage) return pieceSum(p, n);
  std::string copy(p, n);
  for (size_t i = 0; i < n; ++i)
    if (ntxHeaderFree(off + i)) copy[i] = 0;
  return pieceSum(copy.data(), n);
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
  uint32_t s = static_cast<uint32_t>(pid.load()) * 2654435761u ^ static_cast<uint32_t>(ts.tv_nsec) ^
               static_cast<uint32_t>(ts.tv_sec) * 97u ^ (counter++ * 40503u);
  return s ? s : 1;
}

#ifdef VIVUZ_TEST_HOOKS
namespace {
std::string gBootOverride;
}

void setBootIdForTests(const std::string& id) { gBootOverride = id; }
#endif

const std::string& bootId() {
#ifdef VIVUZ_TEST_HOOKS
  if (!gBootOverride.empty()) return gBootOverride;
#endif
  static const std::string id = [] {
    std::string out(16, '\0');
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string text;
    std::getline(in, text);
    size_t k = 0;
    for (size_t i = 0; i + 1 < text.size() && k < 16; ++i) {
      auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
      const int a = hex(text[i]), b = hex(text[i + 1]);
      if (a < 0 || b < 0) continue;
      out[k++] = static_cast<char>(a * 16 + b);
      ++i;
    }
    return out;
  }();
  return id;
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

std::string makePiece(uint32_t salt, uint32_t seq, uint8_t kind, const std::string& body) {
  std::string p(kPieceHead, '\0');
  auto* h = reinterpret_cast<unsigned char*>(p.data());
  std::memcpy(h, kMagic, 4);
  putU32(h + 4, salt);
  putU32(h + 8, seq);
  h[12] = kind;
  putU32(h + 16, static_cast<uint32_t>(body.size()));
  p += body;
  unsigned char c[4];
  putU32(c, checksum(salt, p.data(), p.size()));
  p.append(reinterpret_cast<const char*>(c), 4);
  p.resize((p.size() + kSector - 1) / kSector * kSector, '\0');
  return p;
}

Result readChain(const OsFile& j, JournalChain& out, const JournalChain* from, const uint64_t* knownSize) {
  uint64_t size = 0;
  Result r = knownSize ? Result::ok() : j.size(size);
  if (!r) return r;
  if (knownSize) size = *knownSize;
  // The head (one read): a piece of its own kind, numbered 0, with no entries, and its check.
  char h[kPieceHead + 4] = {};
  size_t got = 0;
  if (!(r = j.readSome(0, h, sizeof h, got))) return r;
  const size_t headGot = got;
  const bool head = got == sizeof h && std::memcmp(h, kMagic, 4) == 0 && getU32(u(h) + 8) == 0 &&
                    u(h)[12] == kHeadPiece && getU32(u(h) + 16) == 0 &&
                    checksum(getU32(u(h) + 4), h, kPieceHead) == getU32(u(h) + kPieceHead);
  if (from && from->head && head && getU32(u(h) + 4) == from->salt) {
    // The same chain as read before: only what follows it is read.
    out.entries.clear();
    out.changes.clear();
    out.head = true;
    out.salt = from->salt;
    out.nextSeq = from->nextSeq;
    out.end = from->end;
    out.bytes = from->bytes;
    out.older = false;
    out.damage.clear();
    out.tail = from->tail;
    out.named = from->named;
  } else {
    out = JournalChain{};
    if (headGot >= 8 &&
        (std::memcmp(h, kMagicV1, 4) == 0 || std::memcmp(h, kMagicV2, 4) == 0 || std::memcmp(h, kMagicV3, 4) == 0)) {
      readOlder(j, size, h, out);
      return Result::ok();
    }
    if (!head) return Result::ok();  // no chain: nothing whole was ever written here
    out.head = true;
    out.salt = getU32(u(h) + 4);
    out.nextSeq = 1;
    out.end = kSector;
  }
  // The pieces after it, as long as each is whole, numbered next and of the head's salt.
  JournalChange open;
  bool inChange = false;
  while (out.end + kPieceHead + 4 <= size) {
    char h[kPieceHead];
    size_t got = 0;
    if (!(r = j.readSome(out.end, h, kPieceHead, got))) return r;
    if (got != kPieceHead || std::memcmp(h, kMagic, 4) != 0 || getU32(u(h) + 4) != out.salt ||
        getU32(u(h) + 8) != out.nextSeq)
      break;
    const uint8_t kind = u(h)[12];
    const uint64_t n = getU32(u(h) + 16);
    if (kind < kPartPiece || kind > kAppliedPiece || out.end + kPieceHead + n + 4 > size) break;
    uint32_t check = 0;
    unsigned char stored[4];
    if (!checkOf(j, out.end, kPieceHead + n, out.salt, check) ||
        !j.readSome(out.end + kPieceHead + n, stored, 4, got) || got != 4 || check != getU32(stored))
      break;
    if (out.bytes + n > kMaxChainBytes) {
      out.damage = "dnevnik je veći nego što izmena može biti";
      break;
    }
    if (kind == kAppliedPiece) {
      // After the commit of the change before it (which may have been read before `from`).
      if (!inChange && out.tail == JournalChain::Tail::Unapplied) {
        out.tail = JournalChain::Tail::Clean;
        if (!out.changes.empty()) out.changes.back().applied = true;
      }
    } else {
      if (!inChange) {
        open = JournalChange{};
        open.first = out.entries.size();
        inChange = true;
        out.tail = JournalChain::Tail::Open;
      }
      if (!parseEntries(j, out.end + kPieceHead, n, out.entries)) {
        out.damage = "deo dnevnika ne može da se pročita";
        break;
      }
      if (kind == kCommitPiece) {
        open.end = out.entries.size();
        open.committed = true;
        out.changes.push_back(open);
        inChange = false;
        out.tail = JournalChain::Tail::Unapplied;
      }
    }
    out.bytes += n;
    out.end += (kPieceHead + n + 4 + kSector - 1) / kSector * kSector;
    ++out.nextSeq;
  }
  if (inChange) {
    open.end = out.entries.size();
    out.changes.push_back(open);
  }
  for (JournalChange& c : out.changes)
    for (size_t i = c.first; i < c.end; ++i) c.renames = c.renames || out.entries[i].type == JournalEntry::Rename;
  for (const JournalEntry& e : out.entries)
    if (e.type != JournalEntry::Rename) out.named.insert(e.name);
  return Result::ok();
}

Result entryData(const OsFile& j, const JournalEntry& e, std::string& out) {
  if (!e.data.empty() || e.len == 0) {
    out = e.data;
    return Result::ok();
  }
  out.resize(e.len);
  size_t got = 0;
  Result r = j.readSome(e.at, out.data(), e.len, got);
  if (r && got != e.len) r = damaged(j.path(), "dnevnik je kraći nego što kaže");
  return r;
}

std::optional<Ownership> tableOwnership(const fs::path& journal) {
  // It holds bytes of the table: it may be read and written by whoever may read and write the
  // table, and no one else (a table for its owner alone keeps its journal for its owner alone).
  // A journal of a table being made serves the table's folder.
  const fs::path table = tableOf(journal);
  std::optional<Ownership> as = ownershipToServe(table);
  return as ? as : ownershipToServe(table.parent_path());
}

void giveTableMode(const OsFile& f, const fs::path& journal) {
  if (const std::optional<Ownership> as = tableOwnership(journal)) {
    std::string why;
    (void)giveOwnership(f.fd(), *as, journal, &why, nullptr);
  }
}

Result openJournalFile(OsFile& f, const fs::path& p, bool create, bool* created) {
  if (created) *created = false;
  Result r = Result::ok();
  if (create) {
    bool made = false;
    r = f.openOrCreate(p, made, false, tableOwnership(p));
    if (created) *created = made;
  } else {
    r = f.open(p, true, false);
  }
  if (r.status == Status::Damaged || r.status == Status::IoError) {
    // A link, a folder or a device under the journal's name: never followed, never written.
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return {Status::IoError, "Dnevnik izmena " + fileName(p) +
                                   " nije obična datoteka: tabela ne može da se menja dok se on ne ukloni"};
    return r;
  }
  if (!r) return r;
  struct stat st {};
  if (::fstat(f.fd(), &st) != 0) return ioError(p, errno, "čitanju");
  if (st.st_nlink > 1) {
    f.close();
    return {Status::IoError, "Dnevnik izmena " + fileName(p) +
                                 " nije obična datoteka (ima i drugo ime): tabela ne može da se menja dok se on ne ukloni"};
  }
  return r;
}

}  // namespace vivuz::db::detail
