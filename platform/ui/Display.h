// Whether windows can be shown at all, asked before a QApplication exists:
// without a display Qt stops the process (SIGABRT) with its own English text.
#pragma once

namespace platform::ui {

// True when QT_QPA_PLATFORM names a platform other than xcb (offscreen, a
// Wayland one: Qt reports those itself), when a Wayland display is named and
// no platform is, or when the X display answers.
bool CanShowWindows();

}  // namespace platform::ui
