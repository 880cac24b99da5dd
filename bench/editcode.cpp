// The value edit control's cost while typing into and pasting into a large
// value (1 MB in 20 000 lines), each beside a plain QPlainTextEdit holding
// the same text in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <memory>

#include "Ledgerwell/store/EditCodeList.h"
#include "bench/QtBench.h"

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

void LoadForTyping(QPlainTextEdit& edit) {
  edit.setPlainText(LargeValue(QStringLiteral("\r\n")));
  QTextCursor middle(edit.document()->findBlockByNumber(kLines / 2));
  edit.setTextCursor(middle);
  Flush();
}

void SendKey(QWidget& target, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&target, &press);
  QApplication::sendEvent(&target, &release);
}

// One character typed and painted; it is taken back outside the timing, so
// the line typed into keeps its length.
void TypeCharacters(benchmark::State& state, QPlainTextEdit& edit) {
  Show(edit);
  LoadForTyping(edit);
  for (auto _ : state) {
    SendKey(edit, Qt::Key_A, QStringLiteral("a"));
    Flush();
    state.PauseTiming();
    SendKey(edit, Qt::Key_Backspace, QString());
    Flush();
    state.ResumeTiming();
  }
}

void PasteLargeText(benchmark::State& state, QPlainTextEdit& edit) {
  Show(edit);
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

BENCHMARK(BM_EditCodeListTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextEditTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditCodeListPaste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextEditPaste)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunQtBenchmarks(argc, argv, true);
}
