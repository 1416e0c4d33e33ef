#pragma once
// Internal: what putting a journal's chain right shares between its parts: the plan of each
// file the chain names and what is found in it (journal_settle.cpp), and the chain kept
// aside and told about when another program changed the files (journal_aside.cpp). See
// journal.h.
#include <set>
#include <string>
#include <vector>

#include "platform/db/dbf.h"
#include "platform/db/journal.h"

namespace vivuz::db::detail::settle {

inline const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }
inline uint64_t getU64(const unsigned char* p) { return getU32(p) | (static_cast<uint64_t>(getU32(p + 4)) << 32); }
// The sum a Sums entry keeps of its k-th cell.
inline uint64_t cellSum(const JournalEntry& e, uint64_t k) { return getU64(u(e.data.data() + sumsBegin(e.flags) + k * 8)); }

bool plainName(const std::string& n);
std::string renameTarget(const JournalEntry& e);
std::string joined(const std::vector<std::string>& names);
// True when `p` (a file, or the folder of one to be made) may not be written here.
bool mayNotWrite(const fs::path& p);
bool indexesRebuiltNext();


// What the chain did to one file, and what is found in it.
struct FilePlan {
  std::string name;
  bool table = false, index = false;
  uint64_t firstSize = 0;     // its size before the chain first met it
  uint64_t firstFloor = 0;    // and the end of what was committed in it then
  uint64_t bound = 0;         // the largest size the chain gives it
  std::vector<size_t> ents;   // its data entries, by offset
  uint64_t longest = 0;
  bool undo = false;          // the change undone met it: cut back to `undoSize`
  uint64_t undoSize = 0;
  uint64_t redoSize = 0;      // its size after the committed changes
  OsFile file;
  bool there = false;
  uint64_t sizeNow = 0;
  // Found: bytes neither the chain's nor past what it found; and (for the table) where.
  bool foreign = false;
  std::set<long> foreignRows;  // 0: the header
  // Rows past the chain's count that hold what the change undone wrote; those that stay,
  // since another program counts them or changed rows among them.
  std::set<long> heldRows, keptRows;
  std::set<long> rowsRedone, rowsUndone;
  bool differs = false;        // the chain leaves other bytes than it holds
  bool wrote = false;
  uint64_t cutTo = ~0ull;      // the size it is cut to once what was written is synced
};

// Everything a settling needs.
struct Settling {
  const OsFile& j;
  const JournalChain& chain;
  std::vector<int> changeOf;  // of each entry
  int tail = -1;              // the change undone (-1: none)
  std::vector<FilePlan> files;
  uint32_t headerLen = 0, recordLen = 0;  // of the table
  uint64_t rTarget = 0;                   // the end of the rows the count after the chain gives
  uint64_t countNow = 0;                  // the table's count as found
  uint64_t chainCount = 0;                // the count the chain leaves (from the one it found)
  bool countGrown = false;                // another program counted rows after the chain's
  bool keepCount = false;                 // the count found stays (and the rows past the chain's)
  bool tableForeign = false, headerForeign = false;  // what another program changed in the table
  bool lockIndexes = true;                // the change put right is not this process's own
  DbfLayout layout;
  bool layoutKnown = false;
  explicit Settling(const OsFile& jf, const JournalChain& c) : j(jf), chain(c) {}
  // Where the rows end that a count of `n` gives.
  uint64_t rowsEnd(uint64_t n) const { return headerLen + n * recordLen; }
  bool committedChange(int c) const { return c >= 0 && c != tail && chain.changes[static_cast<size_t>(c)].committed; }
  uint64_t endOf(const JournalEntry& e) const {
    if (e.type == JournalEntry::Sums) return e.off + (e.data.size() >= 8 ? getU64(u(e.data.data())) : 0);
    return e.off + e.len;
  }
};

// What the chain could have left at each byte of [a, a + cur.size()) of `f`, against what it
// holds (journal_judge.cpp): `cur` the bytes now (`absent` past its end), `data` the entries
// that reach there (dataIn); `ok` set where they are the chain's (or not the chain's business),
// `covered` where the chain wrote or saved anything, `held` where they are what the change
// undone wrote there.
void judge(Settling& s, FilePlan& f, uint64_t a, const std::string& cur, const std::vector<char>& absent,
           std::vector<char>& ok, std::vector<char>& covered, std::vector<char>& held,
           const std::vector<std::pair<size_t, std::string>>& data);
// The bytes the chain leaves at [a, a + t.size()) of `f` (`t` holds the bytes now): the
// committed changes done, the change undone put back. `present` tells which of them exist (a
// cut makes them absent); `fromUndo` which are originals the undo puts back.
void target(Settling& s, FilePlan& f, uint64_t a, std::string& t, std::vector<char>& present,
            std::vector<char>& fromUndo, const std::vector<std::pair<size_t, std::string>>& data);
// The row of the table at byte `at` (0: its header).
long rowOf(const Settling& s, uint64_t at);
// The entries of `f` that reach into [a, b), with their data.
Result dataIn(Settling& s, FilePlan& f, uint64_t a, uint64_t b, std::vector<std::pair<size_t, std::string>>& out);
// The bytes of `f` at [a, b) now, `absent` past its end.
Result readWindow(FilePlan& f, uint64_t a, uint64_t b, std::string& cur, std::vector<char>& absent);

// File names without regard to letter case.
bool sameName(const std::string& a, const std::string& b);
// Checks that every entry of the chain of `journal` names a file of the folder, lies within
// the sizes the change recorded and leaves the table its header; "" when it does, else why not.
std::string validate(const JournalChain& chain, const fs::path& journal);
// Keeps the chain aside under a name the user sees: "<TABLE>.jrn.ne-odgovara" (numbered when
// there is one already); `kept` gets its name.
Result keepAside(const OsFile& j, const fs::path& journal, uint64_t bytes, std::string& kept);
// The notice (db.h) after a chain was kept aside because another program changed the files.
void tellForeign(Settling& s, const fs::path& journal, const std::string& kept);
// Completes the renames of a set named in the chain (a set whose targets another program
// changed since is kept aside and told about).
Result completeRenames(OsFile& j, const fs::path& journal, JournalChain& chain, bool check, bool* readOnly);

}  // namespace vivuz::db::detail::settle
