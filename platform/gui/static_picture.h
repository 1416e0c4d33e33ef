#pragma once
// Static pictures: a picture of the program by number, or an image file.
#include <QSize>

#include <filesystem>

#include "platform/gui/element.h"

namespace vivuz::gui {

// Static picture: a picture of the program by number, or an image file; optionally a sunken
// frame. A picture without a size inside a parent fills the parent.
class StaticPicture : public ElementOf<StaticPicture> {
 public:
  StaticPicture& picture(int number) { number_ = number; return *this; }
  StaticPicture& file(std::filesystem::path path) { file_ = std::move(path); return *this; }
  StaticPicture& sunken(bool on = true) { sunken_ = on; return *this; }
  int number() const { return number_; }
  const std::filesystem::path& filePath() const { return file_; }
  bool hasImage() const;  // something is drawn (a known number or a readable file)
  // The size the picture was read at: a file larger than the element is decoded to fit it.
  QSize imageSize() const { return shown_; }

 protected:
  friend class Dialog;
  explicit StaticPicture(Dialog& d) : ElementOf(d) {}
  QWidget* create(QWidget* parent, Layout& lay) override;
  QSize naturalSize(const Layout& lay) const override;
  int number_ = 0;
  std::filesystem::path file_;
  bool sunken_ = false;
  QSize shown_;
};

}  // namespace vivuz::gui
