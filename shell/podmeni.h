#pragma once
// The hunters and culling sub-windows between the main window and the registers.

namespace vivuz {

void VIVUZ_MENI();
void ODSTREL_MENI();

}  // namespace vivuz
