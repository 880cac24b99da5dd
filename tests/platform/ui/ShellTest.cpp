#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/Shell.h"

using namespace platform::ui;

TEST(Shell, OnlyWebAddressesAndExistingLocalFilesOpen) {
  QTemporaryDir dir;
  const QString file = dir.filePath("notes.txt");
  QFile(file).open(QIODevice::WriteOnly);

  struct Case {
    QString address;
    QString opened;  // empty: refused
  };
  const Case cases[] = {
      {"http://example.com/a?b=1", "http://example.com/a?b=1"},
      {" https://example.com/ ", "https://example.com/"},
      {"http://", ""},
      {"javascript:alert(1)", ""},
      {"ftp://example.com/x", ""},
      {"smb://host/share", ""},
      {"", ""},
      {file, QUrl::fromLocalFile(file).toString()},
      {QUrl::fromLocalFile(file).toString(), QUrl::fromLocalFile(file).toString()},
      {dir.filePath("missing.txt"), ""},
      {"notes.txt", ""},  // relative: depends on the current folder, refused
  };
  for (const Case& c : cases) {
    const std::optional<QUrl> url = OpenableUrl(c.address);
    EXPECT_EQ(url ? url->toString() : QString(), c.opened) << c.address.toStdString();
  }
}

TEST(Shell, RefusedAddressIsNotOpened) {
  EXPECT_FALSE(OpenAddress("file:///no/such/file/anywhere"));
  EXPECT_FALSE(RevealFile("/no/such/file/anywhere"));
}

namespace {

// The program xdg-open in dir, running script.
void InstallHandler(const QTemporaryDir& dir, const char* script) {
  QFile file(dir.filePath("xdg-open"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(script);
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

// The desktop's handler decides: missing or failing (no application for the
// type) is no open; the window is told so instead of hiding.
TEST(Shell, TheHandlersAnswerDecidesWhetherAnythingOpened) {
  QTemporaryDir dir;
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.path().toLocal8Bit());
  const QUrl url(QStringLiteral("https://example.org/a"));
  EXPECT_FALSE(OpenWithHandler(url));  // no xdg-open at all
  for (const auto& [script, opened] : {std::pair{"#!/bin/sh\nexit 3\n", false},
                                       std::pair{"#!/bin/sh\nexit 0\n", true}}) {
    InstallHandler(dir, script);
    EXPECT_EQ(OpenWithHandler(url), opened) << script;
  }
  qputenv("PATH", path);
}

// Without a file manager on the bus the folder goes to the handler, whose
// answer decides as for any open.
TEST(Shell, ARevealThatNothingShowsIsNoReveal) {
  QTemporaryDir dir;
  const QString file = dir.filePath("w.ini");
  QFile(file).open(QIODevice::WriteOnly);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.path().toLocal8Bit());  // no dbus-send either
  EXPECT_FALSE(RevealFile(file));
  for (const auto& [script, shown] : {std::pair{"#!/bin/sh\nexit 4\n", false},
                                      std::pair{"#!/bin/sh\nexit 0\n", true}}) {
    InstallHandler(dir, script);
    EXPECT_EQ(RevealFile(file), shown) << script;
  }
  qputenv("PATH", path);
}
