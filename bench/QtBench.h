// The main function of the benchmarks that need a Qt application: offscreen
// unless the caller's environment names a platform, optionally in the Fusion
// style and with a reporter of its own, and what a benchmark holds is released
// before the application goes.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <functional>

inline int RunQtBenchmarks(int argc, char** argv, bool fusion,
                           const std::function<void()>& release = {},
                           benchmark::BenchmarkReporter* reporter = nullptr) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (fusion) QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  if (release) release();
  return 0;
}
