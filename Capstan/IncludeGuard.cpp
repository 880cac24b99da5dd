#include "Capstan/IncludeGuard.h"

#include <algorithm>
#include <cwchar>

namespace capstan {

namespace {

// The text as the edit area meant it: line breaks arrive as CR LF and become
// one LF, a Ctrl-Z byte ends the text, and so does the first NUL.
std::string TextOf(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1A' || c == '\0')
            break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += c;
    }
    return text;
}

// Upper-cases ASCII letters that stand as characters of their own in the
// locale's code set. In GBK and similar code sets a trail byte of a Chinese
// character can be 0x61..0x7A; changing it would turn the character into a
// different one. A character cut off at the end keeps its bytes.
void UpperCaseAsciiCharacters(std::string& text)
{
    std::mbstate_t state{};
    size_t i = 0;
    while (i < text.size()) {
        size_t length = std::mbrlen(&text[i], text.size() - i, &state);
        if (length == static_cast<size_t>(-2))
            return;
        if (length == static_cast<size_t>(-1) || length == 0) {
            state = std::mbstate_t{};
            length = 1;
        }
        if (length == 1 && text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
        i += length;
    }
}

// Tabs, line feeds, "-", "/" and every other byte stay as they are.
std::string MacroOf(std::string text)
{
    std::replace(text.begin(), text.end(), '.', '_');
    std::replace(text.begin(), text.end(), ' ', '_');
    UpperCaseAsciiCharacters(text);
    return text;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The whole new content of the file. The blanks after the keywords and at
// the line ends are part of the layout the main program has always produced.
std::string GuardBlock(const std::string& macro)
{
    const std::string name = WithCrLf(macro);
    return "#ifndef " + name + " \r\n"
         + "#define  " + name + " \r\n"
         + "#endif     \r\n";
}

}  // namespace

std::string IncludeGuardBlock(const std::string& bytes)
{
    return GuardBlock(MacroOf(TextOf(bytes)));
}

}  // namespace capstan
