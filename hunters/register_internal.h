#pragma once
// What the register's source files share among themselves.
#include <string>

#include "platform/db/db.h"

namespace vivuz::gui {
class Browse;
}

namespace vivuz::hunters::detail {

// The register's work area, selected; nullptr (and nothing selected) when it is not open.
db::WorkArea* selectRegister();

// Back to a remembered record: that row when it still exists, else past the last row.
void goBackTo(db::WorkArea& a, long recno);

// The browse takes the focus and reads its rows again (nothing without a browse).
void rereadBrowse(gui::Browse* browse);

}  // namespace vivuz::hunters::detail
