// The document newline: every line break the formatter writes uses the convention of the first
// line break of the text, and the re-emission of "{{ }}" expressions around formatted Python.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yelmo::template_formatter {

// "\n", "\r\n" or "\r" from the first line break of `text`; "\n" when there is none.
std::string_view formatter_detect_newline(std::string_view text);
// Every "\r\n" and lone "\r" as "\n".
std::string formatter_normalize_newlines(std::string_view text);
// `normalized` (line feeds only) split at its line feeds. With `final_empty_line` a trailing line
// feed (or an empty text) yields a last empty line; without it, it adds none.
std::vector<std::string_view> formatter_split_lines(std::string_view normalized, bool final_empty_line);
// "{{ text }}" for a one-line expression written on one line; otherwise the block form, every line
// indented by indent + 2 spaces and the closing "}}" at `indent`, breaks written as `newline`. No
// value when the text would be longer than `max_size` bytes (its size is known before it is written).
std::optional<std::string> formatter_emit_expression(std::string_view formatted, uint32_t indent,
                                                     std::string_view newline, bool multi_line_source,
                                                     size_t max_size);

}  // namespace yelmo::template_formatter
