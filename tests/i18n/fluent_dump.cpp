// Test tool: parses a Fluent file with the catalog parser and prints the tree as JSON in the
// shape of the published Fluent reference fixtures (adjacent text elements joined, comment lines
// joined with "\n"). With --spans, nodes also carry "span" objects of byte offsets and Junk its
// annotations in full, for comparison with a reference parser run with spans.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "i18n/fluent/parser.h"

namespace fluent = yelmo::i18n::fluent;

namespace {

// main sets this while it reads the arguments, before the first node is written, so one dump
// cannot mix nodes with and without spans. Annotation spans don't depend on it.
bool with_spans = false;

void put_string(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters below.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      // Six characters and the terminating NUL need seven bytes.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Writes its own leading comma, so the caller must already have written at least one field of the
// open object.
void put_span(std::string& out, fluent::Span span) {
  if (!with_spans) return;
  out += ",\"span\":{\"type\":\"Span\",\"start\":" + std::to_string(span.start) +
         ",\"end\":" + std::to_string(span.end) + "}";
}

void put_identifier(std::string& out, const fluent::Identifier& id) {
  out += "{\"type\":\"Identifier\",\"name\":";
  put_string(out, id.name.view());
  put_span(out, id.span);
  out += "}";
}

// The key is already written by the caller, so an absent identifier has to produce a value: null.
void put_optional_identifier(std::string& out, const std::optional<fluent::Identifier>& id) {
  if (id) put_identifier(out, *id);
  else out += "null";
}

// Patterns hold placeables, placeables hold expressions, and the variants of a select expression
// hold patterns again, so these functions call each other in a circle.
void put_expression(std::string& out, const fluent::Expression& expression);
void put_inline(std::string& out, const fluent::InlineExpression& expression);

// Collects text elements in a buffer and writes them as one node when a placeable or the end of
// the pattern is reached. Slices "a\n" and "b" come out as the single value "a\nb".
void put_pattern(std::string& out, const fluent::Pattern& pattern) {
  out += "{\"type\":\"Pattern\",\"elements\":[";
  bool first = true;
  std::string text;
  fluent::Span text_span;
  bool in_text = false;
  // Writes the pending run, if there is one, and resets the state for the next. It shares first
  // with the placeable branch, so commas stay right whichever kind of element comes first.
  auto flush = [&] {
    if (!in_text) return;
    if (!first) out += ",";
    first = false;
    out += "{\"type\":\"TextElement\",\"value\":";
    put_string(out, text);
    put_span(out, text_span);
    out += "}";
    text.clear();
    in_text = false;
  };
  for (const auto& element : pattern.elements) {
    if (const auto* t = std::get_if<fluent::TextElement>(&element.node)) {
      // The start comes from the first slice and the end from the last, so the span also covers
      // source bytes between slices that are in neither. For "k = a\n    b" the value has 3 bytes,
      // but the span is 4 to 11 because it includes the indent.
      if (!in_text) text_span.start = t->value.start();
      text_span.end = t->value.end();
      text += t->value.view();
      in_text = true;
      continue;
    }
    // The text before the placeable must go out first; this also clears first, which the comma
    // test below relies on.
    flush();
    if (!first) out += ",";
    first = false;
    const auto& placeable = std::get<fluent::Placeable>(element.node);
    out += "{\"type\":\"Placeable\",\"expression\":";
    put_expression(out, *placeable.expression);
    put_span(out, placeable.span);
    out += "}";
  }
  // Text after the last placeable, such as the "!" in "Hi { $name }!", is still pending here and
  // would be lost.
  flush();
  out += "]";
  put_span(out, pattern.span);
  out += "}";
}

// Both lists are written even when empty, so a call without arguments gives two empty arrays.
void put_arguments(std::string& out, const fluent::CallArguments& arguments) {
  out += "{\"type\":\"CallArguments\",\"positional\":[";
  for (size_t i = 0; i < arguments.positional.size(); ++i) {
    if (i) out += ",";
    put_inline(out, arguments.positional[i]);
  }
  out += "],\"named\":[";
  for (size_t i = 0; i < arguments.named.size(); ++i) {
    if (i) out += ",";
    out += "{\"type\":\"NamedArgument\",\"name\":";
    put_identifier(out, arguments.named[i].name);
    out += ",\"value\":";
    put_inline(out, arguments.named[i].value);
    put_span(out, arguments.named[i].span);
    out += "}";
  }
  out += "]";
  put_span(out, arguments.span);
  out += "}";
}

// Each branch opens the object and writes its own fields but leaves it open; the shared tail adds
// the span and the closing brace. A new branch must do the same.
void put_inline(std::string& out, const fluent::InlineExpression& expression) {
  using namespace fluent;
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, StringLiteral> || std::is_same_v<T, NumberLiteral>) {
          out += std::is_same_v<T, StringLiteral> ? "{\"type\":\"StringLiteral\",\"value\":"
                                                  : "{\"type\":\"NumberLiteral\",\"value\":";
          // The text goes out as the tree holds it; Fluent escapes are not decoded here.
          put_string(out, node.value.view());
        } else if constexpr (std::is_same_v<T, VariableReference>) {
          out += "{\"type\":\"VariableReference\",\"id\":";
          put_identifier(out, node.id);
        } else if constexpr (std::is_same_v<T, MessageReference>) {
          out += "{\"type\":\"MessageReference\",\"id\":";
          put_identifier(out, node.id);
          out += ",\"attribute\":";
          put_optional_identifier(out, node.attribute);
        } else if constexpr (std::is_same_v<T, TermReference>) {
          out += "{\"type\":\"TermReference\",\"id\":";
          put_identifier(out, node.id);
          out += ",\"attribute\":";
          put_optional_identifier(out, node.attribute);
          out += ",\"arguments\":";
          // A term can be referenced without a call, which gives null. A function reference has
          // its arguments by value and needs no such case.
          if (node.arguments) put_arguments(out, *node.arguments);
          else out += "null";
        } else if constexpr (std::is_same_v<T, FunctionReference>) {
          out += "{\"type\":\"FunctionReference\",\"id\":";
          put_identifier(out, node.id);
          out += ",\"arguments\":";
          put_arguments(out, node.arguments);
        } else {
          // The remaining alternative is a placeable inside a placeable, as in { { $x } }. The
          // parser turns nesting beyond kMaxNestingDepth into Junk, which bounds the recursion.
          out += "{\"type\":\"Placeable\",\"expression\":";
          put_expression(out, *node.expression);
        }
        put_span(out, node.span);
        out += "}";
      },
      expression.node);
}

// An inline expression gets no wrapper object of its own; only a select expression adds a node
// here.
void put_expression(std::string& out, const fluent::Expression& expression) {
  if (const auto* inline_expression = std::get_if<fluent::InlineExpression>(&expression.node)) {
    put_inline(out, *inline_expression);
    return;
  }
  const auto& select = std::get<fluent::SelectExpression>(expression.node);
  out += "{\"type\":\"SelectExpression\",\"selector\":";
  put_inline(out, select.selector);
  out += ",\"variants\":[";
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const auto& variant = select.variants[i];
    if (i) out += ",";
    out += "{\"type\":\"Variant\",\"key\":";
    // A key is either a name, as in [one], or a number, as in [1].
    if (const auto* id = std::get_if<fluent::Identifier>(&variant.key)) {
      put_identifier(out, *id);
    } else {
      const auto& number = std::get<fluent::NumberLiteral>(variant.key);
      out += "{\"type\":\"NumberLiteral\",\"value\":";
      put_string(out, number.value.view());
      put_span(out, number.span);
      out += "}";
    }
    out += ",\"value\":";
    put_pattern(out, variant.value);
    out += variant.is_default ? ",\"default\":true" : ",\"default\":false";
    put_span(out, variant.span);
    out += "}";
  }
  out += "]";
  put_span(out, select.span);
  out += "}";
}

void put_comment(std::string& out, const fluent::Comment& comment) {
  const char* type = comment.level == fluent::CommentLevel::kComment ? "Comment"
                     : comment.level == fluent::CommentLevel::kGroup ? "GroupComment"
                                                                     : "ResourceComment";
  out += std::string("{\"type\":\"") + type + "\",\"content\":";
  std::string content;
  for (size_t i = 0; i < comment.lines.size(); ++i) {
    // The separator goes before every line but the first, so empty comment lines survive: "a", ""
    // and "b" give "a\n\nb".
    if (i) content += "\n";
    content += comment.lines[i].view();
  }
  put_string(out, content);
  put_span(out, comment.span);
  out += "}";
}

// Writes the fields that messages and terms share. The caller writes the type before and the
// closing brace after. has_value is false for a message without a pattern, and value is then null.
template <typename Entry>
void put_entry_fields(std::string& out, const Entry& entry, bool has_value) {
  out += "\"id\":";
  put_identifier(out, entry.id);
  out += ",\"value\":";
  // A message's value is optional and a term's is not, so the dereference must be chosen at
  // compile time. The explicit return type hands back a reference instead of copying the pattern,
  // and the lambda runs only once has_value is known to be true.
  if (has_value) put_pattern(out, [&]() -> const fluent::Pattern& {
    if constexpr (std::is_same_v<Entry, fluent::Message>) return *entry.value;
    else return entry.value;
  }());
  else out += "null";
  out += ",\"attributes\":[";
  for (size_t i = 0; i < entry.attributes.size(); ++i) {
    if (i) out += ",";
    out += "{\"type\":\"Attribute\",\"id\":";
    put_identifier(out, entry.attributes[i].id);
    out += ",\"value\":";
    put_pattern(out, entry.attributes[i].value);
    put_span(out, entry.attributes[i].span);
    out += "}";
  }
  out += "],\"comment\":";
  if (entry.comment) put_comment(out, *entry.comment);
  else out += "null";
  put_span(out, entry.span);
}

// Unlike put_span, this writes the span whether or not --spans was given. The arguments array
// holds one string, or none when the error has no argument.
void put_annotation(std::string& out, const fluent::ParseError& error) {
  out += "{\"type\":\"Annotation\",\"code\":";
  put_string(out, error.code());
  out += ",\"arguments\":[";
  if (!error.argument.empty()) put_string(out, error.argument);
  out += "],\"message\":";
  put_string(out, error.message());
  out += ",\"span\":{\"type\":\"Span\",\"start\":" + std::to_string(error.span.start) +
         ",\"end\":" + std::to_string(error.span.end) + "}}";
}

}  // namespace

// The whole tree is built in memory and written at the end, so the failures that return 2 leave
// standard output empty. If several paths are given, the last one wins; "-" or no path reads
// standard input.
int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--spans") with_spans = true;
    else path = argument;
  }
  std::stringstream buffer;
  if (path.empty() || path == "-") {
    buffer << std::cin.rdbuf();
  } else {
    // Binary mode keeps CR LF as two bytes on platforms that translate line ends; otherwise the
    // offsets would not match the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::cerr << "cannot read " << path << "\n";
      return 2;
    }
    buffer << file.rdbuf();
  }
  auto parsed = fluent::parse_resource(buffer.str());
  // Syntax errors don't end up here: they are Junk entries in the body, and the tool still returns
  // 0 for them.
  if (!parsed) {
    std::cerr << "source too large\n";
    return 2;
  }
  const fluent::Resource& resource = *parsed;
  std::string out = "{\"type\":\"Resource\",\"body\":[";
  for (size_t i = 0; i < resource.body.size(); ++i) {
    if (i) out += ",";
    const auto& entry = resource.body[i].node;
    if (const auto* message = std::get_if<fluent::Message>(&entry)) {
      out += "{\"type\":\"Message\",";
      put_entry_fields(out, *message, message->value.has_value());
      out += "}";
    } else if (const auto* term = std::get_if<fluent::Term>(&entry)) {
      out += "{\"type\":\"Term\",";
      put_entry_fields(out, *term, true);
      out += "}";
    } else if (const auto* comment = std::get_if<fluent::Comment>(&entry)) {
      put_comment(out, *comment);
    } else {
      const auto& junk = std::get<fluent::Junk>(entry);
      out += "{\"type\":\"Junk\",\"annotations\":[";
      for (size_t k = 0; k < junk.annotations.size(); ++k) {
        if (k) out += ",";
        put_annotation(out, junk.annotations[k]);
      }
      out += "],\"content\":";
      put_string(out, junk.content.view());
      put_span(out, junk.span);
      out += "}";
    }
  }
  out += "]";
  // The root's span is built from the size of the source and covers all of it, including blanks
  // outside any entry.
  if (with_spans) out += ",\"span\":{\"type\":\"Span\",\"start\":0,\"end\":" + std::to_string(resource.source->size()) + "}";
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
