// What the list editor's tests share: the command lines the main program
// builds, and a scripted prompt service installed for one test.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "platform/ui/Prompt.h"

namespace rowan_test {

inline const QString kProgram = QStringLiteral("/opt/Quillery 1/Rowan_Panel");

inline const QString kEventChoices = QStringLiteral(
    "事件名称:|Cap=启动脚本&Val=EVENT_NAME_STARTED|Cap=关闭脚本&Val=EVENT_NAME_CLOSED"
    "|Cap=装入配置文件脚本&Val=EVENT_NAME_LOADED_CONF|Cap=装入数据文件脚本&Val=EVENT_NAME_LOADED_DATA"
    "|Cap=关闭数据文件脚本&Val=EVENT_NAME_CLOSE_DATA|Cap=数据项切换脚本&Val=EVENT_NAME_CHANGE_DATA");

// The list command lines of the main program, program path first.
inline QStringList MainFilesLine(const QString& ini) {
  return {kProgram, "编辑固工作集主要文件", "主要文件:", "文件", ini, "FixedFile", "FixedFile_",
          "FixedFileDefault", "FixedFileNumber"};
}
inline QStringList FixedFlowLine(const QString& ini) {
  return {kProgram, "编辑固定数据内容", "名称:", "文件:", ini, "fixed_work_flow",
          "fixed_work_flow_item_", "fixed_work_flow_default", "fixed_work_flow_num",
          "fixed_work_flow_name_"};
}
inline QStringList ToolsLine(const QString& ini) {
  return {kProgram, "Quillery 插件配置", "工具描述:", "执行文件:", ini, "ADDIN_TOOL_SEG",
          "ADDIN_TOOL_NAME_", "ADDIN_TOOL_DEF", "ADDIN_TOOL_NUM", "ADDIN_TOOL_NAME2_"};
}
inline QStringList EventScriptsLine(const QString& ini) {
  return {kProgram, "编辑事件处理脚本", kEventChoices, "事件脚本:", ini, "EventScript",
          "EventScriptName_", "EventScriptDefault", "EventScriptNumber", "EventScriptFile_"};
}
inline QStringList ExportListLine(const QString& ini) {
  return {kProgram, "配置工作集描述", "数据项目:", "存放路径:", ini, "EXPORT_ALL_FILE_SEG",
          "EXPORT_ALL_FILE_NAME_", "EXPORT_ALL_FILE_DEF", "EXPORT_ALL_FILE_NUM",
          "EXPORT_ALL_FILE_NAME2_"};
}

// Installs a scripted prompt service for the life of the object and puts the
// previous one back; any prompt nobody expected fails the test.
class ScopedPrompts {
 public:
  ScopedPrompts() {
    auto scripted = std::make_unique<platform::ui::ScriptedPromptService>();
    prompts_ = scripted.get();
    previous_ = platform::ui::InstallPrompts(std::move(scripted));
  }
  ~ScopedPrompts() {
    if (!lenient_) {
      EXPECT_TRUE(prompts_->Failures().isEmpty()) << prompts_->Failures().join('\n').toStdString();
    }
    EXPECT_TRUE(prompts_->Finished()) << "an expected prompt was not shown";
    platform::ui::InstallPrompts(std::move(previous_));
  }
  platform::ui::ScriptedPromptService* operator->() const { return prompts_; }
  // For texts that are not the system's own (libcurl's): every box is
  // answered as a user who backs out would, and the test reads Shown().
  void Lenient() { lenient_ = true; }

 private:
  platform::ui::ScriptedPromptService* prompts_ = nullptr;
  std::unique_ptr<platform::ui::PromptService> previous_;
  bool lenient_ = false;
};

}  // namespace rowan_test
