#pragma once
// The three cards the hunters register opens on the hunter VIVUZ stands on: the hunter card,
// the weapons card and the membership-fee card. Each works on the current row of the current
// work area (the register's VIVUZ) and leaves its row pointer and controlling order as they were.

namespace vivuz {

void VIVUZ_TAB_KARTICA();
void VIVUZ_TAB_KARTICA_ORUZJA();
void VIVUZ_TAB_KARTICA_CLANARINE();

}  // namespace vivuz
