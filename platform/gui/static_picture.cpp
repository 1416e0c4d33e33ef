// Static pictures: a picture of the program by number or an image file, drawn at its own size
// or scaled down to its place, a large photo decoded at the size it is shown.
#include "platform/gui/static_picture.h"

#include <QFrame>
#include <QImageReader>
#include <QPainter>

#include "platform/gui/kit_internal.h"
#include "platform/gui/pictures.h"

namespace vivuz::gui {

namespace {

// A picture drawn at its own size, or scaled down to fit, centred; optionally in a sunken frame.
class PictureLabel : public QFrame {
 public:
  explicit PictureLabel(QWidget* parent) : QFrame(parent) {}
  void setPixmap(const QPixmap& p) {
    pix_ = p;
    update();
  }
  const QPixmap& pixmap() const { return pix_; }

 protected:
  void paintEvent(QPaintEvent* ev) override {
    QFrame::paintEvent(ev);
    if (pix_.isNull()) return;
    QRect area = contentsRect();
    QSize s = pix_.size();
    if (s.width() > area.width() || s.height() > area.height())
      s = s.scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), s);
    target.moveCenter(area.center());
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pix_);
  }

 private:
  QPixmap pix_;
};

}  // namespace

// ---- StaticPicture ----

bool StaticPicture::hasImage() const {
  if (!file_.empty()) return QImageReader(QString::fromStdString(file_.string())).canRead();
  return number_ && !gui::picture(number_).isNull();
}

QWidget* StaticPicture::create(QWidget* parent, Layout& lay) {
  auto* l = new PictureLabel(parent);
  if (sunken_) {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(2);
  }
  if (!file_.empty()) {
    QImageReader reader(QString::fromStdString(file_.string()));
    // A photo larger than its place is decoded at the size it is shown, not at its own.
    QSize own = reader.size(), room = lay.rectFor(*this).size();
    if (own.isValid() && !room.isEmpty() && (own.width() > room.width() || own.height() > room.height()))
      reader.setScaledSize(own.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage img = reader.read();
    if (!img.isNull()) l->setPixmap(QPixmap::fromImage(img));
    shown_ = img.size();
  } else if (number_) {
    l->setPixmap(gui::picture(number_));
    shown_ = l->pixmap().size();
  }
  widget_ = l;
  return l;
}

QSize StaticPicture::naturalSize(const Layout& lay) const {
  if (parent_ && parent_->childArea() && w_ <= 0 && h_ <= 0) {
    QWidget* a = parent_->childArea();
    if (auto* f = qobject_cast<QFrame*>(a)) return f->contentsRect().size();
    return a->size();
  }
  QSize s;
  if (!file_.empty()) s = QImageReader(QString::fromStdString(file_.string())).size();
  else if (number_) s = gui::picture(number_).size();
  if (!s.isValid() || s.isEmpty()) s = QSize(lay.px(4), lay.py(2));
  return s;
}

}  // namespace vivuz::gui
