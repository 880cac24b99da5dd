// How the list editor tells what ends it or fails outside a dialog.
#pragma once

#include <QString>

// A message that ends the program: printed on stderr first (a box that nobody
// can click, offscreen or in a test, must not hide it), then shown in a box
// without owner.
void ReportFatal(const QString& text, const QString& caption);

// A line on stderr, in the system code page.
void PrintError(const QString& text);
