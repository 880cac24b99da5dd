// The main window as the window benchmarks measure it: a private folder under
// /tmp that holds its settings world and is removed with it, prompts answered
// by a script, and the window shown on a store.
#pragma once

#include <stdlib.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <string>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "platform/ui/Prompt.h"

namespace bench {

struct WindowOnStore {
  std::string folder;
  std::unique_ptr<CLedgerwellApp> app;
  std::unique_ptr<CLedgerwellDlg> window;
  platform::ui::ScriptedPromptService* prompts = nullptr;

  // prefix names the private folder.
  explicit WindowOnStore(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    folder = mkdtemp(pattern.data());
  }
  ~WindowOnStore() {
    window.reset();
    app.reset();
    std::filesystem::remove_all(folder);
  }
  WindowOnStore(const WindowOnStore&) = delete;
  WindowOnStore& operator=(const WindowOnStore&) = delete;

  void Open(const std::string& store) {
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    auto scripted = std::make_unique<platform::ui::ScriptedPromptService>();
    prompts = scripted.get();
    platform::ui::InstallPrompts(std::move(scripted));
    app = std::make_unique<CLedgerwellApp>("QuilleryBench");
    window = std::make_unique<CLedgerwellDlg>(*app);
    window->show();
    window->OpenDataFile(QString::fromStdString(store));
  }
};

}  // namespace bench
