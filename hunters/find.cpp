// The four finds: by the leading letters of the name, by card number (index seeks), and by
// national identity number or hunting-licence number (a scan in name order).
#include "hunters/register.h"
#include "hunters/register_internal.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "ui/upis.h"

namespace vivuz {

namespace {

enum class How { Name, Card, Field };

struct Find {
  const char* title;
  int length;
  const char* order;
  How how;
  const char* field;  // for a scan
};

int find(const Find& f) {
  db::WorkArea* a = hunters::detail::selectRegister();
  if (!a) return 0;
  const long before = a->recNo();
  const std::string typed = UPIS0(space(f.length), f.title);
  a->setOrder(f.order);
  std::string text = allTrim(typed);
  bool found = false;
  switch (f.how) {
    case How::Name:
      found = a->seek(text);
      break;
    case How::Card:
      // A number that no card can have is shown as typed and found nowhere.
      if (auto card = hunters::cardNumber(typed)) {
        text = *card;
        found = a->seek(text);
      }
      break;
    case How::Field: {
      const std::string field = f.field;
      a->goTop();
      found = a->locate([&](db::WorkArea& w) { return allTrim(w.getC(field)) == text; });
      break;
    }
  }
  if (!found) {
    hunters::detail::goBackTo(*a, before);
    C_GRESKA(text, "NEMA");
  }
  TONE(400, 1);
  return 0;
}

}  // namespace

int PRONADJI_IME(const std::string&, gui::Browse*) {
  return find({"IME LOVCA", 30, "L_IME", How::Name, ""});
}

int PRONADJI_KARTON(const std::string&, gui::Browse*) {
  return find({"KARTON LOVCA", 4, "L_KARTON", How::Card, ""});
}

int PRONADJI_LOVNAK(const std::string&, gui::Browse*) {
  return find({"LOVNA KARTA", 6, "L_IME", How::Field, "LOVNAK"});
}

int PRONADJI_JMBG(const std::string&, gui::Browse*) {
  return find({"JMBG LOVCA", 13, "L_IME", How::Field, "JMBG"});
}

}  // namespace vivuz
