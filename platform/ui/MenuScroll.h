// Menus built from the settings' lists may hold thousands of entries. Qt
// lays out a menu longer than the screen in columns that run past the
// screen's edge unless the style lets the menu scroll; this lets it.
#pragma once

class QMenu;

namespace platform::ui {

// The menu scrolls when it is longer than the screen; its look stays the
// application style's.
void LetMenuScroll(QMenu& menu);

}  // namespace platform::ui
