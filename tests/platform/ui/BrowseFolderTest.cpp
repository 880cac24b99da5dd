// The folder chooser answers through the prompt service.
#include <gtest/gtest.h>

#include "platform/ui/BrowseFolder.h"
#include "platform/ui/Prompt.h"

using namespace platform::ui;

TEST(BrowseFolder, ChoiceIsStoredAndCancelEmptiesTheFolder) {
  auto scripted = std::make_unique<ScriptedPromptService>();
  ScriptedPromptService* prompts = scripted.get();
  prompts->ExpectChoice(ScriptedPromptService::Kind::ChooseFolder, QString("/home/u/导出"));
  prompts->ExpectChoice(ScriptedPromptService::Kind::ChooseFolder, std::nullopt);
  std::unique_ptr<PromptService> previous = InstallPrompts(std::move(scripted));

  QString folder = "/home/u/start";
  EXPECT_TRUE(BrowseFolder(folder, "选择一个目录", "选择导出目录", nullptr));
  EXPECT_EQ(folder, QString("/home/u/导出"));
  EXPECT_FALSE(BrowseFolder(folder, "选择一个目录", "选择导出目录", nullptr));
  EXPECT_TRUE(folder.isEmpty());

  // The chooser opens at the folder held before the call, under the title.
  EXPECT_EQ(prompts->Shown().first(), QString("folder|选择一个目录|/home/u/start"));
  EXPECT_TRUE(prompts->Failures().isEmpty()) << prompts->Failures().join('\n').toStdString();
  InstallPrompts(std::move(previous));
}
