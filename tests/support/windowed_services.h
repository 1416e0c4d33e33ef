#pragma once
// The program's own message boxes and services (real windows, no sound) for one test.
#include "platform/base/services.h"
#include "platform/gui/qt_services.h"

struct WindowedServices {
  vivuz::gui::QtServices qt;
  WindowedServices() {
    qt.sound = false;
    vivuz::installServices(&qt);
  }
  ~WindowedServices() { vivuz::installServices(nullptr); }
};
