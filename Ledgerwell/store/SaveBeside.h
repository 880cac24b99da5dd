// Writing a local store on a thread beside the window's, so a large store
// does not freeze the window. What the store asks or tells the window while
// it saves (an item changed on both sides, a file written beside) still
// reaches it on the window's thread.
#pragma once

#include <string>

#include "common/LedgerwellStand.h"

// Saves store to path on a worker thread; the window keeps painting. Returns
// the store's result; code is the system error of a failed replace.
int SaveBesideWindow(CLedgerwellStand& store, const std::string& path, std::string& error, int& code);
