// Shell actions: opening an address or a file with the desktop's handler and
// showing a file in the file manager. Only http and https addresses and local
// files are ever opened, whatever the text came from.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace platform::ui {

// The URL that opening this text would hand to the desktop: an http or https
// address with a host, or an existing local file (plain path or file:// URL).
// Nothing for anything else.
std::optional<QUrl> OpenableUrl(const QString& address);

// Hands the URL to the desktop's handler (xdg-open) and waits a moment for
// its answer. False when the handler is missing or fails (no application for
// the type, no browser); one still running after the wait has taken the URL
// (some run the application until it ends) and is reaped once it ends.
bool OpenWithHandler(const QUrl& url);

// OpenableUrl, then OpenWithHandler; false when either refuses.
bool OpenAddress(const QString& address);

// Shows the file selected in the file manager (freedesktop FileManager1 over
// D-Bus), or else opens its folder.
bool RevealFile(const QString& path);

}  // namespace platform::ui
