#pragma once
// The weapons card and the membership-fee card are one card over two work copies: a tab page
// with the hunter's rows in a browse and a toolbar to add, delete and (after "&Upis") edit
// them. What sets the two apart is a DetailCard.
#include <string>
#include <vector>

#include "hunters/work_copy.h"

namespace vivuz::hunters {

struct DetailCard {
  const WorkCopy& (*copy)();  // the pair of tables; the browse runs over its work copy
  int icon;                   // of the window and of the page's header
  const char* page;           // the tab page's caption
  int pageKey;                // a hot key that brings the page to front besides its letter (0: none)
  const char* header;         // the header caption, followed by the hunter's name as stored
  struct Column {
    const char* heading;
    const char* field;
    int width;  // characters of the browse's font
  };
  std::vector<Column> columns;
  const char* addTip;
  const char* deleteTip;
  int help;  // the page number of HELP_PROGRAMA
  // The work copy's routines.
  bool (*load)(const std::string& karton);
  int (*add)(const std::string& karton);
  int (*del)(const std::string& karton);
  int (*save)();
  // Before and after each cell edit, with the edit lock.
  int (*preEdit)(bool lEdit);
  int (*posEdit)(bool lEdit);
};

// The cards' cell-edit routines: before a cell is edited, while the edit lock is on, the user is
// told that entries are locked; after it, nothing.
int PRE_EDIT(bool lEdit);
int POS_EDIT(bool lEdit);

// Opens the card on the hunter the register's work area VIVUZ stands on, holding his row
// locked until his rows have been written back. No card opens without a current hunter, for
// a hunter marked deleted or without a card number, or when his row or the work copy is in
// use elsewhere (the user is told). However the window is closed, the rows are written back.
void openDetailCard(const DetailCard& card);

}  // namespace vivuz::hunters
