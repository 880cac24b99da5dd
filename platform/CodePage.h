// Text conversion between the system code page, UTF-8 and UTF-16.
//
// The "system code page" is the code set of the process locale
// (nl_langinfo(CODESET) after setlocale(LC_ALL, "")), UTF-8 when the locale is
// C or POSIX. Tests may pin another one (e.g. "GB18030") to check byte rules.
//
// Replacement rule: conversion never stops early and never drops the rest of a
// text. A byte sequence that is invalid in the source code set becomes U+FFFD
// on the way to UTF-16/UTF-8 (one per offending byte); a character that the
// target code page cannot hold becomes '?'. Every replacement sets *lossy.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// iconv name of the system code page ("UTF-8", "GB18030", ...).
std::string SystemCodePage();

// Pins the system code page for this process (tests); an empty name goes back
// to the locale's.
void PinSystemCodePage(const std::string& name);

// True when the system code page is UTF-8.
bool SystemCodePageIsUtf8();

// Generic conversions; fromCode/toCode are iconv names.
std::u16string DecodeToUtf16(std::string_view bytes, const std::string& fromCode, bool* lossy = nullptr);
std::string EncodeFromUtf16(std::u16string_view text, const std::string& toCode, bool* lossy = nullptr);

// System code page <-> UTF-16 / UTF-8.
std::u16string AnsiToUtf16(std::string_view ansi, bool* lossy = nullptr);
std::string Utf16ToAnsi(std::u16string_view text, bool* lossy = nullptr);
std::string AnsiToUtf8(std::string_view ansi, bool* lossy = nullptr);
std::string Utf8ToAnsi(std::string_view utf8, bool* lossy = nullptr);

// System code page <-> UTF-16 keeping every byte, for texts that are bytes to
// the system (file names, paths and values of the settings files): a byte
// that starts no valid character becomes the lone surrogate U+DC00+byte,
// which no valid text holds, and such a lone surrogate converts back to its
// byte. Valid text converts as above; *lossy is set only for a character the
// code page cannot hold ('?').
std::u16string AnsiToUtf16Kept(std::string_view ansi);
std::string Utf16ToAnsiKept(std::u16string_view text, bool* lossy = nullptr);

// UTF-8 <-> UTF-16 (always exact for valid input).
std::u16string Utf8ToUtf16(std::string_view utf8, bool* lossy = nullptr);
std::string Utf16ToUtf8(std::u16string_view text, bool* lossy = nullptr);

// Length in bytes of the character that starts at text[pos] in the system code
// page (1 for single-byte characters and for bytes that start no valid
// character); never runs past the end of text.
size_t AnsiCharLength(std::string_view text, size_t pos);

// Whether a and b are the same bytes but for the case of ASCII letters, as
// names of settings compare in a single-byte code page.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace platform
