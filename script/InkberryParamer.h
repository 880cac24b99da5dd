// The application's script parameter object: a parameter bag and a script
// runner in one. Event and tool scripts run in its runner; their natives
// SetValue(name, value) and GetValue(name) go to its bag, where a fixed set of
// names reads or drives the main program instead of being kept, and every
// other name is kept for later scripts until the program ends.
//
// UI thread only: the natives call the main program directly.
#pragma once

#include <string>

#include "script/JsRun.h"
#include "script/Para.h"

// What the parameter object reaches of the main program. Texts are bytes of
// the system code page. Without a main window the window's names read empty
// and its actions do nothing; the settings still work.
class ParamerHost {
 public:
  virtual ~ParamerHost() = default;

  // Path of the store open in the main window; empty when none.
  virtual std::string GetDataFile() = 0;
  // Path of the configuration INI; empty in registry mode.
  virtual std::string GetConfigFile() = 0;
  // The main window's item name and edit text, taken from its controls first.
  virtual std::string GetItemName() = 0;
  virtual std::string GetEditText() = 0;
  // Opens the item of a store, committing the shown item's pending edit.
  virtual void OpenFileItem(const std::string& file, const std::string& item) = 0;
  // Puts the text in the edit area as the user's edit and saves as the save
  // command does (the item takes the text only in edit mode).
  virtual void SetEditTextAndSave(const std::string& text) = 0;
  // Switches the program to that configuration INI file, as putting a work
  // set in use does.
  virtual void LoadConfigFile(const std::string& path) = 0;
  virtual void ReportProgress(const std::string& caption, int done, int total) = 0;
  virtual void HideProgress() = 0;

  // The program's settings: the configuration INI, or the registry.
  virtual std::string ReadSetting(const std::string& section, const std::string& key,
                                  const std::string& def) = 0;
  virtual void WriteSetting(const std::string& section, const std::string& key,
                            const std::string& value) = 0;
  virtual int ReadSettingInt(const std::string& section, const std::string& key, int def) = 0;
  virtual int WriteSettingInt(const std::string& section, const std::string& key, int value) = 0;
};

class CInkberryParamer : public CPara, public LJsRun {
 public:
  // The engine and scope are ready, with SetValue and GetValue on the scope.
  // host must outlive the object.
  explicit CInkberryParamer(ParamerHost& host);
  ~CInkberryParamer() override;
  CInkberryParamer(const CInkberryParamer&) = delete;
  CInkberryParamer& operator=(const CInkberryParamer&) = delete;

  // 1 when the name is one the object answers itself (out filled), else 0.
  int OnGetValue(const std::string& name, std::string& out) override;
  // 1 when the name is one the object acts on (action done), else 0, and the
  // bag keeps the value.
  int OnSetValue(const std::string& name, const std::string& value) override;
  // False when SetValue or GetValue could not be defined.
  bool DefineNatives() override;

  // The live parameter object the natives act on, whichever runner's script
  // calls them; null when there is none.
  static CInkberryParamer* Live();

 private:
  void SetProgress(const std::string& value);

  ParamerHost& host_;
};
