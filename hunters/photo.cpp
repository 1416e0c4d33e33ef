// The photo finder of the hunter card: the card's picture in FOTO, its folder's names kept
// between look-ups.
#include "hunters/photo.h"

#include <chrono>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/maker/maker.h"

namespace vivuz::hunters {

namespace {

namespace fs = std::filesystem;

// The names of a folder's files by their upper-case form, read again only when the folder
// has changed since, so a hunter without a photo costs two look-ups, not a listing.
class FolderNames {
 public:
  std::optional<fs::path> find(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    const fs::file_time_type changed = fs::last_write_time(dir, ec);
    if (ec) return std::nullopt;
    Listing& l = listings_[dir];
    // A listing taken within the clock's reach of the last change may have missed a file
    // added in that same tick: it is read again next time.
    if (!l.read || l.changed != changed || l.readAt - changed < std::chrono::seconds(2)) {
      l.names.clear();
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        l.names.emplace(upper(n), n);
      }
      l.read = !ec;
      l.changed = changed;
      l.readAt = fs::file_time_type::clock::now();
    }
    auto it = l.names.find(upper(name));
    if (it == l.names.end()) return std::nullopt;
    return dir / it->second;
  }

 private:
  struct Listing {
    bool read = false;
    fs::file_time_type changed, readAt;
    std::unordered_map<std::string, std::string> names;
  };
  std::map<fs::path, Listing> listings_;
};

// The picture `stem` + ".JPG" of the folder, whatever the case of its letters: the name as
// written and with the extension in lower case are tried first.
std::optional<fs::path> findPhotoFile(const fs::path& dir, const std::string& stem) {
  std::error_code ec;
  for (const char* ext : {".JPG", ".jpg"}) {
    const fs::path p = dir / (stem + ext);
    if (fs::is_regular_file(p, ec)) return p;
  }
  static FolderNames names;
  return names.find(dir, stem + ".JPG");
}

// A card number that names a file inside FOTO and nothing else.
bool plainFileName(const std::string& name) {
  return name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

Photo choosePhoto(const std::string& karton) {
  Photo photo;
  const std::string card = allTrim(karton);
  photo.cFotoN = "FOTO\\" + card + ".JPG";
  photo.tooltip = "Fotografija 160 x 180 piksela; u folderu \\" + photo.cFotoN;
  const fs::path folder = resolveNoCase(fs::path(GDEEXE()) / "FOTO");
  std::optional<fs::path> found;
  if (plainFileName(card)) found = findPhotoFile(folder, card);
  if (!found) found = findPhotoFile(folder, "ZERI");
  photo.file = found ? *found : folder / "ZERI.JPG";
  // The sample hunter of a new table always shows the built-in portrait.
  if (karton == "0001") photo.number = 12;
  return photo;
}

}  // namespace vivuz::hunters
