// Text crossing between window code (QString) and the byte strings of the
// system code page that the store library and the settings files use. Every
// byte survives the way there and back, also one that is no valid character
// (a file name written in another code page): a path read from the command
// line or a settings file opens the same file when it goes back out.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform::ui {

QString FromAnsi(std::string_view ansi);
std::string ToAnsi(const QString& text);

}  // namespace platform::ui
