// The answers of the embedded-file chooser (the prompt service's
// FileOperation): what the item view does with an embedded file. The chooser
// dialog ends with these codes.
#pragma once

namespace file_operation {

inline constexpr int kEditFile = 6;
inline constexpr int kReplaceByText = 7;
inline constexpr int kViewFile = 9;
inline constexpr int kCancel = 2;

}  // namespace file_operation
