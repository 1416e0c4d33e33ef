#pragma once
// Internal: the dBASE III memo file (DBT): 512-byte blocks, block 0 the header with the next
// free block, each memo its text followed by 0x1A 0x1A.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/journal.h"
#include "platform/db/os_file.h"

namespace vivuz::db::detail {

constexpr uint32_t kMemoBlock = 512;

class Memo {
 public:
  static Result open(const fs::path& p, bool exclusive, bool readOnly, std::unique_ptr<Memo>& out);
  // The bytes of a new, empty memo file.
  static std::string emptyFile();
  // Adopts an already opened and locked descriptor.
  static std::unique_ptr<Memo> adopt(OsFile&& f, bool exclusive);

  const fs::path& path() const { return file_.path(); }
  OsFile& file() { return file_; }
  // The table's journal: a memo written in a change keeps what it overwrites there.
  void setJournal(Journal* j) { journal_ = j; }

  // The text of the memo starting at `block` (code page 1250), up to its first 0x1A.
  Result read(uint32_t block, std::string& out);
  // Stores `text`; reuses the space of the memo at `oldBlock` when the text fits there.
  // An empty text stores nothing (block 0).
  Result write(const std::string& text, uint32_t oldBlock, uint32_t& newBlock);

 private:
  // Saves the header and size once per change, and `n` bytes at `off` that are overwritten.
  Result saveOriginals(uint64_t off, size_t n);
  // A write of the file: through the journal's change when one is open.
  Result put(uint64_t off, const void* data, size_t n);

  OsFile file_;
  bool exclusive_ = false;
  Journal* journal_ = nullptr;
  uint64_t seenSerial_ = 0;
};

}  // namespace vivuz::db::detail
