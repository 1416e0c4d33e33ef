// The engine's messages for the user, each naming its file.
#include "platform/db/messages.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/files.h"

namespace vivuz::db {

namespace {

std::mutex gSinkMutex;
NoticeSink& sink() {
  static NoticeSink s;
  return s;
}

// The calls of the interface this thread is in, and the notices met in them.
thread_local int tCalls = 0;
thread_local std::vector<Notice> tHeld;

NoticeSink currentSink() {
  std::lock_guard<std::mutex> hold(gSinkMutex);
  return sink();
}

void handOver() {
  std::vector<Notice> out;
  out.swap(tHeld);
  NoticeSink to = currentSink();
  for (const Notice& n : out)
    if (to) to(n);
}

}  // namespace

void setNoticeSink(NoticeSink s) {
  std::lock_guard<std::mutex> hold(gSinkMutex);
  sink() = std::move(s);
}

ScopedNoticeSink::ScopedNoticeSink(NoticeSink s) : before_(currentSink()) { setNoticeSink(std::move(s)); }

ScopedNoticeSink::~ScopedNoticeSink() { setNoticeSink(std::move(before_)); }

}  // namespace vivuz::db

namespace vivuz::db::detail {

std::string fileName(const fs::path& p) {
  // A new file is written under a temporary name beside its target (see NewFile): the user
  // is told the name of the target.
  const std::string n = p.filename().string();
  const size_t mark = n.rfind(".new");
  if (n.size() > 1 && n[0] == '.' && mark != std::string::npos && mark > 1 &&
      isTempClaim(std::string_view(n).substr(mark + 4)))
    return (p.parent_path() / n.substr(1, mark - 1)).string();
  return p.string();
}

Result missing(const fs::path& p) {
  return {Status::Missing, "Datoteka " + fileName(p) + " ne postoji"};
}

Result damaged(const fs::path& p, const std::string& detail) {
  return {Status::Damaged, "Datoteka " + fileName(p) + " je oštećena: " + detail};
}

Result inUse(const fs::path& p) {
  return {Status::InUse, "Datoteka " + fileName(p) + " je u upotrebi na drugoj radnoj stanici"};
}

Result ioError(const fs::path& p, int err, const char* what) {
  bool writing = std::strcmp(what, "čitanju") != 0 && std::strcmp(what, "otvaranju") != 0;
  return {Status::IoError, std::string("Greška pri ") + what + " datoteke " + fileName(p) + ": " +
                               systemReason(err, writing)};
}

Result invalid(std::string message) { return {Status::Invalid, std::move(message)}; }

Result staleIndex(const fs::path& ntx, const std::string& detail) {
  return {Status::Damaged,
          "Indeks " + fileName(ntx) + " ne odgovara tabeli (" + detail + "): indeks treba ponovo izgraditi"};
}

void notice(Status status, const fs::path& table, const std::string& message) {
  tHeld.push_back(Notice{status, message, "Greška: " + table.filename().string()});
  if (tCalls == 0) handOver();
}

EngineCall::EngineCall() { ++tCalls; }

EngineCall::~EngineCall() {
  if (--tCalls == 0 && !tHeld.empty()) handOver();
}

}  // namespace vivuz::db::detail
