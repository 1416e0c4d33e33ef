#pragma once
// The hunter's photo on his card: which picture the photo frame shows for a card number, found
// in the program folder's FOTO whatever the case of the file name's letters.
#include <filesystem>
#include <string>

namespace vivuz::hunters {

// The picture of the photo frame for a card number as stored.
struct Photo {
  std::string cFotoN;              // "FOTO\" + the card number trimmed + ".JPG"
  std::string tooltip;             // the frame's tooltip, which names cFotoN
  int number = 0;                  // 12: the built-in portrait (card "0001")
  std::filesystem::path file;      // else the photo, or the default FOTO/ZERI.JPG
};
// The photo lies in FOTO in the program folder under the card number and ".JPG", in any case
// of letters; without one (or for a card number that is no plain file name) the default.
Photo choosePhoto(const std::string& karton);

}  // namespace vivuz::hunters
