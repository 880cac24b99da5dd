// A private settings world per test: temporary config and runtime folders,
// the current folder put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

#include "common/LedgerwellStand.h"

class TempWorld {
 public:
  TempWorld() : cwd_(QDir::currentPath()) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      saved_.emplace_back(name, qgetenv(name));
    }
    QDir(dir_.path()).mkpath("config");
    QDir(dir_.path()).mkpath("runtime");
    QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", Path("runtime").toLocal8Bit());
  }
  ~TempWorld() {
    QDir::setCurrent(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    }
  }
  QString Path(const QString& name = {}) const {
    return name.isEmpty() ? dir_.path() : dir_.filePath(name);
  }
  QString Write(const QString& name, const QByteArray& content) const {
    QFile file(Path(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return file.fileName();
  }
  // A local store file holding the items, written through the store itself.
  QString Store(const QString& name, const std::vector<std::pair<std::string, std::string>>& items,
                const std::string& password = {}) const {
    const std::string path = Path(name).toStdString();
    CLedgerwellStand store;
    std::string error;
    store.Open(path, error);
    for (const auto& [item, value] : items) store.SetValue(item, value);
    if (!password.empty()) store.SetPassword(password);
    EXPECT_EQ(store.Save(path, error), 0) << error;
    return Path(name);
  }
  // Another program replaces the store file the way sync tools do: a new
  // file written beside it and renamed over it.
  void ReplaceStore(const QString& name, const std::vector<std::pair<std::string, std::string>>& items,
                    const std::string& password = {}) const {
    QFile::remove(Path(name + ".incoming"));
    Store(name + ".incoming", items, password);
    ASSERT_EQ(::rename(Path(name + ".incoming").toLocal8Bit().constData(), Path(name).toLocal8Bit().constData()), 0);
  }
  void ReplaceFile(const QString& name, const QByteArray& content) const {
    Write(name + ".incoming", content);
    ASSERT_EQ(::rename(Path(name + ".incoming").toLocal8Bit().constData(), Path(name).toLocal8Bit().constData()), 0);
  }

 private:
  QTemporaryDir dir_;
  QString cwd_;
  std::vector<std::pair<const char*, QByteArray>> saved_;
};
