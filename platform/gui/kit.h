#pragma once
// The GUI kit: every window of the program is a Dialog holding an element list, run modally by
// read(). The windows are described the way the system's routines think of them, and the kit
// turns that into Qt widgets.
//
//   gui::Dialog dlg("Vivuz Registar");
//   dlg.icon(203).font("10.Courier");
//   auto& box = dlg.groupBox(2.2, 0, "Registar lovaca i članarine").size(32, 18.5);
//   dlg.button(1, 1, "REGISTAR LOVACA;ON-OFF").parent(box).size(30, 3).action([&] { ... });
//   dlg.button(16, 16, "Izlaz").parent(box).size(15, 2).hotKey(gui::key::Esc)
//       .action([&] { dlg.closeKeepingChanges(); });
//   dlg.get(3, 2).label("Mesto                   ").bind(area, "MESTO");
//   dlg.read();   // returns when the window closes: 6 kept (closeKeepingChanges, Enter on the
//                 // last get), 5 aborted (Esc without an Esc hot key, the close box)
//
// Units. Positions and sizes are in text cells of the dialog's font unless an element (or the
// dialog) is switched to pixels. A cell is as wide as the font's average character (at least 8
// px) and as high as the font's line plus 6 px (at least 16 px), so one row holds an entry
// field; the kit's default font (an 8-point sans) gives 8 x 19 px. Rows and columns may be fractions and
// count from the top-left corner of the element's parent (the window's drawing area, a group
// box, a tab page, a toolbar). Negative rows are allowed: the window's content is shifted down
// so that nothing is cut off. A window without a size is made as large as its elements need.
//
// Captions. ";" breaks the line of a caption or tooltip; "~" (or "&") marks the access letter,
// shown underlined; Alt with that letter presses the button or brings the tab page to front.
// Hot keys use the kit's key codes (key::, key_codes.h): a letter is its capital's code and is
// pressed with Alt; F1..F12 and Esc are plain keys; a punctuation character (".", "+", "-", "(") is
// pressed as it is, and works only while the focus is not in a field being typed in. A hot key works anywhere in its window; when several
// elements share one, the first visible and enabled one in the element list gets it.
//
// Colours are pairs of palette numbers (foreground, background): -2 white, 1 blue, 3 pink,
// 7 neutral grey, 8 dark grey, 9 dark blue, 10 dark red, 12 dark green; 0 as background is the
// control's own background; any other number (-3, -4 ...) means the default colour.
//
// Fonts are "size.Face[ Style]" ("10.Courier", "20.Helv Bold", "10.HelvBold"): Courier and
// Consolas map to the kit's fixed font (fixedFont, look.h), every other face to the system's
// sans font.
//
// Gets store their value when the user leaves the field (Enter, Tab, Up, Down, a click
// elsewhere), when the window closes keeping changes, and never when it is aborted. Enter and
// Down in a get or on a radio button move to the next get or radio button, Up to the one before;
// Enter in the last of them ends the read keeping changes. A field come to from the keyboard or
// by the window has its text selected, so what is typed replaces it; a click puts the cursor
// where it falls. The first character typed into a number or a date whose cursor has not moved
// replaces the whole value; a key or a value a field cannot take sounds the error tone and says
// why in a message under the field, the user kept in it (fields.h). Arrows never change a
// choice: Left and Right choose the radio button beside, as Space and a click choose one.
//
// This header gathers the kit, a header per element family: key_codes.h (key codes, keys posted
// and dropped), look.h (colours, fonts, captions), element.h (what every element has),
// entries.h (labels, entry fields, multi-line edits), buttons.h (push buttons, toolbars),
// tabs.h (group boxes, tab pages, radio buttons), static_picture.h, menus.h, window.h (the
// Dialog), window_stack.h (the open windows in order, the owner of boxes) and wait_window.h.
//
// Beside this header: browse.h (the browse over a work area and the ready-made list window),
// pictures.h (the program's icons, bitmaps and pointer by number), qt_services.h (the windowed
// boxes, tones, wait window, opener and program runner behind platform/base/services.h) and
// fields.h (what entry fields take and the refusals they show). The tests drive these windows
// through testing/gui/driver.h, which the program does not link.
#include "platform/gui/buttons.h"
#include "platform/gui/element.h"
#include "platform/gui/entries.h"
#include "platform/gui/key_codes.h"
#include "platform/gui/look.h"
#include "platform/gui/menus.h"
#include "platform/gui/static_picture.h"
#include "platform/gui/tabs.h"
#include "platform/gui/wait_window.h"
#include "platform/gui/window.h"
#include "platform/gui/window_stack.h"
