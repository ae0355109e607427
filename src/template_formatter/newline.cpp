// Newline detection and normalisation, and the re-emission of formatted expressions.
#include "template_formatter/newline.h"

#include <vector>

#include "template_formatter/source.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_formatter {

// Turns formatted expression text back into a "{{ }}" expression in the document's own newline
// style. The emitter first reduces breaks to line feeds, because the splitter looks for nothing
// else. The split lines are views, so the normalised string must outlive them.
std::string_view formatter_detect_newline(std::string_view text) {
  size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos || text[at] == '\n') return "\n";
  if (at + 1 < text.size() && text[at + 1] == '\n') return "\r\n";
  return "\r";
}

std::string formatter_normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // Skips the second half of a pair, so "a\r\nb" yields one break while "\n\r" yields two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string_view> formatter_split_lines(std::string_view normalized, bool final_empty_line) {
  std::vector<std::string_view> lines;
  std::string_view rest = normalized;
  // With the flag set, the loop runs once more on an empty rest, so "a\n" gives "a" and "" instead
  // of just "a".
  while (final_empty_line || !rest.empty()) {
    size_t at = rest.find('\n');
    if (at == std::string_view::npos) {
      lines.push_back(rest);
      break;
    }
    lines.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  return lines;
}

std::optional<std::string> formatter_emit_expression(std::string_view formatted, uint32_t indent,
                                                     std::string_view newline, bool multi_line_source,
                                                     size_t max_size) {
  bool formatted_breaks = has_line_break(formatted);
  // An expression written over several lines keeps the block form even when its formatted text
  // fits on one.
  if (!multi_line_source && !formatted_breaks) {
    std::string_view trimmed = template_parser::trim_unicode_whitespace(formatted);
    if (trimmed.size() + 6 > max_size) return std::nullopt;
    return "{{ " + std::string(trimmed) + " }}";
  }
  std::string normalized = formatter_normalize_newlines(formatted);
  std::vector<std::string_view> lines = formatter_split_lines(normalized, false);
  // "{{", a break, each line at indent + 2 after a break but the first, a break, indent, "}}".
  size_t size = 4 + 2 * newline.size() + indent;
  // With indent 4, "\n" and lines "a" and "b", the size is 10 + 7 + 8 = 25 bytes.
  for (size_t i = 0; i < lines.size(); ++i) size += (i > 0 ? newline.size() : 0) + indent + 2 + lines[i].size();
  if (size > max_size) return std::nullopt;
  std::string out = "{{";
  out.reserve(size);
  out.append(newline);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.append(newline);
    out.append(indent + 2, ' ');
    out.append(lines[i]);
  }
  out.append(newline);
  out.append(indent, ' ');
  out.append("}}");
  return out;
}

}  // namespace yelmo::template_formatter
