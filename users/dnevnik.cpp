// One file of the built-in user variant, a whole set of files nothing calls: the program logs users
// in through the password program (users/login.h) instead. Kept, with its tests (tests/users/),
// as the program has it; ARCHITECTURE.md section 6 lists it.
#include "users/dnevnik.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/files.h"
#include "platform/base/numbers.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"
#include "startup/startup.h"
#include "ui/help.h"
#include "ui/viewer.h"
#include "users/korisnici.h"
#include "users/login.h"

namespace vivuz {

namespace {

namespace fs = std::filesystem;

// How long an append waits for another workstation's append to finish.
constexpr auto kLockWait = std::chrono::seconds(5);

// Takes the write lock of the whole file, waiting a little for another holder.
bool lockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const auto until = std::chrono::steady_clock::now() + kLockWait;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Appends `line` to the file under its lock; `header` goes before it when the file is empty.
// A write that fails half-way is taken back, so the file never holds half a line.
bool appendLocked(const fs::path& file, const std::string& header, const std::string& line) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (!lockWhole(fd)) {
      ::close(fd);
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return false;
    }
    if (st.st_nlink == 0) {
      // The log was erased while we waited: the line goes into the new one.
      ::close(fd);
      continue;
    }
    const std::string bytes = (st.st_size == 0 ? header : std::string()) + line;
    bool ok = writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    if (!ok && ::ftruncate(fd, st.st_size) == 0) ::fdatasync(fd);
    ::close(fd);  // releases the lock
    return ok;
  }
  return false;
}

}  // namespace

fs::path userLogFile() { return resolveNoCase(fs::path(GDE_EXE()) / "USER.LOG"); }

long TIMETOSEC(const std::string& time) {
  long parts[3] = {0, 0, 0};
  int i = 0;
  std::string t = allTrim(time);
  std::size_t pos = 0;
  while (i < 3 && pos <= t.size()) {
    std::size_t colon = t.find(':', pos);
    parts[i++] = static_cast<long>(val(t.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos)));
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

bool USERLOGFAJL(const std::string& mark) {
  const fs::path file = userLogFile();
  const std::string rule = "  " + std::string(57, '-');
  const std::string header =
      "\r\n" + rule + "\r\n  IZVEŠTAJ O RADU PROGRAMA\r\n  " + file.string() + "\r\n" + rule + "\r\n";
  const std::string line = "  " + today().str() + " - " + timeOfDay() + " - " + KORISNIKIME + " " +
                           AppName() + " " + (mark.empty() ? std::string(">") : mark) + "\r\n";
  std::string headerBytes, lineBytes;
  if (!tryToCp1250(header, headerBytes) || !tryToCp1250(line, lineBytes)) return false;
  return appendLocked(file, headerBytes, lineBytes);
}

int USER_ISPIS(int user) {
  UserFajl = USER_CREATE();
  if (user == 0) {
    services().errorBox("Administracija iskljucena", "STOP");
    return 0;
  }
  const int before = db::selected();
  db::WorkArea* a = openUserTable(true, [] { C_NET("PONOVI POKUŠAJ ISPISA"); });
  if (!a) return 0;
  a->goTo(user);
  if (!a->eof()) a->put("VREME2_", timeOfDay());
  const Date datum = a->getD("DATUML_");
  const std::string vreme1 = a->getC("VREME1_");
  const std::string vreme2 = a->getC("VREME2_");
  const std::string naziv = a->getC("NAZIV2_");
  db::Result r = a->commit();
  db::closeArea(a->number());
  db::select(before);
  if (!r) C_GRESKA(r.message, "USER.CFG");

  // From the login moment to now; every whole day between the two dates adds 24 hours.
  const long days = today() - datum;
  const double minutes = (days * 86400.0 + TIMETOSEC(vreme2) - TIMETOSEC(vreme1)) / 60.0;
  USERLOGFAJL(">");
  services().messageBox("Na datum " + datum.str() + "\nradili ste od: " + vreme1 + "\nradili ste do: " + vreme2 +
                            "\nUkupno minuta: " + allTrim(str(minutes, 20, 2)),
                        naziv);
  return 0;
}

int USERLOGFAJL_PROCITAJ() {
  if (OVLASCENJA(2)) LISTAJ(userLogFile().string());
  return 0;
}

int USERLOGFAJL_OBRISI() {
  if (!services().questionBox("Brisanje liste prijava za rad sa programom", "BRISANJE")) return 0;
  if (!OVLASCENJA(2)) return 0;
  const fs::path file = userLogFile();
  std::string error;
  // Erased under the log's lock, so that no line being appended goes with it.
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) lockWhole(fd);
  bool erased = eraseFile(file, &error);
  if (fd >= 0) ::close(fd);
  if (!erased) {
    C_GRESKA(error, "BRISANJE");
    return 0;
  }
  services().messageBox("Lista prijava za rad sa programom je obrisana", "OBRISANO");
  return 0;
}

}  // namespace vivuz
