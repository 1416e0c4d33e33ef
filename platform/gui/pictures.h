#pragma once
// The program's own pictures, looked up by the numbers the windows name: icons, bitmaps and the
// pointing-hand pointer. They are drawn by the program itself; a PNG file ":/vivuz/<number>.png"
// in the compiled resources takes the place of a drawing of the same number. An unknown number
// gives an empty picture.
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <vector>

namespace vivuz::gui {

QPixmap picture(int number);
QIcon pictureIcon(int number);
// The mouse pointer of that number (51: the pointing hand, hot spot at the fingertip); an
// unknown number gives the arrow.
QCursor pointer(int number);
// The numbers the program has pictures for.
std::vector<int> pictureNumbers();

}  // namespace vivuz::gui
