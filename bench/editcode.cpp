// The value edit control's cost while typing into and pasting into a large
// value (1 MB in 20 000 lines), each beside a plain QPlainTextEdit holding
// the same text in the same run: the control alone, and the main window's
// edit area in edit mode beside a plain edit of its size, font and wrapping.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

#include <stdlib.h>

#include <memory>
#include <string>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "Ledgerwell/store/EditCodeList.h"
#include "bench/QtBench.h"
#include "common/LedgerwellStand.h"
#include "platform/ui/HotKeys.h"
#include "platform/ui/Prompt.h"

namespace {

constexpr int kLines = 20000;
constexpr int kLineLength = 50;  // with its line break: 20 000 x 51 ≈ 1 MB

QString LargeValue(const QString& lineBreak) {
  QString line = QString(kLineLength - 10, u'x');
  QString text;
  text.reserve(kLines * (kLineLength + lineBreak.size()));
  for (int i = 0; i < kLines; ++i) {
    text += QStringLiteral("%1 ").arg(i, 8, 10, QLatin1Char('0')) + line;
    text += lineBreak;
  }
  return text;
}

// What the window does on each change: the save button follows the
// modified flag.
class BenchHost : public EditCodeListHost {
 public:
  QString ItemName() const override { return {}; }
  bool HasValue(const QString&) override { return false; }
  void CommitEdit() override {}
  void GoTo(const QString&) override {}
  void UpdateSaveButton() override {
    if (save) save->setVisible(edit->document()->isModified());
  }

  QPlainTextEdit* edit = nullptr;
  QPushButton* save = nullptr;  // a child of the edit, as the window's is of the window
};

void Flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void Show(QPlainTextEdit& edit) {
  edit.resize(800, 600);
  edit.show();
  Flush();
}

void CaretToMiddle(QPlainTextEdit& edit) {
  QTextCursor middle(edit.document()->findBlockByNumber(kLines / 2));
  edit.setTextCursor(middle);
  Flush();
}

void LoadForTyping(QPlainTextEdit& edit) {
  edit.setPlainText(LargeValue(QStringLiteral("\r\n")));
  CaretToMiddle(edit);
}

void SendKey(QWidget& target, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&target, &press);
  QApplication::sendEvent(&target, &release);
}

// One character typed and painted; it is taken back outside the timing, so
// the line typed into keeps its length.
void TypeInto(benchmark::State& state, QPlainTextEdit& edit) {
  for (auto _ : state) {
    SendKey(edit, Qt::Key_A, QStringLiteral("a"));
    Flush();
    state.PauseTiming();
    SendKey(edit, Qt::Key_Backspace, QString());
    Flush();
    state.ResumeTiming();
  }
}

void TypeCharacters(benchmark::State& state, QPlainTextEdit& edit) {
  Show(edit);
  LoadForTyping(edit);
  TypeInto(state, edit);
}

void PasteInto(benchmark::State& state, QPlainTextEdit& edit) {
  QGuiApplication::clipboard()->setText(LargeValue(QStringLiteral("\n")));
  for (auto _ : state) {
    state.PauseTiming();
    edit.clear();
    Flush();
    state.ResumeTiming();
    edit.paste();
    Flush();
  }
}

void PasteLargeText(benchmark::State& state, QPlainTextEdit& edit) {
  Show(edit);
  PasteInto(state, edit);
}

// The main window with a store whose one item holds the large value, shown
// and in edit mode, in a settings world of its own; made once.
struct WindowBench {
  QTemporaryDir folder;
  std::unique_ptr<platform::ui::PromptService> previousPrompts;
  std::unique_ptr<CLedgerwellApp> app;
  std::unique_ptr<CLedgerwellDlg> window;
  CEditCodeList* edit = nullptr;

  WindowBench() {
    setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit().constData(), 1);
    const std::string path = folder.filePath("big.qly").toStdString();
    {
      CLedgerwellStand store;
      std::string error;
      store.Open(path, error);
      store.SetValue("big", LargeValue(QStringLiteral("\r\n")).toStdString());
      if (store.Save(path, error) != 0) abort();
    }
    // Any question would wait for an answer nobody gives.
    previousPrompts =
        platform::ui::InstallPrompts(std::make_unique<platform::ui::ScriptedPromptService>());
    app = std::make_unique<CLedgerwellApp>("QuilleryBench");
    window = std::make_unique<CLedgerwellDlg>(*app);
    window->SetHotKeyService(std::make_unique<platform::ui::RecordingHotKeys>());
    app->SetMainWindow(window.get());
    window->SetDataFile(QString::fromStdString(path));
    if (!window->OnInitDialog()) abort();
    window->show();
    window->OpenFileItem(QString::fromStdString(path), QStringLiteral("big"));
    window->RunCommand(res::ID_ITEM_EDIT);
    edit = window->findChild<CEditCodeList*>(QString::number(res::IDC_VALUE));
    if (!edit || edit->isReadOnly() || edit->document()->blockCount() < kLines) abort();
    Flush();
  }
  ~WindowBench() {
    app->SetMainWindow(nullptr);
    window.reset();
    app.reset();
    platform::ui::InstallPrompts(std::move(previousPrompts));
  }

  // A plain edit as the window's edit area is: size, font, wrapping, bars.
  void LikeEditArea(QPlainTextEdit& plain) const {
    plain.setFont(edit->font());
    plain.setLineWrapMode(edit->lineWrapMode());
    plain.setHorizontalScrollBarPolicy(edit->horizontalScrollBarPolicy());
    plain.resize(edit->size());
    plain.show();
    Flush();
  }
};

std::unique_ptr<WindowBench> g_window;

WindowBench& TheWindow() {
  if (!g_window) g_window = std::make_unique<WindowBench>();
  return *g_window;
}

void BM_EditCodeListTyping(benchmark::State& state) {
  BenchHost host;
  CEditCodeList edit(host);
  host.edit = &edit;
  host.save = new QPushButton(&edit);
  TypeCharacters(state, edit);
}

void BM_PlainTextEditTyping(benchmark::State& state) {
  QPlainTextEdit edit;
  TypeCharacters(state, edit);
}

void BM_EditCodeListPaste(benchmark::State& state) {
  BenchHost host;
  CEditCodeList edit(host);
  host.edit = &edit;
  host.save = new QPushButton(&edit);
  PasteLargeText(state, edit);
}

void BM_PlainTextEditPaste(benchmark::State& state) {
  QPlainTextEdit edit;
  PasteLargeText(state, edit);
}

void BM_MainWindowTyping(benchmark::State& state) {
  WindowBench& window = TheWindow();
  CaretToMiddle(*window.edit);
  TypeInto(state, *window.edit);
}

void BM_PlainLikeEditAreaTyping(benchmark::State& state) {
  QPlainTextEdit plain;
  TheWindow().LikeEditArea(plain);
  LoadForTyping(plain);
  TypeInto(state, plain);
}

void BM_MainWindowPaste(benchmark::State& state) {
  WindowBench& window = TheWindow();
  PasteInto(state, *window.edit);
  // The next run types into the large value again.
  window.edit->setPlainText(LargeValue(QStringLiteral("\r\n")));
}

void BM_PlainLikeEditAreaPaste(benchmark::State& state) {
  QPlainTextEdit plain;
  TheWindow().LikeEditArea(plain);
  PasteInto(state, plain);
}

BENCHMARK(BM_EditCodeListTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextEditTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditCodeListPaste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextEditPaste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindowTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLikeEditAreaTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainWindowPaste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLikeEditAreaPaste)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunQtBenchmarks(argc, argv, true, [] { g_window.reset(); });
}
