// The user's words for failures the system reports in many places: a file
// that could not be written and a network exchange that failed. The
// system's own English text (strerror, libcurl) belongs in the log or on
// stderr, never in a box.
#pragma once

#include <QString>

namespace platform::ui {

// The reason a file could not be written, for an errno value.
QString FileFailureText(int errnoValue);

// The common network failures by their WinINet number (platform/Http.h);
// empty for the others.
QString NetworkFailureText(unsigned number);

}  // namespace platform::ui
