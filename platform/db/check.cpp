// Whole-file checks of tables and indexes, over a file or over bytes in memory.
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/db/db.h"
#include "platform/db/dbf.h"
#include "platform/db/ntx.h"

namespace vivuz::db {

using namespace detail;

namespace {

using Reader = std::function<Result(uint64_t off, void* buf, size_t n, size_t& got)>;

// `sizeOf` is asked after the header is read: a station appending meanwhile writes its row
// before it counts it.
Result checkTableWith(const Reader& read, const std::function<Result(uint64_t&)>& sizeOf,
                      const fs::path& name, uint64_t memoBlocks /* 0: not known */) {
  unsigned char head[32];
  size_t got = 0;
  Result r = read(0, head, 32, got);
  if (!r) return r;
  std::string bytes(std::max<size_t>(32, getU16(head + 8)), '\0');
  r = read(0, bytes.data(), bytes.size(), got);
  if (!r) return r;
  // Cut to what was really read, so the parser sees a short file as short and not as one filled up
  // with zeros.
  bytes.resize(got);
  uint64_t size = 0;
  r = sizeOf(size);
  if (!r) return r;
  DbfLayout L;
  r = parseDbfHeader(bytes, size, name, L);
  if (!r) return r;
  // The number of rows comes from the file's length, not from the count in the header. The
  // division drops a rest shorter than a record: 1003 bytes of records of 50 give 20 rows, and the
  // last 3 bytes are not looked at.
  const long n = static_cast<long>((size - L.headerLen) / L.recordLen);
  // Reads about 1 MiB at a time: records of 200 bytes go 5242 to a piece. At least one row keeps
  // the loop moving.
  const long chunk = std::max<long>(1, (1 << 20) / L.recordLen);
  std::vector<char> buf(static_cast<size_t>(chunk) * L.recordLen);
  for (long first = 1; first <= n; first += chunk) {
    // The last piece may be shorter: with 12000 rows in pieces of 5242, the third starts at 10485
    // and has 1516.
    long m = std::min(chunk, n - first + 1);
    size_t want = static_cast<size_t>(m) * L.recordLen;
    r = read(L.headerLen + static_cast<uint64_t>(first - 1) * L.recordLen, buf.data(), want, got);
    if (!r) return r;
    // The size promised these bytes, so fewer of them mean that the file got shorter since it was
    // asked.
    if (got < want) return damaged(name, "datoteka je skraćena");
    for (long k = 0; k < m; ++k) {
      const char* rec = buf.data() + static_cast<size_t>(k) * L.recordLen;
      long recno = first + k;
      // A blank marks a live row and '*' a deleted one; the fields of deleted rows are checked as
      // well.
      if (rec[0] != ' ' && rec[0] != '*')
        return damaged(name, "zapis " + std::to_string(recno) + " nema ispravnu oznaku brisanja");
      for (size_t f = 0; f < L.fields.size(); ++f) {
        const FieldDef& d = L.fields[f];
        std::string_view raw(rec + L.offsets[f], static_cast<size_t>(d.len));
        bool ok = true;
        double v = 0;
        Date dt;
        bool b = false;
        uint32_t block = 0;
        switch (d.type) {
          case 'N': ok = parseNumber(raw, v); break;
          case 'D': ok = parseStoredDate(raw, dt); break;
          case 'L': ok = parseLogical(raw[0], b); break;
          case 'M':
            // A block number must lie inside the memo file; when the number of blocks is not
            // known, only its form is checked.
            ok = parseMemoBlock(raw, block) && (memoBlocks == 0 || block < memoBlocks);
            break;
          default: break;
        }
        if (!ok)
          return damaged(name, "zapis " + std::to_string(recno) + ", polje " + d.name +
                                   ": neispravna vrednost");
      }
    }
  }
  return Result::ok();
}

Result checkIndexWith(const Reader& read, uint64_t size, const fs::path& name,
                      const fs::path& table, bool everyRow = false) {
  unsigned char b[kNtxPage];
  size_t got = 0;
  Result r = read(0, b, kNtxPage, got);
  if (!r) return r;
  if (got < kNtxPage) return damaged(name, "indeks je prekratak");
  NtxHeader h;
  r = parseNtxHeader(b, size, name, h);
  if (!r) return r;
  // Stays -1 when no table is given, which turns off the checks against its rows.
  long rows = -1;
  DbfLayout L;
  KeyExpr k;
  if (!table.empty()) {
    r = Table::peek(table, L);
    if (!r) return r;
    r = parseKeyExpr(h.expr, L, table, k);
    if (!r) return damaged(name, "ne odgovara tabeli: " + r.message);
    // An expression can fit the table and still give keys of another length, so the sizes are
    // compared too.
    if (k.size != h.keySize) return damaged(name, "dužina ključa ne odgovara tabeli");
    OsFile f;
    uint64_t tsize = 0;
    // `r` keeps the first failure of the two calls, and it is looked at only after `rows` is set.
    if ((r = f.open(table, false)) && (r = f.size(tsize)))
      rows = static_cast<long>((tsize - L.headerLen) / L.recordLen);
    if (!r) return r;
  }
  // `off` is a byte offset in the file, not a page number. A page cut off by the end of the file
  // is damage, so no caller works on a half-filled buffer.
  auto page = [&](uint32_t off, unsigned char* out) -> Result {
    size_t n = 0;
    Result q = read(off, out, kNtxPage, n);
    if (!q) return q;
    if (n < kNtxPage) return damaged(name, "stranica " + std::to_string(off) + " je van datoteke");
    return q;
  };
  // With every row: the key each record has in the index, and how many times it is there.
  const size_t ks = h.keySize;
  std::vector<char> keyOf;
  std::vector<uint8_t> times;
  // Holds one key for each row in memory: a million rows with keys of 10 bytes take 10 MB. An
  // empty table leaves `times` empty, and the comparison of rows is then skipped.
  if (everyRow && rows >= 0) {
    keyOf.resize(static_cast<size_t>(rows) * ks);
    times.resize(static_cast<size_t>(rows));
  }
  std::unordered_set<uint32_t> tree;
  r = walkNtx(page, h, size, name, [&](const char* key, uint32_t rec) -> Result {
    if (rows >= 0 && rec > static_cast<uint32_t>(rows))
      return damaged(name, "pokazuje na zapis " + std::to_string(rec) + " posle kraja tabele");
    // Record number 0 has no slot, and `rec - 1` would wrap around.
    if (!times.empty() && rec > 0) {
      // The walk ends at the second sighting, so the 8-bit count cannot overflow.
      if (times[rec - 1]++ > 0)
        return staleIndex(name, "zapis " + std::to_string(rec) + " je u indeksu više puta");
      // Keys lie by record number, not in index order: with keys of 10 bytes, record 3 takes bytes
      // 20 to 29.
      std::memcpy(keyOf.data() + static_cast<size_t>(rec - 1) * ks, key, ks);
    }
    return Result::ok();
  }, &tree);
  if (!r) return r;
  // The free-page list: pages of no tree, without a loop.
  std::unordered_set<uint32_t> freePages;
  for (uint32_t off = h.freeList; off != 0;) {
    // Checked before the page is read. The sum is made in 64 bits, since near 4 GiB it would wrap
    // in 32 and pass.
    if (off % kNtxPage != 0 || static_cast<uint64_t>(off) + kNtxPage > size)
      return damaged(name, "lista slobodnih stranica pokazuje van datoteke");
    if (tree.count(off))
      return damaged(name, "stranica " + std::to_string(off) + " je u stablu i na listi slobodnih stranica");
    // A page met twice means a ring, which would keep this loop going for ever.
    if (!freePages.insert(off).second) return damaged(name, "lista slobodnih stranica je kružna");
    if (!(r = page(off, b))) return r;
    // The link to the next free page stands where the page's first entry would: the 16-bit number
    // at byte 2 says where, and 0 there ends the list.
    uint32_t o = getU16(b + 2);
    // All 4 bytes of the link must lie inside the page before getU32 reads them.
    if (o + 4 > kNtxPage) return damaged(name, "neispravna slobodna stranica " + std::to_string(off));
    off = getU32(b + o);
  }
  if (times.empty() || rows <= 0) return Result::ok();
  // Every row under the key its values give.
  OsFile f;
  if (!(r = f.open(table, false))) return r;
  const long chunk = std::max<long>(1, (1 << 20) / L.recordLen);
  std::vector<char> buf(static_cast<size_t>(chunk) * L.recordLen);
  std::string want(ks, ' ');
  for (long first = 1; first <= rows; first += chunk) {
    long m = std::min(chunk, rows - first + 1);
    if (!(r = f.readAt(L.headerLen + static_cast<uint64_t>(first - 1) * L.recordLen, buf.data(),
                       static_cast<size_t>(m) * L.recordLen)))
      return r;
    for (long i = 0; i < m; ++i) {
      const long rec = first + i;
      // Repeated records were refused during the walk, so a count of 0 is the only wrong one left.
      if (times[static_cast<size_t>(rec - 1)] == 0)
        return staleIndex(name, "zapis " + std::to_string(rec) + " nije u indeksu");
      // The key is made anew from the row and compared byte for byte over its full length; a row
      // from which no key can be made counts as stale too.
      if (!k.make(buf.data() + static_cast<size_t>(i) * L.recordLen, L, want.data()) ||
          std::memcmp(want.data(), keyOf.data() + static_cast<size_t>(rec - 1) * ks, ks) != 0)
        return staleIndex(name, "zapis " + std::to_string(rec) + " nema ključ koji indeks za njega navodi");
    }
  }
  return Result::ok();
}

// Holds a reference, so the file must outlive the reader.
Reader fileReader(const OsFile& f) {
  return [&f](uint64_t off, void* buf, size_t n, size_t& got) { return f.readSome(off, buf, n, got); };
}

Reader bytesReader(std::string_view bytes) {
  return [bytes](uint64_t off, void* buf, size_t n, size_t& got) {
    got = 0;
    // Reading past the end succeeds with `got` 0, so the checks for short reads work the same for
    // bytes as for a file. Without this test `bytes.size() - off` would wrap.
    if (off < bytes.size()) {
      got = std::min<uint64_t>(n, bytes.size() - off);
      std::memcpy(buf, bytes.data() + off, got);
    }
    return Result::ok();
  };
}

}  // namespace

Result checkTable(const fs::path& table) {
  fs::path p = resolveTable(table, ".DBF");
  OsFile f;
  Result r = f.open(p, false);
  if (!r) return r;
  uint64_t memoBlocks = 0;
  DbfLayout L;
  r = Table::peek(p, L);
  if (!r) return r;
  if (L.hasMemo) {
    OsFile m;
    fs::path mp = memoPathFor(p);
    r = m.open(mp, false);
    if (!r) return r;
    uint64_t ms = 0;
    r = m.size(ms);
    if (!r) return r;
    // Rounded up, so a last block cut short still counts: two whole blocks and one byte give 3.
    memoBlocks = (ms + kMemoBlock - 1) / kMemoBlock;
    // A 0 passed on would mean "not known" and turn off the check of block numbers.
    if (memoBlocks == 0) return damaged(mp, "memo datoteka je prazna");
  }
  return checkTableWith(fileReader(f), [&f](uint64_t& n) { return f.size(n); }, p, memoBlocks);
}

Result checkTableBytes(std::string_view bytes) {
  return checkTableWith(
      bytesReader(bytes),
      [&bytes](uint64_t& n) {
        n = bytes.size();
        return Result::ok();
      },
      "(memorija)", 0);
}

namespace {
Result checkIndexFile(const fs::path& ntx, const fs::path& table, bool everyRow) {
  fs::path p = resolveTable(ntx, ".NTX");
  OsFile f;
  Result r = f.open(p, false);
  if (!r) return r;
  uint64_t size = 0;
  r = f.size(size);
  if (!r) return r;
  // An empty table path is passed on empty, not resolved: that is how checkIndexWith knows to
  // leave the table out, and `everyRow` then has no effect.
  return checkIndexWith(fileReader(f), size, p,
                        table.empty() ? fs::path() : resolveTable(table, ".DBF"), everyRow);
}
}  // namespace

Result checkIndex(const fs::path& ntx, const fs::path& table) {
  return checkIndexFile(ntx, table, false);
}

Result checkIndexRows(const fs::path& ntx, const fs::path& table) {
  return checkIndexFile(ntx, table, true);
}

Result checkIndexBytes(std::string_view bytes) {
  // With no table to compare with, this covers the header, the tree and the list of free pages.
  return checkIndexWith(bytesReader(bytes), bytes.size(), "(memorija)", {});
}

}  // namespace vivuz::db
