#include "programs/q_zip/zipper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/staged_copy.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/maker/maker.h"

namespace qzip {

namespace {

#ifdef VIVUZ_TEST_HOOKS
std::function<void()>& heldHook() {
  static std::function<void()> hook;
  return hook;
}
#endif

std::string upperExt(const fs::path& p) { return vivuz::upper(p.extension().string()); }

Outcome failed(std::string message) {
  Outcome o;
  o.message = std::move(message);
  return o;
}

// What went wrong in the compression library, told in the program's words: its own reason, and
// the system's where it names one (a full disk, a folder without access).
std::string zipReason(zip_error_t* e) {
  static const std::map<int, const char*> reasons = {
      {ZIP_ER_OK, "nema greške"},
      {ZIP_ER_MULTIDISK, "arhive na više diskova nisu podržane"},
      {ZIP_ER_RENAME, "privremeni fajl ne može da se preimenuje"},
      {ZIP_ER_CLOSE, "arhiva ne može da se zatvori"},
      {ZIP_ER_SEEK, "greška pri pomeranju kroz fajl"},
      {ZIP_ER_READ, "greška pri čitanju"},
      {ZIP_ER_WRITE, "greška pri upisu"},
      {ZIP_ER_CRC, "kontrolni zbir nije ispravan"},
      {ZIP_ER_ZIPCLOSED, "arhiva je već zatvorena"},
      {ZIP_ER_NOENT, "fajl ne postoji"},
      {ZIP_ER_EXISTS, "fajl već postoji"},
      {ZIP_ER_OPEN, "fajl ne može da se otvori"},
      {ZIP_ER_TMPOPEN, "privremeni fajl ne može da se napravi"},
      {ZIP_ER_ZLIB, "greška pri sažimanju"},
      {ZIP_ER_MEMORY, "nema dovoljno memorije"},
      {ZIP_ER_CHANGED, "stavka arhive je izmenjena"},
      {ZIP_ER_COMPNOTSUPP, "način sažimanja nije podržan"},
      {ZIP_ER_EOF, "fajl se završava pre vremena"},
      {ZIP_ER_INVAL, "neispravan zahtev"},
      {ZIP_ER_NOZIP, "fajl nije zip arhiva"},
      {ZIP_ER_INTERNAL, "unutrašnja greška"},
      {ZIP_ER_INCONS, "arhiva je neispravna"},
      {ZIP_ER_REMOVE, "fajl ne može da se ukloni"},
      {ZIP_ER_DELETED, "stavka arhive je uklonjena"},
      {ZIP_ER_ENCRNOTSUPP, "način šifrovanja nije podržan"},
      {ZIP_ER_RDONLY, "arhiva je samo za čitanje"},
      {ZIP_ER_NOPASSWD, "nije data lozinka"},
      {ZIP_ER_WRONGPASSWD, "lozinka nije ispravna"},
      {ZIP_ER_OPNOTSUPP, "radnja nije podržana"},
      {ZIP_ER_INUSE, "arhiva je još u upotrebi"},
      {ZIP_ER_TELL, "greška pri određivanju mesta u fajlu"},
      {ZIP_ER_COMPRESSED_DATA, "sažeti podaci nisu ispravni"},
      {ZIP_ER_CANCELLED, "radnja je prekinuta"},
  };
  const int code = zip_error_code_zip(e);
  auto it = reasons.find(code);
  std::string why = it != reasons.end() ? it->second : "greška " + std::to_string(code) + " u radu sa arhivom";
  const int sys = zip_error_code_system(e);
  if (zip_error_system_type(e) == ZIP_ET_SYS && sys != 0) why += ": " + vivuz::systemReason(sys);
  return why;
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "racunar";
  std::string h;
  for (char c : std::string(buf)) h += (c == '/' || c == '.') ? '_' : c;
  return h;
}

// The name the archive is written under before it takes the target's place: the target's name
// with this computer and this run, so runs on several computers never share one.
std::string tempPrefix(const fs::path& target) { return target.filename().string() + "." + hostName() + "."; }

// Erases what runs of this computer that were killed before their end left beside the target:
// their temporary files, found by the number of a run that no longer exists.
void removeLeftovers(const fs::path& target) {
  const std::string prefix = tempPrefix(target);
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.compare(dot, 4, ".tmp") != 0) continue;
    if (rest.find_first_not_of("0123456789") != dot) continue;
    const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

// The tables of the folder, each opened shared in a work area of its own and held under the
// engine's file lock until the object goes.
class TablesHeld {
 public:
  ~TablesHeld() {
    for (const std::string& alias : aliases_) vivuz::db::closeArea(alias);
  }
  vivuz::db::Result hold(const fs::path& table) {
    vivuz::db::OpenOptions opt;
    opt.alias = "QZIP" + std::to_string(aliases_.size() + 1);
    opt.mode = vivuz::db::OpenMode::Shared;
    vivuz::db::Result r = vivuz::db::use(table, opt);
    if (!r) return r;
    aliases_.push_back(opt.alias);
    return vivuz::db::current()->flock();
  }

 private:
  std::vector<std::string> aliases_;
};

bool syncPath(const fs::path& p, int flags) {
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Reads every entry of the archive back: libzip checks each entry's check sum at its end.
std::string verify(const fs::path& archive, const std::map<std::string, std::uintmax_t>& sizes) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string why = zipReason(&e);
    zip_error_fini(&e);
    return why;
  }
  std::string why;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  if (n != static_cast<zip_int64_t>(sizes.size())) why = "broj fajlova u arhivi nije ispravan";
  std::vector<char> buf(1 << 16);
  for (zip_int64_t i = 0; why.empty() && i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      why = zipReason(zip_get_error(za));
      break;
    }
    auto it = sizes.find(st.name ? st.name : "");
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (it == sizes.end() || !f) {
      why = f ? std::string("neočekivan fajl u arhivi: ") + st.name : zipReason(zip_get_error(za));
      if (f) zip_fclose(f);
      break;
    }
    std::uintmax_t total = 0;
    zip_int64_t got;
    while ((got = zip_fread(f, buf.data(), buf.size())) > 0) total += static_cast<std::uintmax_t>(got);
    if (got < 0) why = std::string(st.name) + ": " + zipReason(zip_file_get_error(f));
    else if (total != it->second) why = std::string(st.name) + ": veličina u arhivi nije ispravna";
    zip_fclose(f);
  }
  zip_discard(za);
  return why;
}

}  // namespace

std::string archiveName(const fs::path& folder, const vivuz::Date& day) {
  fs::path f = folder.lexically_normal();
  if (f.filename().empty()) f = f.parent_path();
  const std::string year = f.filename().string();
  const std::string firm = f.parent_path().filename().string();
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", day.year(), day.month(), day.day());
  return (firm.empty() ? std::string() : firm + "-") + (year.empty() ? std::string("PODACI") : year) + "-" + date +
         ".zip";
}

fs::path defaultTarget(const fs::path& folder, const vivuz::Date& day) {
  fs::path place;
  std::error_code ec;
  if (auto drive = vivuz::driveFolder(vivuz::setting(vivuz::cfg::kArchiveDrive)); drive && fs::is_directory(*drive, ec))
    place = *drive;
  else if (const char* home = std::getenv("HOME"); home && *home)
    place = home;
  else
    place = fs::current_path(ec);
  const std::string name = archiveName(folder, day);
  fs::path target = place / name;
  const std::string stem = fs::path(name).stem().string();
  for (int n = 2; vivuz::fileExistsNoCase(target); ++n) target = place / (stem + "-" + std::to_string(n) + ".zip");
  return target;
}

Outcome packFolder(const fs::path& folderIn, const fs::path& targetIn) {
  std::error_code ec;
  const fs::path folder = fs::absolute(folderIn, ec).lexically_normal();
  const fs::path target = fs::absolute(targetIn, ec).lexically_normal();
  if (!fs::is_directory(folder, ec))
    return failed("Folder podataka " + folder.string() + (fs::exists(folder, ec) ? " nije folder." : " ne postoji."));
  if (target.filename().empty()) return failed("Arhiva nema ime fajla: " + target.string());

  removeLeftovers(target);
  const fs::path temp = target.parent_path() / (tempPrefix(target) + std::to_string(::getpid()) + ".tmp");
  // The folder's own files, in name order; the archive being written is never one of them.
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    // Hidden files are the table engine's own and temporary files: a journal of a change in
    // progress restored with an archive would undo the tables it came back with.
    if (it->path().filename().string().front() == '.') continue;
    if (it->path() == target || it->path() == temp) continue;
    files.push_back(it->path());
  }
  if (ec) return failed("Folder podataka " + folder.string() + " ne može da se pročita: " + vivuz::systemReason(ec, false));
  std::sort(files.begin(), files.end());

  TablesHeld held;
  for (const fs::path& f : files) {
    if (upperExt(f) != ".DBF") continue;
    vivuz::db::Result r = held.hold(f);
    if (!r) {
      if (r.status == vivuz::db::Status::InUse)
        return failed("Tabela " + f.filename().string() + " je u upotrebi na drugoj radnoj stanici.");
      return failed(r.message);
    }
  }
  // A transfer cut short between its renames leaves the files of two sets until a start of the
  // program finishes it: such a folder is never archived.
  if (const std::vector<fs::path> cut = vivuz::setRecords(folder); !cut.empty())
    return failed("U folderu podataka " + folder.string() + " prenos podataka je prekinut (zapis " + cut.front().string() +
                  "), pa folder drži fajlove dva skupa: arhiva nije napravljena.\rPokrenite program na tom folderu "
                  "da završi prenos, pa arhivirajte ponovo.");
#ifdef VIVUZ_TEST_HOOKS
  if (heldHook()) heldHook()();
#endif

  int code = 0;
  zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    Outcome o = failed("Arhiva " + target.string() + " ne može da se napravi: " + zipReason(&e));
    zip_error_fini(&e);
    return o;
  }
  std::map<std::string, std::uintmax_t> sizes;
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    zip_source_t* src = zip_source_file(za, f.c_str(), 0, -1);
    zip_int64_t index = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      Outcome o = failed("Fajl " + f.string() + " ne može da se doda u arhivu: " + zipReason(zip_get_error(za)));
      zip_discard(za);
      fs::remove(temp, ec);
      return o;
    }
    // The level the zip command uses by default: a good size at a fair speed.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    sizes[name] = fs::file_size(f, ec);
  }
  // The files are read and compressed here, while the tables are still held.
  if (zip_close(za) != 0) {
    Outcome o = failed("Arhiva " + target.string() + " nije upisana: " + zipReason(zip_get_error(za)));
    zip_discard(za);
    fs::remove(temp, ec);
    return o;
  }
  if (files.empty()) {
    // libzip writes no file for an archive without entries.
    return failed("Folder podataka " + folder.string() + " nema fajlova za arhiviranje.");
  }
  std::string why = verify(temp, sizes);
  if (why.empty() && !syncPath(temp, O_RDONLY)) why = vivuz::systemReason(errno);
  if (why.empty()) {
    fs::rename(temp, target, ec);
    if (ec) why = vivuz::systemReason(ec);
  }
  if (!why.empty()) {
    fs::remove(temp, ec);
    return failed("Arhiva " + target.string() + " nije upisana: " + why);
  }
  vivuz::syncFolder(target.parent_path());
  Outcome o;
  o.ok = true;
  o.files = static_cast<int>(files.size());
  return o;
}

namespace detail {
#ifdef VIVUZ_TEST_HOOKS
void setHeldHook(std::function<void()> hook) { heldHook() = std::move(hook); }
#endif
}  // namespace detail

}  // namespace qzip
