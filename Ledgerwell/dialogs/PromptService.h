// The program's prompt service: the standard Qt prompts, with passwords, the
// embedded-file chooser and dates asked through the program's own dialogs.
#pragma once

#include <QString>

#include <optional>

#include "platform/ui/Prompt.h"

class LedgerwellPromptService : public platform::ui::QtPromptService {
 public:
  std::optional<QString> Password(QWidget* parent, const QString& title,
                                  const QString& label) override;
  int FileOperation(QWidget* parent, const QString& title, const QString& information) override;
  std::optional<QString> DateTime(QWidget* parent, const QString& caption,
                                  const QString& value) override;
};
