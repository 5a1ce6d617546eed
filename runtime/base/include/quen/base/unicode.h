#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode helpers. Every character count, offset and slice in the project is in Unicode scalar
// values of UTF-8 text unless bytes are named; these are the one place that does that arithmetic.
namespace quen::unicode {

// Full (not simple) lower-casing, locale-independent: "Straße" stays, "İ" becomes "i̇".
std::string to_lower(std::string_view text);

bool is_white_space(char32_t c);  // Unicode White_Space
bool is_alphabetic(char32_t c);   // Unicode Alphabetic
bool is_numeric(char32_t c);      // general categories Nd, Nl, No
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// Trims Unicode White_Space from both ends / the start / the end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Decodes the scalar at `pos` and advances `pos`. Malformed bytes decode as U+FFFD, one byte each.
char32_t decode_next(std::string_view text, size_t& pos);
void append_utf8(std::string& out, char32_t c);
std::u32string to_utf32(std::string_view text);
std::string to_utf8(std::u32string_view text);

size_t scalar_count(std::string_view text);
// Byte offset of the scalar with index `index`; text.size() when index is at or past the end.
size_t byte_offset(std::string_view text, size_t index);
// The scalars [start, end), clamped to the text.
std::string_view slice(std::string_view text, size_t start, size_t end);
// Replaces `remove` scalars at `start` with `insert` (clamped to the text).
std::string splice(std::string_view text, size_t start, size_t remove, std::string_view insert);

}  // namespace quen::unicode
