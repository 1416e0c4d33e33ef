/*
 * Gives pictures, icons and mouse pointers by number. A picture comes from the cache, else from a
 * PNG in the Qt resources, else from a table that pairs its number with a size and a drawing
 * function; a number found nowhere gives a null pixmap. The drawing functions place nearly
 * everything in fractions of the width and height they are given, and paint from back to front, so
 * the order of their calls decides what covers what. Icons and pointers are made from the same
 * cached pixmaps, which need a running QGuiApplication.
 */
#include "platform/gui/pictures.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <functional>
#include <map>

namespace vivuz::gui {
namespace {

using Draw = std::function<void(QPainter&, int w, int h)>;

// The size is in pixels: picture() makes an image of just that size and hands the same numbers to
// draw.
struct Recipe {
  int w, h;
  Draw draw;
};

const QColor kBrass(201, 158, 58), kBrassDark(140, 100, 30), kSkin(238, 196, 160), kHat(96, 72, 40),
    kGreen(46, 110, 52), kBrown(120, 78, 40), kInk(30, 30, 30);

// Replaces the whole pen and leaves the brush alone, so a fill set earlier stays in force. The
// width is in pixels and does not grow with the picture.
void pen(QPainter& p, const QColor& c, double width = 1.0) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A cartridge standing upright: brass case, dark rim, copper bullet.
void cartridge(QPainter& p, double x, double y, double w, double h) {
  // The bullet takes the upper 35% of the height, and everything below is measured from its lower
  // edge. With h = 26.88 that is 9.4 for the bullet and 15.5 for the case.
  double bullet = h * 0.35;
  QPainterPath tip;
  // Two curves meet at the middle of the top edge with their control points in the upper corners,
  // which rounds the tip.
  tip.moveTo(x, y + bullet);
  tip.quadTo(x, y, x + w / 2, y);
  tip.quadTo(x + w, y, x + w, y + bullet);
  tip.closeSubpath();
  pen(p, QColor(90, 50, 20));
  p.setBrush(QColor(184, 96, 52));
  p.drawPath(tip);
  // Runs across the case, dark at both sides and brightest at 40% of the width, so the flat
  // rectangle looks round.
  QLinearGradient g(x, 0, x + w, 0);
  g.setColorAt(0, kBrassDark);
  g.setColorAt(0.4, QColor(240, 205, 110));
  g.setColorAt(1, kBrassDark);
  p.setBrush(g);
  p.drawRect(QRectF(x, y + bullet, w, h - bullet - 2));
  p.setBrush(kBrassDark);
  // Starts one pixel above the end of the case, so no gap shows between them, and juts out half a
  // pixel on each side.
  p.drawRect(QRectF(x - 0.5, y + h - 3, w + 1, 3));
}

void cartridges(QPainter& p, int w, int h) {
  // Three widths with gaps of 8% fill the picture: at 32 pixels each is 7.1 wide, they start at
  // 2.6, 12.2 and 21.9, and the last ends at 29.
  double cw = w / 4.5;
  for (int i = 0; i < 3; ++i) cartridge(p, w * 0.08 + i * (cw + w * 0.08), h * 0.08, cw, h * 0.84);
}

void hunterFace(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(kSkin);
  p.drawEllipse(QRectF(w * 0.25, h * 0.3, w * 0.5, h * 0.6));
  p.setBrush(kInk);
  p.drawEllipse(QRectF(w * 0.38, h * 0.52, w * 0.06, h * 0.06));
  p.drawEllipse(QRectF(w * 0.56, h * 0.52, w * 0.06, h * 0.06));
  pen(p, QColor(110, 70, 40), 1.5);
  p.drawLine(QPointF(w * 0.4, h * 0.75), QPointF(w * 0.6, h * 0.75));  // moustache
  pen(p, kInk);
  p.setBrush(kHat);
  p.drawRect(QRectF(w * 0.12, h * 0.3, w * 0.76, h * 0.08));  // brim
  // Filled with the hat colour still set for the brim. Its foot at 0.31 reaches just below the
  // brim's upper edge at 0.3, so the two join.
  QPainterPath crown;
  crown.moveTo(w * 0.28, h * 0.31);
  crown.lineTo(w * 0.32, h * 0.08);
  crown.quadTo(w * 0.5, h * 0.02, w * 0.68, h * 0.08);
  crown.lineTo(w * 0.72, h * 0.31);
  crown.closeSubpath();
  p.drawPath(crown);
  // Band and feather come after the crown, whose fill would cover them.
  pen(p, kGreen, 2);
  p.drawLine(QPointF(w * 0.3, h * 0.27), QPointF(w * 0.7, h * 0.27));  // band
  pen(p, QColor(60, 120, 60), 1.5);
  p.drawLine(QPointF(w * 0.66, h * 0.26), QPointF(w * 0.8, h * 0.06));  // feather
}

void writingHand(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(w * 0.1, h * 0.08, w * 0.65, h * 0.84));
  pen(p, QColor(120, 150, 220));
  // The six lines run from 0.23 to 0.78 of the height, inside the sheet, which ends at 0.92.
  for (int i = 1; i < 7; ++i) p.drawLine(QPointF(w * 0.15, h * (0.12 + i * 0.11)), QPointF(w * 0.7, h * (0.12 + i * 0.11)));
  pen(p, kInk, 1.5);
  p.setBrush(QColor(250, 210, 60));
  // A slanted bar: its second long side is the first one moved by 0.07 both ways. The hand is
  // painted later and covers part of its lower half.
  QPainterPath pencil;
  pencil.moveTo(w * 0.45, h * 0.7);
  pencil.lineTo(w * 0.9, h * 0.15);
  pencil.lineTo(w * 0.97, h * 0.22);
  pencil.lineTo(w * 0.52, h * 0.77);
  pencil.closeSubpath();
  p.drawPath(pencil);
  p.setBrush(kSkin);
  p.drawEllipse(QRectF(w * 0.5, h * 0.55, w * 0.32, h * 0.3));  // the hand
}

void scroll(QPainter& p, int w, int h) {
  pen(p, kBrown);
  p.setBrush(QColor(245, 228, 180));
  p.drawRect(QRectF(w * 0.2, h * 0.15, w * 0.6, h * 0.7));
  p.setBrush(QColor(225, 200, 140));
  // Each roll is centred on a short edge of the sheet, at 0.15 and 0.85 of the height, and hides
  // that edge because it is painted later.
  p.drawEllipse(QRectF(w * 0.1, h * 0.08, w * 0.8, h * 0.14));
  p.drawEllipse(QRectF(w * 0.1, h * 0.78, w * 0.8, h * 0.14));
  pen(p, QColor(120, 100, 60));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(w * 0.3, h * (0.32 + i * 0.12)), QPointF(w * 0.7, h * (0.32 + i * 0.12)));
}

void badge(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(220, 235, 250));
  p.drawRoundedRect(QRectF(w * 0.06, h * 0.2, w * 0.88, h * 0.62), 3, 3);
  p.setBrush(kSkin);
  p.drawEllipse(QRectF(w * 0.14, h * 0.32, w * 0.26, h * 0.3));
  pen(p, QColor(40, 60, 140), 2);
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(w * 0.48, h * (0.36 + i * 0.13)), QPointF(w * 0.86, h * (0.36 + i * 0.13)));
}

void dog(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(160, 110, 60));
  p.drawEllipse(QRectF(w * 0.2, h * 0.45, w * 0.55, h * 0.28));   // body
  p.drawEllipse(QRectF(w * 0.62, h * 0.25, w * 0.28, h * 0.28));  // head
  p.setBrush(QColor(110, 70, 35));
  p.drawEllipse(QRectF(w * 0.62, h * 0.28, w * 0.1, h * 0.22));   // ear
  p.setBrush(QColor(160, 110, 60));
  // The legs start at 0.68, above the body's lowest point at 0.73, so that they join it.
  for (double x : {0.25, 0.38, 0.55, 0.66}) p.drawRect(QRectF(w * x, h * 0.68, w * 0.06, h * 0.2));
  pen(p, kInk, 2);
  p.drawLine(QPointF(w * 0.2, h * 0.52), QPointF(w * 0.06, h * 0.38));  // tail
}

void cowHead(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(w * 0.22, h * 0.2, w * 0.56, h * 0.62));
  p.setBrush(QColor(240, 180, 180));
  p.drawEllipse(QRectF(w * 0.3, h * 0.6, w * 0.4, h * 0.28));
  p.setBrush(kInk);
  p.drawEllipse(QRectF(w * 0.26, h * 0.25, w * 0.2, h * 0.18));  // patch
  p.setBrush(QColor(230, 220, 190));
  // The two side shapes mirror each other about the middle, 0.05 to 0.25 and 0.75 to 0.95, and
  // overlap the head, which starts at 0.22.
  p.drawEllipse(QRectF(w * 0.05, h * 0.12, w * 0.2, h * 0.1));
  p.drawEllipse(QRectF(w * 0.75, h * 0.12, w * 0.2, h * 0.1));
}

// The fur colour is a parameter so that pictures 206 and 209 share one drawing. The two upper
// circles come first, and the head covers their inner parts.
void bearHead(QPainter& p, int w, int h, const QColor& fur) {
  pen(p, kInk);
  p.setBrush(fur);
  p.drawEllipse(QRectF(w * 0.12, h * 0.1, w * 0.26, h * 0.26));
  p.drawEllipse(QRectF(w * 0.62, h * 0.1, w * 0.26, h * 0.26));
  p.drawEllipse(QRectF(w * 0.16, h * 0.2, w * 0.68, h * 0.68));
  // The muzzle is derived from the fur, 1.4 times as bright, and so suits whatever colour is
  // passed.
  p.setBrush(fur.lighter(140));
  p.drawEllipse(QRectF(w * 0.35, h * 0.55, w * 0.3, h * 0.25));
  p.setBrush(kInk);
  p.drawEllipse(QRectF(w * 0.45, h * 0.58, w * 0.1, h * 0.08));
  p.drawEllipse(QRectF(w * 0.34, h * 0.42, w * 0.07, h * 0.07));
  p.drawEllipse(QRectF(w * 0.59, h * 0.42, w * 0.07, h * 0.07));
}

void elephant(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(150, 150, 160));
  p.drawEllipse(QRectF(w * 0.15, h * 0.3, w * 0.6, h * 0.4));   // body
  p.drawEllipse(QRectF(w * 0.55, h * 0.18, w * 0.35, h * 0.35));  // head
  p.drawRect(QRectF(w * 0.78, h * 0.45, w * 0.08, h * 0.35));   // trunk
  for (double x : {0.2, 0.32, 0.5, 0.6}) p.drawRect(QRectF(w * x, h * 0.62, w * 0.08, h * 0.25));
  p.setBrush(QColor(170, 170, 180));
  // Painted last, to lie over both the body and the head.
  p.drawEllipse(QRectF(w * 0.5, h * 0.22, w * 0.16, h * 0.26));  // ear
}

void catHead(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(235, 150, 60));
  // Two open outlines in one path. Filling closes them by itself, the missing base line is not
  // stroked, and the head painted next covers the place.
  QPainterPath ears;
  ears.moveTo(w * 0.18, h * 0.4);
  ears.lineTo(w * 0.22, h * 0.08);
  ears.lineTo(w * 0.42, h * 0.28);
  ears.moveTo(w * 0.82, h * 0.4);
  ears.lineTo(w * 0.78, h * 0.08);
  ears.lineTo(w * 0.58, h * 0.28);
  p.drawPath(ears);
  p.drawEllipse(QRectF(w * 0.15, h * 0.22, w * 0.7, h * 0.66));
  p.setBrush(QColor(60, 160, 60));
  p.drawEllipse(QRectF(w * 0.32, h * 0.42, w * 0.1, h * 0.12));
  p.drawEllipse(QRectF(w * 0.58, h * 0.42, w * 0.1, h * 0.12));
  pen(p, kInk);
  // The sign mirrors the pair of whiskers: they end at 0.15 of the width for -1 and at 0.85 for 1.
  for (int s : {-1, 1}) {
    p.drawLine(QPointF(w * 0.5, h * 0.68), QPointF(w * (0.5 + s * 0.35), h * 0.62));
    p.drawLine(QPointF(w * 0.5, h * 0.68), QPointF(w * (0.5 + s * 0.35), h * 0.74));
  }
}

void hornedHead(QPainter& p, int w, int h) {
  pen(p, kInk, 2);
  p.setBrush(Qt::NoBrush);
  // Each moveTo begins a separate stroke. The brush has to be off here, since a filled path would
  // close every curve into a patch.
  QPainterPath horns;
  horns.moveTo(w * 0.4, h * 0.3);
  horns.cubicTo(w * 0.3, h * 0.1, w * 0.1, h * 0.15, w * 0.12, h * 0.02);
  horns.moveTo(w * 0.6, h * 0.3);
  horns.cubicTo(w * 0.7, h * 0.1, w * 0.9, h * 0.15, w * 0.88, h * 0.02);
  horns.moveTo(w * 0.25, h * 0.14);
  horns.lineTo(w * 0.2, h * 0.28);
  horns.moveTo(w * 0.75, h * 0.14);
  horns.lineTo(w * 0.8, h * 0.28);
  p.setPen(QPen(QColor(110, 80, 50), 2.5));
  p.drawPath(horns);
  pen(p, kInk);
  p.setBrush(QColor(150, 100, 60));
  QPainterPath head;
  head.moveTo(w * 0.3, h * 0.3);
  head.lineTo(w * 0.7, h * 0.3);
  head.lineTo(w * 0.58, h * 0.95);
  head.lineTo(w * 0.42, h * 0.95);
  head.closeSubpath();
  p.drawPath(head);
  p.setBrush(kInk);
  p.drawEllipse(QRectF(w * 0.37, h * 0.42, w * 0.07, h * 0.07));
  p.drawEllipse(QRectF(w * 0.56, h * 0.42, w * 0.07, h * 0.07));
}

void exitDoor(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(90, 60, 40));
  p.drawRect(QRectF(w * 0.1, h * 0.08, w * 0.45, h * 0.86));  // frame
  p.setBrush(QColor(190, 140, 90));
  // The door shares the frame's left edge, while its right edge stands lower and stops short of
  // the frame's, so it looks swung open.
  QPolygonF door{{w * 0.1, h * 0.08}, {w * 0.38, h * 0.16}, {w * 0.38, h * 0.98}, {w * 0.1, h * 0.94}};
  p.drawPolygon(door);
  p.setBrush(QColor(20, 140, 40));
  // Seven points, symmetric about 0.52 of the height: the shaft from 0.44 to 0.6, the head from
  // 0.32 to 0.72, the tip at the right.
  QPolygonF arrow{{w * 0.3, h * 0.44}, {w * 0.7, h * 0.44}, {w * 0.7, h * 0.32}, {w * 0.96, h * 0.52},
                  {w * 0.7, h * 0.72}, {w * 0.7, h * 0.6},   {w * 0.3, h * 0.6}};
  p.drawPolygon(arrow);
}

void book(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(30, 70, 150));
  p.drawRoundedRect(QRectF(w * 0.15, h * 0.08, w * 0.7, h * 0.84), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(w * 0.78, h * 0.12, w * 0.06, h * 0.76));  // pages
  pen(p, QColor(230, 200, 80), 2);
  p.drawLine(QPointF(w * 0.3, h * 0.3), QPointF(w * 0.68, h * 0.3));
  p.drawLine(QPointF(w * 0.3, h * 0.4), QPointF(w * 0.6, h * 0.4));
}

void pdfLogo(QPainter& p, int w, int h) {
  pen(p, QColor(150, 60, 0));
  p.setBrush(QColor(240, 120, 30));
  // The upper right corner is cut from (0.65, 0.05) to (0.85, 0.25); the triangle painted next
  // fills part of that cut as the folded corner and has to keep the same points.
  QPolygonF page{{w * 0.18, h * 0.05}, {w * 0.65, h * 0.05}, {w * 0.85, h * 0.25}, {w * 0.85, h * 0.95}, {w * 0.18, h * 0.95}};
  p.drawPolygon(page);
  p.setBrush(QColor(255, 200, 150));
  p.drawPolygon(QPolygonF{{w * 0.65, h * 0.05}, {w * 0.65, h * 0.25}, {w * 0.85, h * 0.25}});
  QFont f("sans-serif");
  // Whole-number division: a height of 60 gives 15. A height under 4 would give 0, which Qt does
  // not take as a font size.
  f.setPixelSize(h / 4);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(w * 0.18, h * 0.45, w * 0.67, h * 0.35), Qt::AlignCenter, "PDF");
}

void check(QPainter& p, int w, int h) {
  // Here the stroke grows with the picture, 4.5 pixels at a width of 32, because the stroke alone
  // makes up the drawing.
  p.setPen(QPen(QColor(20, 150, 40), w * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF{{w * 0.15, h * 0.55}, {w * 0.4, h * 0.8}, {w * 0.85, h * 0.2}});
}

void cross(QPainter& p, int w, int h) {
  p.setPen(QPen(QColor(200, 30, 30), w * 0.14, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(w * 0.2, h * 0.2), QPointF(w * 0.8, h * 0.8));
  p.drawLine(QPointF(w * 0.8, h * 0.2), QPointF(w * 0.2, h * 0.8));
}

void helpMark(QPainter& p, int w, int h) {
  pen(p, kInk);
  p.setBrush(QColor(40, 110, 200));
  p.drawEllipse(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8));
  QFont f("sans-serif");
  // Multiplied before dividing, since 6 / 10 in whole numbers is 0; a height of 32 gives 19.
  f.setPixelSize(h * 6 / 10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, "?");
}

void padlock(QPainter& p, int w, int h, bool open) {
  p.setPen(QPen(QColor(90, 90, 100), w * 0.1));
  p.setBrush(Qt::NoBrush);
  QRectF shackle(w * 0.28, h * 0.08, w * 0.44, h * 0.5);
  if (open) shackle.translate(w * 0.18, -h * 0.05);
  // Qt counts arcs in sixteenths of a degree from three o'clock, counterclockwise, so this is the
  // upper half of the rectangle's ellipse.
  p.drawArc(shackle, 0, 180 * 16);
  // The arc ends halfway down its rectangle, and the leg carries it on to 0.45. The body starts at
  // 0.42 and is painted afterwards, which hides the end of a closed lock's leg.
  p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), h * 0.45));
  if (!open) p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), h * 0.45));
  pen(p, kInk);
  p.setBrush(open ? QColor(60, 170, 60) : QColor(210, 60, 40));
  p.drawRoundedRect(QRectF(w * 0.18, h * 0.42, w * 0.64, h * 0.5), 3, 3);
}

void triangle(QPainter& p, int w, int h, bool up) {
  pen(p, kInk);
  p.setBrush(kInk);
  if (up)
    p.drawPolygon(QPolygonF{{w * 0.5, h * 0.2}, {w * 0.85, h * 0.8}, {w * 0.15, h * 0.8}});
  else
    p.drawPolygon(QPolygonF{{w * 0.15, h * 0.2}, {w * 0.85, h * 0.2}, {w * 0.5, h * 0.8}});
}

void pointingHand(QPainter& p, int w, int h) {
  pen(p, kInk, 1.2);
  p.setBrush(Qt::white);
  QPainterPath hand;
  // The hot spot in pointer() depends on this place: at 32 pixels the finger's middle is at 11.5
  // and its top at 0.6. Whoever moves the finger has to move the hot spot too.
  hand.addRoundedRect(QRectF(w * 0.28, h * 0.02, w * 0.16, h * 0.5), 3, 3);  // finger, tip at the top
  hand.addRoundedRect(QRectF(w * 0.2, h * 0.42, w * 0.62, h * 0.5), 6, 6);   // palm and fist
  // Finger and palm overlap. Merged into one outline they show no seam, and the overlap is filled;
  // under the path's default odd-even rule it would stay a hole.
  p.drawPath(hand.simplified());
  for (double x : {0.44, 0.57, 0.7}) p.drawLine(QPointF(w * x, h * 0.45), QPointF(w * x, h * 0.6));
}

void portrait(QPainter& p, int w, int h) {
  QLinearGradient bg(0, 0, 0, h);
  bg.setColorAt(0, QColor(190, 205, 220));
  bg.setColorAt(1, QColor(120, 140, 160));
  p.fillRect(0, 0, w, h, bg);
  pen(p, kInk);
  p.setBrush(QColor(70, 90, 60));
  // Reaches to 1.22 of the height, so the picture's lower edge cuts it off and only the upper part
  // shows.
  p.drawEllipse(QRectF(w * 0.05, h * 0.62, w * 0.9, h * 0.6));  // shoulders
  p.setBrush(kSkin);
  p.drawEllipse(QRectF(w * 0.28, h * 0.2, w * 0.44, h * 0.42));
  p.setBrush(QColor(80, 60, 40));
  // A chord closes the half ellipse with a straight line, at 0.31 of the height, over the top of
  // the head.
  p.drawChord(QRectF(w * 0.26, h * 0.16, w * 0.48, h * 0.3), 0, 180 * 16);  // hair
  p.setBrush(kInk);
  p.drawEllipse(QRectF(w * 0.38, h * 0.38, w * 0.06, h * 0.03));
  p.drawEllipse(QRectF(w * 0.56, h * 0.38, w * 0.06, h * 0.03));
  p.drawLine(QPointF(w * 0.43, h * 0.52), QPointF(w * 0.57, h * 0.52));
}

void landscape(QPainter& p, int w, int h) {
  // The gradient ends at 0.6 of the height; below that Qt carries on with the last colour, and the
  // hills cover most of it.
  QLinearGradient sky(0, 0, 0, h * 0.6);
  sky.setColorAt(0, QColor(120, 170, 220));
  sky.setColorAt(1, QColor(220, 230, 235));
  p.fillRect(0, 0, w, h, sky);
  // Far ridge, then the wooded slope rising from left to right.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(110, 140, 120));
  // Taken down to both lower corners, so that the fill reaches the bottom edge. The nearer slope
  // is built the same way and painted over it.
  QPainterPath far;
  far.moveTo(0, h * 0.5);
  far.cubicTo(w * 0.3, h * 0.35, w * 0.6, h * 0.45, w, h * 0.3);
  far.lineTo(w, h);
  far.lineTo(0, h);
  p.drawPath(far);
  QPainterPath slope;
  slope.moveTo(0, h * 0.8);
  slope.cubicTo(w * 0.35, h * 0.7, w * 0.7, h * 0.5, w, h * 0.42);
  slope.lineTo(w, h);
  slope.lineTo(0, h);
  p.setBrush(QColor(60, 100, 45));
  p.drawPath(slope);
  // Trees along the slope: a fixed pseudo-random pattern, the same every time.
  unsigned seed = 12345;
  // A linear congruential generator. The unsigned product wraps around by definition, and the
  // result is taken from the upper bits, 0 to 32767, as the low bits of such a generator repeat
  // quickly. Each tree draws five numbers, so one more or one fewer call changes all the trees
  // after it.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int i = 0; i < 160; ++i) {
    double x = (next() % 1000) / 1000.0 * w;
    double t = x / w;
    // The first part goes from 0.8 at the left to 0.42 at the right, like the ends of the slope,
    // and the random part moves the foot down by less than 0.4 of the height. Halfway across at a
    // height of 1080, a draw of 50 gives 658.8 + 216 = 874.8.
    double ground = h * (0.8 - 0.38 * t) + (next() % 100) / 100.0 * h * 0.4;
    // Between 0.06 and 0.119 of the height, which is 65 to 128 pixels at 1080.
    double th = h * (0.06 + (next() % 60) / 1000.0);
    QColor c = QColor::fromHsv(100 + static_cast<int>(next() % 40), 150, 60 + static_cast<int>(next() % 60));
    p.setBrush(c);
    p.drawPolygon(QPolygonF{{x, ground - th}, {x + th * 0.3, ground}, {x - th * 0.3, ground}});
  }
  // The lettering stands above the lowest sixth, where the main window lays its firm band over
  // the picture, and is made small enough to fit its place whatever the font at hand.
  const QString lettering = QString::fromUtf8("LOVAČKO DRUŠTVO");
  const QRectF place(w * 0.04, h * 0.62, w * 0.6, h * 0.16);
  QFont f("serif");
  f.setBold(true);
  f.setPixelSize(std::max(1, h / 14));
  const QRectF needs = QFontMetricsF(f).boundingRect(lettering);
  // The factor that fits both directions, never above 1, so the text is only made smaller. At 1440
  // by 1080 the place gives 820.8 pixels of width; lettering that needs 1000 at size 77 gets 0.82
  // and ends at size 63.
  const double shrink = std::min({1.0, place.width() * 0.95 / needs.width(), place.height() / needs.height()});
  // Rounded down, so that rounding does not push the text out of its place, and kept at 1 or more
  // because a pixel size has to be positive.
  if (shrink < 1.0) f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * shrink)));
  p.setFont(f);
  p.setPen(QColor(250, 245, 220));
  p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, lettering);
}

// Built at the first call and kept, so references into it stay valid. Several numbers may share a
// drawing, as 1 and 203 do.
const std::map<int, Recipe>& recipes() {
  static const std::map<int, Recipe> r = {
      {1, {32, 32, cartridges}},
      {12, {120, 180, portrait}},
      {14, {1440, 1080, landscape}},
      {15, {32, 32, exitDoor}},
      {51, {32, 32, pointingHand}},
      {100, {32, 32, writingHand}},
      {103, {32, 32, scroll}},
      {200, {32, 32, hunterFace}},
      {201, {32, 32, badge}},
      {202, {32, 32, dog}},
      {203, {32, 32, cartridges}},
      {205, {32, 32, cowHead}},
      {206, {32, 32, [](QPainter& p, int w, int h) { bearHead(p, w, h, QColor(110, 70, 40)); }}},
      {207, {32, 32, elephant}},
      {208, {32, 32, catHead}},
      {209, {32, 32, [](QPainter& p, int w, int h) { bearHead(p, w, h, QColor(240, 200, 40)); }}},
      {1003, {32, 32, book}},
      {1021, {32, 32, hunterFace}},
      {1022, {32, 32, hornedHead}},
      {1023, {60, 60, pdfLogo}},
      {2070, {32, 32, helpMark}},
      {2071, {32, 32, [](QPainter& p, int w, int h) { padlock(p, w, h, false); }}},
      {2072, {32, 32, [](QPainter& p, int w, int h) { padlock(p, w, h, true); }}},
      {4998, {16, 16, [](QPainter& p, int w, int h) { triangle(p, w, h, true); }}},
      {4999, {16, 16, [](QPainter& p, int w, int h) { triangle(p, w, h, false); }}},
      {11041, {32, 32, check}},
      {11042, {32, 32, cross}},
  };
  return r;
}

}  // namespace

// The cache also keeps the null pixmap of an unknown number, so the resources and the table are
// searched once for each number.
QPixmap picture(int number) {
  static std::map<int, QPixmap> cache;
  auto hit = cache.find(number);
  if (hit != cache.end()) return hit->second;
  QPixmap out;
  QString file = QString(":/vivuz/%1.png").arg(number);
  // A resource comes before the drawing of the same number. Once the file exists the table is not
  // tried, even if loading fails.
  if (QFile::exists(file)) {
    out.load(file);
  } else {
    auto it = recipes().find(number);
    if (it != recipes().end()) {
      const Recipe& r = it->second;
      QImage img(r.w, r.h, QImage::Format_ARGB32_Premultiplied);
      // A new QImage holds undefined pixels, and the drawings leave much of their area unpainted.
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      r.draw(p, r.w, r.h);
      // Painting has to be finished before the image is turned into a pixmap.
      p.end();
      out = QPixmap::fromImage(img);
    }
  }
  cache[number] = out;
  return out;
}

QIcon pictureIcon(int number) {
  QPixmap p = picture(number);
  return p.isNull() ? QIcon() : QIcon(p);
}

QCursor pointer(int number) {
  if (number == 51) {
    QPixmap p = picture(51);
    // Pixel 11, 1 belongs to the drawn hand at 32 by 32; a resource picture 51 has to have its
    // fingertip there as well.
    if (!p.isNull()) return QCursor(p, 11, 1);  // the fingertip
    return QCursor(Qt::PointingHandCursor);
  }
  return QCursor(Qt::ArrowCursor);
}

// Lists the numbers that have a drawing, in ascending order, as the map keeps them; a number with
// only a resource picture does not appear.
std::vector<int> pictureNumbers() {
  std::vector<int> out;
  for (const auto& [n, r] : recipes()) out.push_back(n);
  return out;
}

}  // namespace vivuz::gui
