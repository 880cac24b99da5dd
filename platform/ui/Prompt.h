// Every modal question the programs ask goes through one prompt service: the
// real one shows Qt dialogs, tests install a scripted one that answers from a
// list and records any prompt nobody expected.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform::ui {

// YesNoKeepByDefault: Enter answers No, for a Yes that throws something away.
enum class Buttons { Ok, OkCancel, YesNo, YesNoKeepByDefault, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// A file chooser's starting point and filter ("Stores (*.qly *.mdb)").
struct FileQuery {
  QString title;
  QString start;   // folder or file the chooser starts at
  QString filter;
  // An open chooser that may name a file which does not exist yet (a new
  // store is made by opening it).
  bool mayCreate = false;
};

class PromptService {
 public:
  virtual ~PromptService() = default;
  virtual Answer Message(QWidget* parent, const QString& text, const QString& caption,
                         Buttons buttons, Icon icon) = 0;
  // Each chooser answers nothing when the user cancels.
  virtual std::optional<QString> OpenFile(QWidget* parent, const FileQuery& query) = 0;
  virtual std::optional<QString> SaveFile(QWidget* parent, const FileQuery& query) = 0;
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& title,
                                              const QString& start) = 0;
  virtual std::optional<QString> Password(QWidget* parent, const QString& title,
                                          const QString& label) = 0;
  // How to edit an embedded-file item; answers the chooser's end code
  // (6 edit the file, 7 replace it by text, 9 view it, anything else cancels).
  virtual int FileOperation(QWidget* parent, const QString& title,
                            const QString& information) = 0;
  // A date and time "YYYY-MM-DD HH:MM:SS" picked starting from value.
  virtual std::optional<QString> DateTime(QWidget* parent, const QString& caption,
                                          const QString& value) = 0;
};

// The installed service (the Qt one until something else is installed).
PromptService& Prompts();
// Installs a service and answers the one it replaces.
std::unique_ptr<PromptService> InstallPrompts(std::unique_ptr<PromptService> service);

// The caption of the program's message boxes: its file name without extension.
QString ProgramCaption();

// A message box captioned with the program's name.
Answer MessageBox(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
                  Icon icon = Icon::None);

class QtPromptService : public PromptService {
 public:
  Answer Message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                 Icon icon) override;
  std::optional<QString> OpenFile(QWidget* parent, const FileQuery& query) override;
  std::optional<QString> SaveFile(QWidget* parent, const FileQuery& query) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title,
                                      const QString& start) override;
  std::optional<QString> Password(QWidget* parent, const QString& title,
                                  const QString& label) override;
  // The chooser belongs to the main program, whose own service shows it;
  // this one answers cancel (2).
  int FileOperation(QWidget* parent, const QString& title, const QString& information) override;
  // The date-time picker also belongs to the main program; this one cancels.
  std::optional<QString> DateTime(QWidget* parent, const QString& caption,
                                  const QString& value) override;
};

// Answers prompts from a script, in order. A prompt that does not match the
// next expected one (kind, text and, when given, caption) is recorded as a
// failure and answered the way a user who backs out would answer it.
class ScriptedPromptService : public PromptService {
 public:
  enum class Kind { Message, OpenFile, SaveFile, ChooseFolder, Password, FileOperation, DateTime };

  // whileShown runs while the box is up, as things that happen meanwhile.
  void ExpectMessage(const QString& text, Answer answer, const QString& caption = {},
                     std::function<void()> whileShown = {});
  void ExpectChoice(Kind kind, std::optional<QString> result);
  // The embedded-file chooser answers code; a title, when given, must match.
  void ExpectFileOperation(int code, const QString& title = {});

  // One line per prompt shown: "<kind>|<caption or title>|<text or start>".
  const QStringList& Shown() const { return shown_; }
  const QStringList& Failures() const { return failures_; }
  // True when every expected prompt was shown.
  bool Finished() const { return script_.empty(); }

  Answer Message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                 Icon icon) override;
  std::optional<QString> OpenFile(QWidget* parent, const FileQuery& query) override;
  std::optional<QString> SaveFile(QWidget* parent, const FileQuery& query) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title,
                                      const QString& start) override;
  std::optional<QString> Password(QWidget* parent, const QString& title,
                                  const QString& label) override;
  // Backing out of the chooser cancels (2).
  int FileOperation(QWidget* parent, const QString& title, const QString& information) override;
  std::optional<QString> DateTime(QWidget* parent, const QString& caption,
                                  const QString& value) override;

 private:
  struct Step {
    Kind kind;
    QString text;
    QString caption;
    Answer answer = Answer::Ok;
    std::optional<QString> result;
    std::function<void()> whileShown;
    int code = 0;
  };
  const Step* Take(Kind kind, const QString& caption, const QString& text);
  std::optional<QString> Choice(Kind kind, const QString& caption, const QString& text);

  std::deque<Step> script_;
  Step current_;
  QStringList shown_;
  QStringList failures_;
};

}  // namespace platform::ui
