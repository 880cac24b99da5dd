// The built program itself, started offscreen as a user would start it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>

#include "tests/Ledgerwell/TestSupport.h"
#include "tests/TestFiles.h"
#include "platform/Registry.h"
#include "platform/ui/SingleInstance.h"

namespace {

const QString kProgram = QStringLiteral(QUILLERY_BIN_DIR "/Quillery");

class ProgramTest : public ::testing::Test {
 protected:
  // Starts the program in a folder of the test's world; the environment
  // (settings and runtime folders) is the world's.
  std::unique_ptr<QProcess> Start(const QString& folder, const QStringList& arguments,
                                  const QString& display = {}) {
    QDir().mkpath(world_.Path(folder));
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(world_.Path(folder));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
    if (!display.isEmpty()) env.insert("DISPLAY", display);
    // Libraries that live for the whole process (D-Bus, fonts) are not leaks,
    // also when the test program is started by hand.
    if (!env.contains("LSAN_OPTIONS"))
      env.insert("LSAN_OPTIONS", "suppressions=" QUILLERY_FIXTURES_DIR "/../lsan.supp");
    process->setProcessEnvironment(env);
    process->start(kProgram, arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
  }
  // The first instance is up once it answers on its socket.
  static bool WaitUntilListening(QProcess& process) {
    for (int i = 0; i < 150; ++i) {
      if (platform::ui::SingleInstance("Quillery").Send(platform::ui::InstanceMessage::Activate,
                                                        200))
        return true;
      if (process.waitForFinished(100)) return false;
    }
    return false;
  }
  static std::string Registry(const char* section, const char* key) {
    return platform::Registry("Quillery").GetString(section, key, "<none>");
  }
  static void ExpectCleanExit(QProcess& process, int timeoutMs) {
    ASSERT_TRUE(process.waitForFinished(timeoutMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

  TempWorld world_;
};

// A private X server for the tests that need real global key grabs.
class XServer {
 public:
  ~XServer() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      process_.waitForFinished(5000);
    }
  }
  // Xvfb picks a free display itself and names it once it takes
  // connections, so tests running side by side never share a server.
  bool Start() {
    process_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    if (!QTest::qWaitFor([&] { return process_.canReadLine() ||
                                      process_.state() == QProcess::NotRunning; }, 10000) ||
        !process_.canReadLine())
      return false;
    const QString number = QString::fromLatin1(process_.readLine()).trimmed();
    if (number.isEmpty()) return false;
    display_ = ":" + number;
    return true;
  }
  const QString& Display() const { return display_; }
  // xdotool's answer on this display.
  QString Tool(const QStringList& arguments) const {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    tool.setProcessEnvironment(env);
    tool.start("xdotool", arguments);
    tool.waitForFinished(5000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  }
  bool QuilleryVisible() const {
    return !Tool({"search", "--onlyvisible", "--name", "^Quillery"}).isEmpty();
  }

 private:
  QProcess process_;
  QString display_;
};

}  // namespace

TEST_F(ProgramTest, CtrlTabHidesAndShowsTheWindowFromAnywhereOnX11) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
      QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "needs Xvfb and xdotool";
  XServer x;
  ASSERT_TRUE(x.Start());
  std::unique_ptr<QProcess> program = Start("one", {}, x.Display());
  ASSERT_TRUE(WaitUntilListening(*program));
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.QuilleryVisible(); }, 5000));

  // The key goes to the X server, not to a window. The grab is taken a moment
  // after the window appears, so a key pressed before that is pressed again.
  const auto pressUntil = [&](bool visible) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      x.Tool({"key", "ctrl+Tab"});
      if (QTest::qWaitFor([&] { return x.QuilleryVisible() == visible; }, 3000)) return true;
    }
    return false;
  };
  EXPECT_TRUE(pressUntil(false)) << "Ctrl+Tab hides the window";
  EXPECT_TRUE(pressUntil(true)) << "Ctrl+Tab shows it again";

  program->terminate();
  ExpectCleanExit(*program, 15000);
}

TEST_F(ProgramTest, ClickOnAFreeSpotLeavesTheWindowWhereItIsUnderAWindowManager) {
  for (const char* tool : {"Xvfb", "xdotool", "openbox"})
    if (QStandardPaths::findExecutable(tool).isEmpty())
      GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
  XServer x;
  ASSERT_TRUE(x.Start());
  QProcess manager;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", x.Display());
  env.insert("HOME", world_.Path());
  manager.setProcessEnvironment(env);
  manager.start("openbox", {});
  ASSERT_TRUE(manager.waitForStarted(5000));
  std::unique_ptr<QProcess> program = Start("one", {"notes.qly"}, x.Display());
  ASSERT_TRUE(WaitUntilListening(*program));
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.QuilleryVisible(); }, 5000));
  const QString window = x.Tool({"search", "--onlyvisible", "--name", "^Quillery"});
  const auto position = [&] {
    return x.Tool({"getwindowgeometry", window}).section('\n', 1, 1).toStdString();
  };
  // The window manager places the window once it is mapped; wait until it stays put.
  std::string placed = position();
  for (int i = 0; i < 20; ++i) {
    QTest::qWait(250);
    const std::string now = position();
    if (now == placed && i >= 1) break;
    placed = now;
  }

  // The top row between the item combo and the buttons is free in view mode.
  x.Tool({"mousemove", "--window", window, "366", "48", "click", "1", "sleep", "0.3",
          "mousemove_relative", "--", "150", "200", "sleep", "0.3"});
  EXPECT_EQ(position(), placed) << "the window follows the pointer after a click";

  // Held and moved, the same spot drags the window.
  x.Tool({"mousemove", "--window", window, "366", "48", "mousedown", "1", "sleep", "0.2",
          "mousemove_relative", "20", "20", "sleep", "0.2", "mousemove_relative", "40", "60",
          "sleep", "0.3", "mouseup", "1", "sleep", "0.3"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return position() != placed; }, 5000)) << "a held drag moves the window";

  program->terminate();
  ExpectCleanExit(*program, 15000);
  manager.terminate();
  manager.waitForFinished(5000);
}

// A store path that cannot be read (a FIFO) is told in a box during
// start-up; the end of the session closes that box and the program as it
// would later on, without a question.
TEST_F(ProgramTest, SessionEndDuringAStartUpBoxEndsTheProgram) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
      QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "needs Xvfb and xdotool";
  XServer x;
  ASSERT_TRUE(x.Start());
  QDir().mkpath(world_.Path("one"));
  ASSERT_EQ(::mkfifo(world_.Path("one/pipe.qly").toLocal8Bit().constData(), 0600), 0);
  std::unique_ptr<QProcess> program = Start("one", {"pipe.qly"}, x.Display());
  // The main window is shown only after the start, so any window is the box.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !x.Tool({"search", "--onlyvisible", "--name", "."}).isEmpty(); }, 20000));
  program->terminate();
  ExpectCleanExit(*program, 15000);
}

TEST_F(ProgramTest, SecondStartHandsItsStoreToTheRunningProgram) {
  const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
  std::unique_ptr<QProcess> first = Start("one", {"notes.qly"});
  ASSERT_TRUE(WaitUntilListening(*first));

  // Without a path the running window only comes to the front.
  ExpectCleanExit(*Start("two", {}), 10000);
  EXPECT_EQ(Registry("LastOperator", "FileNameDDE"), "<none>");

  // A relative path is meant relative to where the second program started.
  ExpectCleanExit(*Start("two", {"other.qly"}), 10000);
  const std::string handed = world_.Path("two/other.qly").toStdString();
  EXPECT_EQ(Registry("LastOperator", "FileNameDDE"), handed);

  first->terminate();  // the session ends: the program closes in order
  ExpectCleanExit(*first, 15000);
  EXPECT_EQ(Registry("LastOperator", "FileName"), handed);

  const QFileInfo log(QStringLiteral(QUILLERY_BIN_DIR "/Quillery.log"));
  ASSERT_TRUE(log.exists());
  EXPECT_GE(log.lastModified(), started);
  QFile file(log.filePath());
  file.open(QIODevice::ReadOnly);
  EXPECT_TRUE(file.readAll().contains("]初始化完成\n"));
}

// A store named in another code page is handed over and opened under its own
// bytes, not under a look-alike name.
TEST_F(ProgramTest, StoreNamedInAnotherCodePageIsHandedOverByteForByte) {
  std::unique_ptr<QProcess> first = Start("one", {});
  ASSERT_TRUE(WaitUntilListening(*first));
  QDir().mkpath(world_.Path("two"));
  QProcess second;
  second.setWorkingDirectory(world_.Path("two"));
  second.setProcessEnvironment(first->processEnvironment());
  second.start("/bin/sh", {"-c", QString::fromStdString(test_support::ExecWithBytes({"a\xff" "b.qly"})),
                           kProgram});
  ExpectCleanExit(second, 10000);
  const std::string handed = world_.Path("two").toStdString() + "/a\xff" "b.qly";
  EXPECT_EQ(Registry("LastOperator", "FileNameDDE"), handed);

  first->terminate();
  ExpectCleanExit(*first, 15000);
  EXPECT_EQ(Registry("LastOperator", "FileName"), handed);
  std::remove(handed.c_str());  // Qt cannot name it to remove the world
}

TEST_F(ProgramTest, NothingIsHandedOverBeforeTheFirstWindowExists) {
  // This test plays a first instance that is still starting: it holds the
  // lock but has no window yet.
  platform::ui::SingleInstance starting("Quillery");
  ASSERT_TRUE(starting.TryBecomeFirst());
  ExpectCleanExit(*Start("two", {"other.qly"}), 10000);
  EXPECT_EQ(Registry("LastOperator", "FileNameDDE"), "<none>");
  EXPECT_EQ(Registry("LastOperator", "FileName"), "<none>");
}

namespace {

// Without XDG_RUNTIME_DIR the program says nothing about it and keeps its
// single-instance files in the user's own state folder.
TEST_F(ProgramTest, WithoutARuntimeFolderTheStateFolderServesQuietly) {
  QProcess process;
  process.setWorkingDirectory(world_.Path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("XDG_RUNTIME_DIR");
  env.insert("XDG_STATE_HOME", world_.Path("state"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (!env.contains("LSAN_OPTIONS"))
    env.insert("LSAN_OPTIONS", "suppressions=" QUILLERY_FIXTURES_DIR "/../lsan.supp");
  process.setProcessEnvironment(env);
  process.start(kProgram, {"notes.qly"});
  ASSERT_TRUE(process.waitForStarted(5000));
  // The running program answers on a socket in that folder.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", world_.Path("state/Kilnworks").toLocal8Bit());
  EXPECT_TRUE(WaitUntilListening(process));
  qputenv("XDG_RUNTIME_DIR", runtime);
  process.terminate();
  ExpectCleanExit(process, 15000);
  EXPECT_EQ(QFileInfo(world_.Path("state/Kilnworks")).permissions() & 0x0077, 0);
  const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
  EXPECT_FALSE(errors.contains("XDG_RUNTIME_DIR")) << errors.toStdString();
}

}  // namespace
