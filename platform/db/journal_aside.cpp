// A journal's chain kept aside when another program changed the files it names, what the user
// is told then, and the renames of a set completed (see journal.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>

#include "platform/db/journal_settle.h"

namespace vivuz::db::detail {

namespace {
// Shared by the whole process and atomic, so one thread may set it while another is composing a
// notice. In this file it only decides whether tellForeign advises rebuilding the indexes, and it
// keeps its value until it is set again.
std::atomic<bool> gIndexesRebuiltNext{false};
}  // namespace

void setIndexesRebuiltNextFlag(bool on) { gIndexesRebuiltNext = on; }

namespace settle {

bool indexesRebuiltNext() { return gIndexesRebuiltNext; }

// A name the journal may act on: a file of its own folder.
bool plainName(const std::string& n) {
  // Names are joined to the journal's folder with `/`, so a slash or ".." would lead out of that
  // folder. A zero byte would cut the name short when it reaches a system call, and so name
  // another file than the one checked.
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

// The data of a rename is a u32 length, the target's name, and then, if present, a u64 size and
// the first bytes of the file to be replaced. For "A.DBF" the length is 5 and at least 9 bytes are
// needed. Data too short gives an empty name, which plainName refuses.
std::string renameTarget(const JournalEntry& e) {
  if (e.data.size() < 4) return {};
  const uint32_t n = getU32(u(e.data.data()));
  return e.data.size() < 4 + static_cast<size_t>(n) ? std::string() : e.data.substr(4, n);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Only a refusal of permission or a read-only file system counts. Another failure, such as a
// missing file, gives false, so it is not taken for a read-only place.
bool mayNotWrite(const fs::path& p) {
  if (::access(p.c_str(), W_OK) == 0) return false;
  return errno == EACCES || errno == EROFS || errno == EPERM;
}

bool sameName(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  // The casts matter too: toupper is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Returns an empty string when the chain may be applied, otherwise the reason for the refusal. It
// only reads, and stops at the first entry that does not fit.
std::string validate(const JournalChain& chain, const fs::path& journal) {
  // No change of ours gives the table a size below its header.
  const fs::path table = tableOf(journal);
  const std::string tableName = table.filename().string();
  uint64_t header = 0;
  OsFile t;
  unsigned char head[32];
  size_t got = 0;
  // When the table cannot be opened or is shorter than 32 bytes, `header` stays 0 and the test
  // below refuses nothing. Otherwise the limit is the header length stored at byte 8, but at least
  // 33.
  if (t.open(table, false) && t.readSome(0, head, sizeof head, got) && got == sizeof head)
    header = std::max<uint64_t>(getU16(head + 8), sizeof head + 1);
  for (const JournalEntry& e : chain.entries)
    if ((e.type == JournalEntry::Size || e.type == JournalEntry::CutTo) && e.off < header && sameName(e.name, tableName))
      return "dnevnik seče tabelu ispod njenog zaglavlja";
  for (const JournalChange& c : chain.changes) {
    // Kept anew for each change, so each must give a file's size before any other entry touches
    // that file. `found` is the first size given; `bound` is the furthest the file may reach
    // during the change.
    std::map<std::string, std::pair<uint64_t, uint64_t>> sizes;  // found, bound
    for (size_t i = c.first; i < c.end; ++i) {
      const JournalEntry& e = chain.entries[i];
      if (!plainName(e.name)) return "dnevnik navodi datoteku van foldera: " + e.name;
      if (e.type == JournalEntry::Rename) {
        if (!plainName(renameTarget(e))) return "dnevnik navodi datoteku van foldera: " + renameTarget(e);
        continue;
      }
      auto it = sizes.find(e.name);
      if (e.type == JournalEntry::Size) {
        // A repeated size entry can only raise `bound`; `found` stays as first given.
        if (it == sizes.end()) sizes[e.name] = {e.off, e.off};
        else it->second.second = std::max(it->second.second, e.off);
        continue;
      }
      if (it == sizes.end()) return "dnevnik menja datoteku " + e.name + " a ne navodi njenu veličinu";
      auto& [found, bound] = it->second;
      // An index header entry is measured as a whole page, whatever the length of its data.
      const uint64_t n = e.type == JournalEntry::IndexHeader ? kNtxPage : e.len;
      switch (e.type) {
        case JournalEntry::Bytes:
        case JournalEntry::IndexHeader:
          // Old bytes must lie within the size first found. With `found` 1000, offset 900 and
          // length 200 are refused, since only 100 bytes are left. Testing the offset first keeps
          // the subtraction from wrapping below zero.
          if (e.off > found || n > found - e.off) return "dnevnik navodi mesto van datoteke " + e.name;
          break;
        case JournalEntry::Image:
          // Images may lie in the part the change added: after a size of 1000 and an extent of
          // 1500, an image at 1400 of length 100 fits.
          if (e.off > bound || n > bound - e.off) return "dnevnik navodi mesto van datoteke " + e.name;
          break;
        case JournalEntry::Sums: {
          const size_t first = sumsBegin(e.flags);
          const Cells cells = cellsOf(e);
          // Tested before the length is read from the data below. cellsOf leaves both lengths 0
          // when the data is too short to hold them, so such an entry is refused here as well.
          if (e.data.size() < first || ((e.flags & kRowCells) && (cells.headerLen < 33 || cells.recordLen == 0)))
            return "neispravan zapis dnevnika za " + e.name;
          const uint64_t len = getU64(u(e.data.data())), sums = (e.data.size() - first) / 8;
          // The sums must be whole 8-byte values, and exactly as many as the cells covering the
          // range.
          if (e.off > bound || len > bound - e.off || (e.data.size() - first) % 8 != 0 ||
              cells.count(e.off, len, sums) != sums)
            return "dnevnik navodi mesto van datoteke " + e.name;
          break;
        }
        case JournalEntry::Extent: bound = std::max(bound, e.off); break;
        case JournalEntry::CutTo:
          if (e.off > bound) return "dnevnik navodi mesto van datoteke " + e.name;
          break;
        default: return "nepoznat zapis dnevnika";
      }
    }
  }
  return {};
}

// Copies the first `bytes` bytes of the journal to a new file beside the table. `kept` is set once
// that file exists, before the copying, so only the Result tells whether the copying succeeded.
Result keepAside(const OsFile& j, const fs::path& journal, uint64_t bytes, std::string& kept) {
  const fs::path table = tableOf(journal);
  OsFile aside;
  Result r = Result::ok();
  for (int n = 1; n < 1000; ++n) {
    fs::path p = table;
    p += ".jrn.ne-odgovara" + (n > 1 ? "-" + std::to_string(n) : std::string());
    std::error_code ec;
    // symlink_status does not follow links, so a link that leads nowhere also counts as a taken
    // name and the next number is tried.
    if (fs::exists(fs::symlink_status(p, ec))) continue;
    r = aside.createNew(p);
    if (r) {
      // Done before the first byte is copied, because the journal holds bytes of the table.
      giveTableMode(aside, journal);
      kept = p.filename().string();
      break;
    }
  }
  if (!r) return r;
  std::string buf;
  for (uint64_t done = 0; done < bytes;) {
    buf.resize(static_cast<size_t>(std::min<uint64_t>(1 << 20, bytes - done)));
    size_t got = 0;
    if (!(r = j.readSome(done, buf.data(), buf.size(), got))) return r;
    // A journal shorter than `bytes` ends the copy without an error.
    if (got == 0) break;
    if (!(r = aside.writeAt(done, buf.data(), got))) return r;
    done += got;
  }
  if (r) r = aside.sync();
  if (r) r = syncFolder(journal.parent_path());
  return r;
}

// The rows told about: "5 (karton 1001)", at most twenty of them.
std::string rowList(Settling& s, FilePlan& f) {
  std::string out;
  int k = 0;
  const int field = s.layoutKnown ? s.layout.find("KARTON") : -1;
  for (long row : f.foreignRows) {
    if (row == 0) continue;
    if (++k > 20) {
      out += " i još " + std::to_string(f.foreignRows.size() - 20);
      break;
    }
    std::string part = std::to_string(row);
    if (field >= 0) {
      const FieldDef& d = s.layout.fields[static_cast<size_t>(field)];
      std::string card(static_cast<size_t>(d.len), ' ');
      size_t got = 0;
      // Rows count from 1. With a header of 322, records of 100 and the field at offset 1, row 5
      // is read at 322 + 400 + 1 = 723.
      const uint64_t at = s.headerLen + static_cast<uint64_t>(row - 1) * s.recordLen +
                          static_cast<uint64_t>(s.layout.offsets[static_cast<size_t>(field)]);
      // If the field cannot be read whole or is blank, the row is told by its number alone.
      if (f.file.readSome(at, card.data(), card.size(), got) && got == card.size()) {
        const size_t b = card.find_first_not_of(' '), e = card.find_last_not_of(' ');
        if (b != std::string::npos) part += " (karton " + card.substr(b, e - b + 1) + ")";
      }
    }
    out += (out.empty() ? "" : ", ") + part;
  }
  return out;
}

// Rows told as runs: "219–599, 601–1518", at most twenty runs.
std::string rowRuns(const std::set<long>& rows) {
  std::string out;
  int k = 0;
  for (auto it = rows.begin(); it != rows.end();) {
    // The inner loop moves `it` to the start of the next run, so the outer one has no step. Rows
    // 3, 4, 5, 9 give "3–5, 9". This relies on the set being sorted and without duplicates.
    long first = *it, last = first;
    while (++it != rows.end() && *it == last + 1) last = *it;
    if (++k > 20) {
      out += " i još";
      break;
    }
    out += (out.empty() ? "" : ", ") + std::to_string(first) + (last > first ? "–" + std::to_string(last) : "");
  }
  return out;
}

void tellForeign(Settling& s, const fs::path& journal, const std::string& kept) {
  const fs::path table = tableOf(journal);
  std::vector<std::string> names;
  size_t redone = 0, undone = 0;
  bool indexes = false;
  FilePlan* tf = nullptr;
  for (FilePlan& f : s.files) {
    if (f.foreign) names.push_back(f.name);
    indexes = indexes || f.index;
    if (f.table) {
      tf = &f;
      redone = f.rowsRedone.size();
      undone = f.rowsUndone.size();
    }
  }
  std::string text = "Tabela " + fileName(table) + ": prekinuta izmena ne odgovara datotekama " + joined(names) +
                     " (u međuvremenu ih je menjao drugi program).";
  if (undone) text += " Vraćeno je zapisa: " + std::to_string(undone) + ".";
  if (redone) text += " Upisano je zapisa sačuvane izmene: " + std::to_string(redone) + ".";
  if (s.headerForeign) text += " Zaglavlje tabele je drugi program promenio, pa sačuvana izmena nije upisana u tabelu.";
  if (tf && !tf->foreignRows.empty()) {
    // The list can be empty although the set is not, since rowList leaves out row 0.
    const std::string rows = rowList(s, *tf);
    if (!rows.empty()) text += " Zapisi koje je drugi program promenio ostali su kako ih je on ostavio: " + rows + ".";
  }
  if (tf && !tf->keptRows.empty())
    text += " Zapisi koje je dodala prekinuta izmena ostali su u tabeli, jer ih je drugi program u međuvremenu koristio: " +
            rowRuns(tf->keptRows) + ".";
  if (indexes && !gIndexesRebuiltNext) text += " Ponovo izgradite indekse.";
  text += kept.empty() ? std::string(" Izmena nije mogla da se sačuva.") : " Izmena je sačuvana u " + kept + ".";
  notice(Status::Damaged, table, text);
}

// Works in two passes: the first compares every pending target and changes nothing, the second
// renames. One target that differs therefore holds back all the renames still to be done.
Result completeRenames(OsFile& j, const fs::path& journal, JournalChain& chain, bool check, bool* readOnly) {
  const fs::path folder = journal.parent_path();
  std::vector<std::string> differ;
  for (const JournalEntry& e : chain.entries) {
    if (e.type != JournalEntry::Rename) continue;
    const std::string to = renameTarget(e);
    std::error_code ec;
    // A missing source means this rename was done before an interruption, which is what lets the
    // whole set be run again.
    if (!fs::exists(folder / e.name, ec)) continue;  // renamed already
    // Entries without a recorded size, such as those readOlder builds, expect nothing of the
    // target and are not compared.
    if (!check || e.data.size() < 4 + to.size() + 8) continue;
    // The file it replaces is still the one the journal found.
    const uint64_t size = getU64(u(e.data.data() + 4 + to.size()));
    const std::string head = e.data.substr(4 + to.size() + 8);
    OsFile now;
    Result r = now.open(folder / to, false);
    bool same = false;
    if (r) {
      uint64_t sz = 0;
      std::string h(head.size(), '\0');
      size_t got = 0;
      same = now.size(sz) && sz == size && now.readSome(0, h.data(), h.size(), got) && got == h.size() && h == head;
    } else {
      // A size of all ones records that there was no target, so the target must still be missing.
      same = r.status == Status::Missing && size == ~0ull;
    }
    if (!same) differ.push_back(to);
  }
  // The result is ok here although nothing was renamed; the caller must look at `readOnly`.
  if (readOnly && mayNotWrite(folder)) {
    *readOnly = true;
    return Result::ok();
  }
  if (!differ.empty()) {
    std::string kept;
    Result r = keepAside(j, journal, chain.end, kept);
    notice(Status::Damaged, tableOf(journal),
           "Tabela " + fileName(tableOf(journal)) + ": prekinuta izmena ne odgovara datotekama " + joined(differ) +
               " (u međuvremenu ih je menjao drugi program): izmena nije primenjena." +
               (r ? " Izmena je sačuvana u " + kept + "." : std::string()));
    return checkpoint(j, journal, chain);
  }
  for (const JournalEntry& e : chain.entries) {
    if (e.type != JournalEntry::Rename) continue;
    std::error_code ec;
    if (!fs::exists(folder / e.name, ec)) continue;
    Result r = renameFile(folder / e.name, folder / renameTarget(e));
    // Leaves before the checkpoint, so the entries remain for another attempt.
    if (!r) return r;
  }
  // The folder is synced before the checkpoint: until the renames are on disk, the journal is what
  // can complete them.
  Result r = syncFolder(folder);
  if (r) r = checkpoint(j, journal, chain);
  return r;
}

}  // namespace settle

fs::path tableOf(const fs::path& journal) {
  std::string n = journal.filename().string();
  // ".KARTON.DBF.jrn" has 15 characters, and the 10 from position 1 give "KARTON.DBF". A name of
  // another form is returned unchanged.
  if (n.size() > 5 && n[0] == '.' && n.compare(n.size() - 4, 4, ".jrn") == 0) n = n.substr(1, n.size() - 5);
  return journal.parent_path() / n;
}

}  // namespace vivuz::db::detail
