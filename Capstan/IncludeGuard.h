// The text work of the include-guard tool, apart from its file handling, so
// that every rule of it can be checked on bytes alone.
#pragma once

#include <string>

namespace capstan {

// The whole new content of a file whose old content is bytes: an
// include-guard block whose macro is made from the text, with CR LF line
// ends. Which bytes form one character follows the LC_CTYPE locale.
std::string IncludeGuardBlock(const std::string& bytes);

}  // namespace capstan
