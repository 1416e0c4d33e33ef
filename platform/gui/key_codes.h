#pragma once
// The kit's key codes, as hot keys and the windows' key handlers see them, and keys sent to a
// widget, posted to an element or dropped as typed ahead (keys.cpp routes them).

class QWidget;

namespace vivuz::gui {

class Element;

// Key codes of the kit.
namespace key {
inline constexpr int Enter = 13;
inline constexpr int Esc = 27;
inline constexpr int F1 = 65648;
inline constexpr int F12 = 65659;
constexpr int letter(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
// A punctuation character ("." 46, "+" 43, "-" 45, "(" 40 ...) is a hot key of its own code,
// pressed without Alt; it fires only while the focus is not in a field being typed in.
constexpr bool isPlainCharacter(int code) {
  return code > 32 && code < 127 && !(code >= '0' && code <= '9') && !(code >= 'A' && code <= 'Z') &&
         !(code >= 'a' && code <= 'z');
}
}  // namespace key

// Posts a key press (kit code) to an element, as the keyboard would with the element focused;
// it arrives once the running action has returned to the read loop.
void postKey(Element& e, int code);
// Sends a key press (kit code) and its release to `target` at once, as the keyboard would;
// true when the press was used.
bool sendKey(QWidget* target, int code);
// Drops every key press typed ahead that no window has taken yet.
void clearTypeAhead();

}  // namespace vivuz::gui
