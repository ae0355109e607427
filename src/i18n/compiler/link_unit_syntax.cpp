// The Fluent syntax tree's JSON form in link units (link_unit_syntax.h).
#include "i18n/compiler/link_unit_syntax.h"

#include <algorithm>
#include <string>
#include <utility>

#include "i18n/fluent/parser.h"
#include "support/json_writer.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {
namespace {

using support::ByteBuffer;
using support::JsonArrayWriter;
using support::JsonKind;
using support::JsonObjectWriter;
using support::json_write_string;
using support::unexpected;

// --- writing -----------------------------------------------------------------------------------
// Trees come from the parser or from the reader below, both of which bound their nesting, so the
// recursion here stays shallow.

void write_text(const fluent::Text& text, ByteBuffer& out) {
  // A Text becomes a three-element array of its bytes, start and end, so "hi" at offset 5 is
  // written as ["hi",5,7]. parsed_source_text_deserialize reads the same three slots in this order
  // and refuses them when end minus start differs from the byte length.
  JsonArrayWriter array(out);
  json_write_string(array.item(), text.view());
  support::json_write_unsigned(array.item(), text.start());
  support::json_write_unsigned(array.item(), text.end());
  array.close();
}

// Writes the name alone. The identifier's span is not stored, because the reader takes it back
// from the name's own offsets.
void write_identifier(const fluent::Identifier& id, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text(id.name, object.member("name"));
  object.close();
}

// An absent identifier is written as an explicit null, which optional_identifier in the reader
// turns back into an empty optional.
void write_optional_identifier(const std::optional<fluent::Identifier>& id, ByteBuffer& out) {
  if (id.has_value()) {
    write_identifier(*id, out);
  } else {
    support::json_write_null(out);
  }
}

// Declared ahead because the writers call each other in a ring: a pattern writes placeables, a
// placeable writes an expression, and an expression writes inline expressions and, through its
// variants, patterns again.
void write_pattern(const fluent::Pattern& pattern, ByteBuffer& out);
void write_expression(const fluent::Expression& expression, ByteBuffer& out);
void write_inline(const fluent::InlineExpression& expression, ByteBuffer& out);

// Opens an object whose first member is "type", the tag that union_tag looks for when it reads the
// value back. The object is returned still open, so the caller adds the other members and has to
// close it.
JsonObjectWriter open_typed(ByteBuffer& out, std::string_view type) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  json_write_string(object.member("type"), type);
  return object;
}

// Both lists are written even when empty, since kCallArgumentsShape marks "positional" and "named"
// as required. A call without arguments therefore gives two empty arrays.
void write_call_arguments(const fluent::CallArguments& arguments, ByteBuffer& out) {
  JsonObjectWriter object = open_typed(out, "CallArguments");
  JsonArrayWriter positional(object.member("positional"));
  for (const fluent::InlineExpression& argument : arguments.positional) write_inline(argument, positional.item());
  // The first array has to be closed before the next member is opened, or the second list would
  // land inside it.
  positional.close();
  JsonArrayWriter named(object.member("named"));
  for (const fluent::NamedArgument& argument : arguments.named) {
    JsonObjectWriter item = open_typed(named.item(), "NamedArgument");
    write_identifier(argument.name, item.member("name"));
    write_inline(argument.value, item.member("value"));
    item.close();
  }
  named.close();
  object.close();
}

// Shared by write_inline and write_pattern, as a placeable can stand both inside an expression and
// directly in a pattern. Its span is left out and derived again on reading.
void write_placeable(const fluent::Placeable& placeable, ByteBuffer& out) {
  JsonObjectWriter object = open_typed(out, "Placeable");
  write_expression(*placeable.expression, object.member("expression"));
  object.close();
}

// Picks the writer by the alternative the node holds. The tag strings must match the ones
// inline_of compares against, so a new kind of node needs a branch here, a branch there and an
// entry in kInlineTags.
void write_inline(const fluent::InlineExpression& expression, ByteBuffer& out) {
  if (const auto* literal = std::get_if<fluent::StringLiteral>(&expression.node)) {
    JsonObjectWriter object = open_typed(out, "StringLiteral");
    write_text(literal->value, object.member("value"));
    object.close();
  } else if (const auto* number = std::get_if<fluent::NumberLiteral>(&expression.node)) {
    JsonObjectWriter object = open_typed(out, "NumberLiteral");
    write_text(number->value, object.member("value"));
    object.close();
  } else if (const auto* function = std::get_if<fluent::FunctionReference>(&expression.node)) {
    JsonObjectWriter object = open_typed(out, "FunctionReference");
    write_identifier(function->id, object.member("id"));
    write_call_arguments(function->arguments, object.member("arguments"));
    object.close();
  } else if (const auto* message = std::get_if<fluent::MessageReference>(&expression.node)) {
    JsonObjectWriter object = open_typed(out, "MessageReference");
    write_identifier(message->id, object.member("id"));
    write_optional_identifier(message->attribute, object.member("attribute"));
    object.close();
  } else if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) {
    JsonObjectWriter object = open_typed(out, "TermReference");
    write_identifier(term->id, object.member("id"));
    write_optional_identifier(term->attribute, object.member("attribute"));
    // The member is opened once, before the branch, because both outcomes have to put exactly one
    // value after the key. Null stands for a term named without a call, which differs from a call
    // with empty lists.
    ByteBuffer& arguments = object.member("arguments");
    if (term->arguments.has_value()) {
      write_call_arguments(*term->arguments, arguments);
    } else {
      support::json_write_null(arguments);
    }
    object.close();
  } else if (const auto* variable = std::get_if<fluent::VariableReference>(&expression.node)) {
    JsonObjectWriter object = open_typed(out, "VariableReference");
    write_identifier(variable->id, object.member("id"));
    object.close();
  } else {
    // The last alternative is taken without a test. If the variant gained another kind with no
    // branch above, std::get would throw std::bad_variant_access here.
    write_placeable(std::get<fluent::Placeable>(expression.node), out);
  }
}

// An inline expression is written as itself, with no wrapper around it. A select expression is the
// one form without a "type" member; the reader knows it by having both "selector" and "variants".
void write_expression(const fluent::Expression& expression, ByteBuffer& out) {
  const auto* select = std::get_if<fluent::SelectExpression>(&expression.node);
  if (select == nullptr) {
    write_inline(std::get<fluent::InlineExpression>(expression.node), out);
    return;
  }
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_inline(select->selector, object.member("selector"));
  JsonArrayWriter variants(object.member("variants"));
  for (const fluent::Variant& variant : select->variants) {
    JsonObjectWriter item = open_typed(variants.item(), "Variant");
    // A variant key can be an identifier or a number, so unlike the identifiers written by
    // write_identifier it carries a tag. The key `one` gives an object with type "Identifier" and
    // a name; the key `1` gives type "NumberLiteral" and a value.
    ByteBuffer& key = item.member("key");
    if (const auto* name = std::get_if<fluent::Identifier>(&variant.key)) {
      JsonObjectWriter key_object = open_typed(key, "Identifier");
      write_text(name->name, key_object.member("name"));
      key_object.close();
    } else {
      JsonObjectWriter key_object = open_typed(key, "NumberLiteral");
      write_text(std::get<fluent::NumberLiteral>(variant.key).value, key_object.member("value"));
      key_object.close();
    }
    write_pattern(variant.value, item.member("value"));
    support::json_write_bool(item.member("default"), variant.is_default);
    item.close();
  }
  variants.close();
  object.close();
}

// The elements keep their source order, which the reader needs because it derives the pattern's
// span from the first and the last of them.
void write_pattern(const fluent::Pattern& pattern, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  JsonArrayWriter elements(object.member("elements"));
  for (const fluent::PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<fluent::TextElement>(&element.node)) {
      JsonObjectWriter item = open_typed(elements.item(), "TextElement");
      write_text(text->value, item.member("value"));
      item.close();
    } else {
      write_placeable(std::get<fluent::Placeable>(element.node), elements.item());
    }
  }
  elements.close();
  object.close();
}

// A comment is written as null when absent, otherwise as an object whose "content" is an array
// with one Text per line. The reader also accepts a single bare Text there, but this writer does
// not produce that form.
void write_comment(const std::optional<fluent::Comment>& comment, ByteBuffer& out) {
  if (!comment.has_value()) {
    support::json_write_null(out);
    return;
  }
  JsonObjectWriter object = JsonObjectWriter::open(out);
  JsonArrayWriter lines(object.member("content"));
  for (const fluent::Text& line : comment->lines) write_text(line, lines.item());
  lines.close();
  object.close();
}

// With no attributes this still writes an empty array, because kMessageShape and kTermShape both
// require the member.
void write_attributes(const std::vector<fluent::Attribute>& attributes, ByteBuffer& out) {
  JsonArrayWriter array(out);
  for (const fluent::Attribute& attribute : attributes) {
    JsonObjectWriter object = JsonObjectWriter::open(array.item());
    write_identifier(attribute.id, object.member("id"));
    write_pattern(attribute.value, object.member("value"));
    object.close();
  }
  array.close();
}

// --- reading -----------------------------------------------------------------------------------

constexpr Presence R = Presence::kRequired;
constexpr Presence D = Presence::kDefaulted;         // written as null: may be left out
constexpr Presence T = Presence::kOptionalInObject;  // the "type" tag, already dispatched on

// Holds the member names of one record and, at the same position, whether each may be missing. A
// name's position is also the index that read_record hands to the field callback, so the two
// arrays and the callback's cases have to stay in step.
template <size_t N>
struct Shape {
  std::string_view names[N];
  Presence presence[N];
  RecordShape shape(std::string_view expecting, std::string_view positional) const {
    // Keys that are not listed are skipped rather than refused.
    return RecordShape{expecting, positional, names, presence, UnknownKeys::kSkip};
  }
};

// In the shapes below the order of names matters: moving a name changes the index its callback
// receives. In kVariantShape, for example, "key" is index 1 and "default" is index 3, which is
// what variant() switches on.
constexpr Shape<1> kIdentifierShape{{"name"}, {R}};
constexpr Shape<1> kPatternShape{{"elements"}, {R}};
constexpr Shape<2> kValueShape{{"type", "value"}, {T, R}};           // text element, literals
// Same name member as kIdentifierShape, but with a tag in front, as variant keys are written. That
// is why variant_key reads its identifier itself instead of calling identifier().
constexpr Shape<2> kIdentifierKeyShape{{"type", "name"}, {T, R}};
constexpr Shape<2> kPlaceableShape{{"type", "expression"}, {T, R}};
// There is no "type" slot here, since a select expression is written without a tag.
constexpr Shape<2> kSelectShape{{"selector", "variants"}, {R, R}};
constexpr Shape<4> kVariantShape{{"type", "key", "value", "default"}, {T, R, R, R}};
constexpr Shape<3> kFunctionShape{{"type", "id", "arguments"}, {T, R, R}};
constexpr Shape<3> kMessageReferenceShape{{"type", "id", "attribute"}, {T, R, D}};
// Attribute and arguments may both be left out; the callback is then the only thing that would
// have filled them, so the optionals in the TermReference stay empty.
constexpr Shape<4> kTermReferenceShape{{"type", "id", "attribute", "arguments"}, {T, R, D, D}};
constexpr Shape<2> kVariableShape{{"type", "id"}, {T, R}};
constexpr Shape<3> kCallArgumentsShape{{"type", "positional", "named"}, {T, R, R}};
constexpr Shape<3> kNamedArgumentShape{{"type", "name", "value"}, {T, R, R}};
constexpr Shape<1> kCommentShape{{"content"}, {R}};
constexpr Shape<2> kAttributeShape{{"id", "value"}, {R, R}};
// The value may be missing for a message but not for a term, which is the one difference between
// this shape and kTermShape.
constexpr Shape<4> kMessageShape{{"id", "value", "attributes", "comment"}, {R, D, R, D}};
constexpr Shape<4> kTermShape{{"id", "value", "attributes", "comment"}, {R, R, R, D}};

// These lists feed the text of "unknown variant" errors. The dispatch itself compares strings in
// the reader's methods, so a tag added there should be added here too.
constexpr std::string_view kInlineTags[] = {"StringLiteral",  "NumberLiteral",     "FunctionReference",
                                            "MessageReference", "TermReference", "VariableReference",
                                            "Placeable"};
constexpr std::string_view kElementTags[] = {"TextElement", "Placeable"};
constexpr std::string_view kKeyTags[] = {"Identifier", "NumberLiteral"};
constexpr std::string_view kLiteralTags[] = {"StringLiteral", "NumberLiteral"};

// Start and end of a derived span; offsets below 0 clamp to 0.
uint32_t before(uint32_t offset, uint32_t count = 1) { return offset >= count ? offset - count : 0; }

// The reader's state across one tree: how deep placeables and call arguments nest.
struct TreeReader {
  // Raised by enter() and lowered by leave(). A failed read returns without lowering it, which
  // does no harm because the error is passed all the way up and the TreeReader is dropped with it.
  int nesting = 0;

  // Called by placeable() and call_arguments(), the two places where nesting can grow, before they
  // read their members. The count is raised first and then compared, so a depth equal to
  // kMaxNestingDepth is still accepted and the next one is refused. The stack check can stop the
  // read earlier, when little stack is left.
  JsonResult<Unit> enter(JsonReader& reader) {
    if (++nesting > fluent::kMaxNestingDepth || support::stack_is_short()) {
      return unexpected(reader.error("Fluent syntax tree nests placeables and calls too deeply"));
    }
    return Unit{};
  }
  void leave() { --nesting; }

  // Reads an untagged identifier, an object with the single member "name", and gives it the span
  // of that name.
  JsonResult<fluent::Identifier> identifier(JsonReader& reader) {
    auto name = read_record_into<fluent::Text>(
        reader, kIdentifierShape.shape("struct Identifier", "struct Identifier with 1 element"),
        [](JsonReader& rr, fluent::Text& text, size_t) { return assign(text, parsed_source_text_deserialize(rr)); });
    if (!name.ok()) return unexpected(std::move(name).error());
    fluent::Identifier id;
    // The span is read before the name is moved out on the next line.
    id.span = name->span();
    id.name = std::move(name).value();
    return id;
  }

  // take_null tells whether the value was a null. When it was not, the reader still stands at the
  // value, and identifier() reads it from there.
  JsonResult<std::optional<fluent::Identifier>> optional_identifier(JsonReader& reader) {
    auto null = take_null(reader);
    if (!null.ok()) return unexpected(std::move(null).error());
    if (null.value()) return std::optional<fluent::Identifier>();
    auto id = identifier(reader);
    if (!id.ok()) return unexpected(std::move(id).error());
    return std::optional<fluent::Identifier>(std::move(id).value());
  }

  // A union value whose tag has been read ahead: "" for a select expression (an object with
  // "selector" and "variants", or an array not led by a type), with a reader over the value again.
  struct Tagged {
    std::string tag;
    JsonReader body;
  };

  // Finds out which kind of node comes next without losing its contents. The whole value is
  // captured, which moves the caller's reader past it, then replayed twice: once for union_tag to
  // search and once as the body to parse. Callers must therefore read the node from body and not
  // from the reader they passed in.
  JsonResult<Tagged> peek_tag(JsonReader& reader, std::string_view expecting) {
    auto captured = reader.capture_value();
    if (!captured.ok()) return unexpected(std::move(captured).error());
    auto tag = union_tag(reader.replay(captured.value()), expecting);
    if (!tag.ok()) return unexpected(std::move(tag).error());
    return Tagged{std::move(tag).value(), reader.replay(captured.value())};
  }

  // Takes its reader by value, so what it consumes does not affect the caller.
  // {"type":"Placeable","expression":...} gives "Placeable"; an object with both "selector" and
  // "variants" gives the empty string, which callers treat as a select expression.
  static JsonResult<std::string> union_tag(JsonReader probe, std::string_view expecting) {
    auto kind = probe.peek_kind();
    if (!kind.ok()) return unexpected(std::move(kind).error());
    // Records may also come as arrays of their members in shape order. A tagged record then starts
    // with its tag, a string, while a select expression starts with its selector, which is an
    // object or an array.
    if (kind.value() == JsonKind::kArray) {
      if (auto r = probe.begin_array(); !r.ok()) return unexpected(std::move(r).error());
      auto more = probe.next_element();
      if (!more.ok()) return unexpected(std::move(more).error());
      auto first = probe.peek_kind();
      // The kind of the first element counts only if there is one, so an empty array ends up with
      // the empty tag below instead of failing here.
      if (more.value() && first.ok() && first.value() == JsonKind::kString) return probe.read_string();
      return std::string();
    }
    if (kind.value() != JsonKind::kObject) return unexpected(invalid_type(probe, expecting));
    if (auto r = probe.begin_object(); !r.ok()) return unexpected(std::move(r).error());
    std::optional<std::string> tag;
    bool selector = false;
    bool variants = false;
    std::string key;
    // The object is walked to its end, because keys can come in any order and "type" may follow
    // the members it describes.
    while (true) {
      auto more = probe.next_key(key);
      if (!more.ok()) return unexpected(std::move(more).error());
      if (!more.value()) break;
      if (auto r = probe.value_separator(); !r.ok()) return unexpected(std::move(r).error());
      selector = selector || key == "selector";
      variants = variants || key == "variants";
      // The first "type" decides the tag. A repeated one goes to skip_value like any other member.
      if (key == "type" && !tag.has_value()) {
        auto text = read_text(probe);
        if (!text.ok()) return unexpected(std::move(text).error());
        tag = std::move(text).value();
      } else if (auto r = probe.skip_value(); !r.ok()) {
        return unexpected(std::move(r).error());
      }
    }
    // This is tested before the tag, so an object with both members counts as a select expression
    // even if it also has a "type".
    if (selector && variants) return std::string();
    if (!tag.has_value()) return unexpected(probe.error("missing field `type`"));
    return std::move(*tag);
  }

  static JsonError unknown_tag(JsonReader& reader, std::string_view tag, std::span<const std::string_view> tags) {
    return reader.error("unknown variant `" + std::string(tag) + "`, expected " + expected_list(tags));
  }

  // The stored text is the part between the quotes, so the literal's span is one byte wider on
  // each side. Text at 5..7 gives the span 4..8.
  JsonResult<fluent::StringLiteral> string_literal(JsonReader& reader) {
    auto value = literal_text(reader, "struct StringLiteral");
    if (!value.ok()) return unexpected(std::move(value).error());
    fluent::StringLiteral literal;
    literal.span = fluent::Span{before(value->start()), value->end() + 1};
    literal.value = std::move(value).value();
    return literal;
  }

  // A number has no delimiters, so its span is that of its text.
  JsonResult<fluent::NumberLiteral> number_literal(JsonReader& reader) {
    auto value = literal_text(reader, "struct NumberLiteral");
    if (!value.ok()) return unexpected(std::move(value).error());
    fluent::NumberLiteral literal;
    literal.span = value->span();
    literal.value = std::move(value).value();
    return literal;
  }

  // Reads the {"type", "value"} record shared by string literals, number literals and text
  // elements. The caller has already chosen the kind from the tag, and `expecting` changes only
  // the wording of errors.
  JsonResult<fluent::Text> literal_text(JsonReader& reader, std::string_view expecting) {
    fluent::Text value;
    auto r = read_record(reader, kValueShape.shape(expecting, "struct with 2 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           if (index == 0) return rr.skip_value();
                           return assign(value, parsed_source_text_deserialize(rr));
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    return value;
  }

  // Reads both lists and leaves a provisional span, since the position of the opening parenthesis
  // depends on the callee's name. function_reference and term_reference replace that span once
  // they know where the name ends.
  JsonResult<fluent::CallArguments> call_arguments(JsonReader& reader) {
    if (auto r = enter(reader); !r.ok()) return unexpected(std::move(r).error());
    fluent::CallArguments arguments;
    auto r = read_record(
        reader, kCallArgumentsShape.shape("struct CallArguments", "struct CallArguments with 3 elements"),
        [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
          switch (index) {
            case 0: return rr.skip_value();
            case 1:
              return read_sequence(rr, arguments.positional, [&](JsonReader& r2) { return inline_expression(r2); });
            default: return read_sequence(rr, arguments.named, [&](JsonReader& r2) { return named_argument(r2); });
          }
        });
    if (!r.ok()) return unexpected(std::move(r).error());
    // The level is given back only after both lists are read, so calls nested in the arguments
    // count as deeper while calls that follow each other do not add up.
    leave();
    // Takes the furthest end over both lists, as positional and named arguments are stored apart.
    // One more byte stands for the closing parenthesis: arguments ending at 10 and 14 give the end
    // 15. With no arguments the end is 1, which the callers raise to fit the name.
    uint32_t end = 0;
    for (const auto& argument : arguments.positional) end = std::max(end, argument.span().end);
    for (const auto& argument : arguments.named) end = std::max(end, argument.span.end);
    arguments.span = fluent::Span{end, end + 1};
    return arguments;
  }

  JsonResult<fluent::NamedArgument> named_argument(JsonReader& reader) {
    fluent::NamedArgument argument;
    // Records that the value was read, because a default-built InlineExpression cannot be told
    // from a real one afterwards.
    bool has_value = false;
    auto r = read_record(reader, kNamedArgumentShape.shape("struct NamedArgument", "struct NamedArgument with 3 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           switch (index) {
                             case 0: return rr.skip_value();
                             case 1: return assign(argument.name, identifier(rr));
                             default: {
                               // Goes through literal() and not inline_expression(), so a
                               // variable, reference or placeable as a named argument's value is
                               // refused.
                               auto value = literal(rr);
                               if (!value.ok()) return unexpected(std::move(value).error());
                               argument.value = std::move(value).value();
                               has_value = true;
                               return Unit{};
                             }
                           }
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    if (!has_value) return unexpected(reader.error("missing field `value`"));
    // Runs from the name to the end of the value, quotes included. A name at 2..7 with string text
    // at 9..11 gives 2..12.
    argument.span = fluent::Span{argument.name.span.start, argument.value.span().end};
    return argument;
  }

  // A named argument's value: a string or a number literal.
  JsonResult<fluent::InlineExpression> literal(JsonReader& reader) {
    auto tagged = peek_tag(reader, "a Fluent literal");
    if (!tagged.ok()) return unexpected(std::move(tagged).error());
    auto& [tag, body] = tagged.value();
    if (tag == "StringLiteral") return wrap(string_literal(body));
    if (tag == "NumberLiteral") return wrap(number_literal(body));
    return unexpected(unknown_tag(body, tag, kLiteralTags));
  }

  // Turns the result for one kind of node into a result for InlineExpression, passing an error
  // through unchanged, so that each dispatch branch fits on one line.
  template <typename Node>
  static JsonResult<fluent::InlineExpression> wrap(JsonResult<Node> node) {
    if (!node.ok()) return unexpected(std::move(node).error());
    return fluent::InlineExpression{std::move(node).value()};
  }

  JsonResult<fluent::InlineExpression> inline_expression(JsonReader& reader) {
    auto tagged = peek_tag(reader, "a Fluent inline expression");
    if (!tagged.ok()) return unexpected(std::move(tagged).error());
    // These names refer into `tagged`, which has to stay alive while inline_of uses the tag as a
    // view.
    auto& [tag, body] = tagged.value();
    return inline_of(body, tag);
  }

  // Split from inline_expression() so that expression(), which has already looked at the tag to
  // rule out a select expression, can go on from there without capturing the value a second time.
  JsonResult<fluent::InlineExpression> inline_of(JsonReader& reader, std::string_view tag) {
    if (tag == "StringLiteral") return wrap(string_literal(reader));
    if (tag == "NumberLiteral") return wrap(number_literal(reader));
    if (tag == "FunctionReference") return wrap(function_reference(reader));
    if (tag == "MessageReference") return wrap(message_reference(reader));
    if (tag == "TermReference") return wrap(term_reference(reader));
    if (tag == "VariableReference") return wrap(variable_reference(reader));
    if (tag == "Placeable") return wrap(placeable(reader));
    // An empty tag means a select expression, which is valid only directly inside a placeable. As
    // an argument or a selector it ends up here.
    if (tag.empty()) return unexpected(reader.error("a select expression is not an inline expression"));
    return unexpected(unknown_tag(reader, tag, kInlineTags));
  }

  JsonResult<fluent::FunctionReference> function_reference(JsonReader& reader) {
    fluent::FunctionReference function;
    auto r = read_record(reader, kFunctionShape.shape("struct FunctionReference", "struct FunctionReference with 3 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           switch (index) {
                             case 0: return rr.skip_value();
                             case 1: return assign(function.id, identifier(rr));
                             default: return assign(function.arguments, call_arguments(rr));
                           }
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    // Done after the whole record is read, because "id" and "arguments" may come in either order.
    // The argument list starts where the name ends and is at least two bytes long, for "()". A
    // name at 3..6 with no arguments gives 6..8, and the function then spans 3..8.
    function.arguments.span = fluent::Span{function.id.span.end,
                                           std::max(function.arguments.span.end, function.id.span.end + 2)};
    function.span = fluent::Span{function.id.span.start, function.arguments.span.end};
    return function;
  }

  JsonResult<fluent::MessageReference> message_reference(JsonReader& reader) {
    fluent::MessageReference reference;
    auto r = read_record(
        reader, kMessageReferenceShape.shape("struct MessageReference", "struct MessageReference with 3 elements"),
        [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
          switch (index) {
            case 0: return rr.skip_value();
            case 1: return assign(reference.id, identifier(rr));
            default: return assign(reference.attribute, optional_identifier(rr));
          }
        });
    if (!r.ok()) return unexpected(std::move(r).error());
    // The reference ends with its attribute when it has one. An id at 4..7 and an attribute at
    // 8..13 give 4..13.
    const uint32_t end = reference.attribute ? reference.attribute->span.end : reference.id.span.end;
    reference.span = fluent::Span{reference.id.span.start, end};
    return reference;
  }

  JsonResult<fluent::TermReference> term_reference(JsonReader& reader) {
    fluent::TermReference reference;
    auto r = read_record(reader, kTermReferenceShape.shape("struct TermReference", "struct TermReference with 4 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           switch (index) {
                             case 0: return rr.skip_value();
                             case 1: return assign(reference.id, identifier(rr));
                             case 2: return assign(reference.attribute, optional_identifier(rr));
                             default: {
                               // A null leaves the optional empty. The test comes first because
                               // call_arguments would reject a null as not being a record.
                               auto null = take_null(rr);
                               if (!null.ok()) return unexpected(std::move(null).error());
                               if (null.value()) return Unit{};
                               auto arguments = call_arguments(rr);
                               if (!arguments.ok()) return unexpected(std::move(arguments).error());
                               reference.arguments = std::move(arguments).value();
                               return Unit{};
                             }
                           }
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    uint32_t end = reference.attribute ? reference.attribute->span.end : reference.id.span.end;
    if (reference.arguments.has_value()) {
      // The call follows the attribute if there is one, otherwise the id, and again covers at
      // least "()".
      reference.arguments->span = fluent::Span{end, std::max(reference.arguments->span.end, end + 2)};
      end = reference.arguments->span.end;
    }
    // The start moves back one byte for the leading "-", which is not part of the id. An id at
    // 5..10 gives 4..10, or 4..12 with an empty call after it.
    reference.span = fluent::Span{before(reference.id.span.start), end};
    return reference;
  }

  JsonResult<fluent::VariableReference> variable_reference(JsonReader& reader) {
    fluent::VariableReference variable;
    auto r = read_record(reader, kVariableShape.shape("struct VariableReference", "struct VariableReference with 2 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           if (index == 0) return rr.skip_value();
                           return assign(variable.id, identifier(rr));
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    // Moves the start back over the "$". An id at 5..9 gives 4..9.
    variable.span = fluent::Span{before(variable.id.span.start), variable.id.span.end};
    return variable;
  }

  // Reads one braced expression. Through expression() this can come back to placeable(),
  // inline_expression() or pattern(), so it is here, on the way down, that the depth is counted.
  JsonResult<fluent::Placeable> placeable(JsonReader& reader) {
    if (auto r = enter(reader); !r.ok()) return unexpected(std::move(r).error());
    std::optional<fluent::Expression> inner;
    auto r = read_record(reader, kPlaceableShape.shape("struct Placeable", "struct Placeable with 2 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           if (index == 0) return rr.skip_value();
                           auto value = expression(rr);
                           if (!value.ok()) return unexpected(std::move(value).error());
                           inner = std::move(value).value();
                           return Unit{};
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    if (!inner.has_value()) return unexpected(reader.error("missing field `expression`"));
    leave();
    // Copied first, because the next line moves the expression out before the new span is built.
    const fluent::Span span = inner->span();
    // One byte is added on each side for the braces, counted as if they touched the expression. An
    // inner span of 3..8 gives 2..9.
    return fluent::Placeable{std::move(*inner), fluent::Span{before(span.start), span.end + 1}};
  }

  // Any tag leads to an inline expression and an empty one to a select expression, which is then
  // read from the replayed body.
  JsonResult<fluent::Expression> expression(JsonReader& reader) {
    auto tagged = peek_tag(reader, "a Fluent expression");
    if (!tagged.ok()) return unexpected(std::move(tagged).error());
    auto& [tag, body] = tagged.value();
    if (!tag.empty()) {
      auto node = inline_of(body, tag);
      if (!node.ok()) return unexpected(std::move(node).error());
      return fluent::Expression{std::move(node).value()};
    }
    std::optional<fluent::InlineExpression> selector;
    std::vector<fluent::Variant> variants;
    auto r = read_record(body, kSelectShape.shape("struct SelectExpression", "struct SelectExpression with 2 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           // Each variant holds a pattern, whose placeables come back through
                           // placeable() and so count as nested deeper than this select.
                           if (index == 1) return read_sequence(rr, variants, [&](JsonReader& r2) { return variant(r2); });
                           auto value = inline_expression(rr);
                           if (!value.ok()) return unexpected(std::move(value).error());
                           selector = std::move(value).value();
                           return Unit{};
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    // The selector can be dereferenced here because kSelectShape marks it as required, so that
    // shape and this line belong together.
    fluent::SelectExpression select{std::move(*selector), std::move(variants), {}};
    // A select expression ends with its last variant, or with the selector if the list of variants
    // is empty.
    const uint32_t end = select.variants.empty() ? select.selector.span().end : select.variants.back().span.end;
    select.span = fluent::Span{select.selector.span().start, end};
    return fluent::Expression{std::move(select)};
  }

  JsonResult<fluent::Variant> variant(JsonReader& reader) {
    // The key starts as an empty identifier merely to fill the variant type; the callback replaces
    // it with the key that was read.
    fluent::Variant variant{fluent::Identifier{}, fluent::Pattern{}, false, {}};
    auto r = read_record(reader, kVariantShape.shape("struct Variant", "struct Variant with 4 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           switch (index) {
                             case 0: return rr.skip_value();
                             case 1: return assign(variant.key, variant_key(rr));
                             case 2: return assign(variant.value, pattern(rr));
                             default: return assign(variant.is_default, read_boolean(rr));
                           }
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    // Both kinds of key have a span, so one generic visitor serves for either.
    const fluent::Span key = std::visit([](const auto& k) { return k.span; }, variant.key);
    // The start moves back over "[" or, for the default variant, over "*[". A key at 10..13 starts
    // the variant at 9, or at 8 when it is the default.
    variant.span = fluent::Span{before(key.start, variant.is_default ? 2 : 1), variant.value.span.end};
    return variant;
  }

  JsonResult<fluent::VariantKey> variant_key(JsonReader& reader) {
    auto tagged = peek_tag(reader, "a Fluent variant key");
    if (!tagged.ok()) return unexpected(std::move(tagged).error());
    auto& [tag, body] = tagged.value();
    if (tag == "NumberLiteral") {
      auto number = number_literal(body);
      if (!number.ok()) return unexpected(std::move(number).error());
      return fluent::VariantKey(std::move(number).value());
    }
    // An empty tag is refused here as well, since a variant key has no untagged form.
    if (tag != "Identifier") return unexpected(unknown_tag(body, tag, kKeyTags));
    fluent::Text name;
    auto r = read_record(body, kIdentifierKeyShape.shape("struct Identifier", "struct Identifier with 2 elements"),
                         [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
                           if (index == 0) return rr.skip_value();
                           return assign(name, parsed_source_text_deserialize(rr));
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    // Taken before the braces below move the name away; initialisers in braces run from left to
    // right, so reading it there would come too late.
    const fluent::Span span = name.span();
    return fluent::VariantKey(fluent::Identifier{std::move(name), span});
  }

  // A pattern is made of text and placeables and nothing else. A bare literal or reference is
  // therefore refused, even though the same tags are valid inside a placeable.
  JsonResult<fluent::PatternElement> element(JsonReader& reader) {
    auto tagged = peek_tag(reader, "a Fluent pattern element");
    if (!tagged.ok()) return unexpected(std::move(tagged).error());
    auto& [tag, body] = tagged.value();
    if (tag == "Placeable") {
      auto node = placeable(body);
      if (!node.ok()) return unexpected(std::move(node).error());
      return fluent::PatternElement{std::move(node).value()};
    }
    if (tag != "TextElement") return unexpected(unknown_tag(body, tag, kElementTags));
    // A text element has the same members as a literal, so the same helper reads it.
    auto value = literal_text(body, "struct TextElement");
    if (!value.ok()) return unexpected(std::move(value).error());
    return fluent::PatternElement{fluent::TextElement{std::move(value).value()}};
  }

  JsonResult<fluent::Pattern> pattern(JsonReader& reader) {
    fluent::Pattern pattern;
    auto r = read_record(reader, kPatternShape.shape("struct Pattern", "struct Pattern with 1 element"),
                         [&](JsonReader& rr, size_t) {
                           return read_sequence(rr, pattern.elements, [&](JsonReader& r2) { return element(r2); });
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    // front() and back() need at least one element, so an empty pattern keeps its default span.
    if (!pattern.elements.empty()) {
      pattern.span = fluent::Span{pattern.elements.front().span().start, pattern.elements.back().span().end};
    }
    return pattern;
  }

  JsonResult<std::vector<fluent::Attribute>> attributes(JsonReader& reader) {
    return read_sequence_value<fluent::Attribute>(reader, [&](JsonReader& rr) -> JsonResult<fluent::Attribute> {
      fluent::Attribute attribute;
      auto r = read_record(rr, kAttributeShape.shape("struct Attribute", "struct Attribute with 2 elements"),
                           [&](JsonReader& r2, size_t index) -> JsonResult<Unit> {
                             if (index == 0) return assign(attribute.id, identifier(r2));
                             return assign(attribute.value, pattern(r2));
                           });
      if (!r.ok()) return unexpected(std::move(r).error());
      // Starts one byte before the id, for the ".", and ends with the value. An id at 11..16 and a
      // value ending at 22 give 10..22.
      attribute.span = fluent::Span{before(attribute.id.span.start), attribute.value.span.end};
      return attribute;
    });
  }

  // A Comment: its "content" is an array of Texts, or one Text.
  JsonResult<std::optional<fluent::Comment>> comment(JsonReader& reader) {
    auto null = take_null(reader);
    if (!null.ok()) return unexpected(std::move(null).error());
    if (null.value()) return std::optional<fluent::Comment>();
    fluent::Comment comment;
    auto r = read_record(reader, kCommentShape.shape("struct Comment", "struct Comment with 1 element"),
                         [&](JsonReader& rr, size_t) -> JsonResult<Unit> {
                           // Both accepted forms of "content" are arrays, so the value is captured
                           // and its first element inspected: ["a",2,3] starts with a string and
                           // is one Text, while [["a",2,3]] starts with an array and is a list of
                           // them.
                           auto captured = rr.capture_value();
                           if (!captured.ok()) return unexpected(std::move(captured).error());
                           JsonReader probe = rr.replay(captured.value());
                           bool single = false;
                           // Errors met while probing are not reported at this point. They leave
                           // `single` false, and the real read of the body below runs over the
                           // same input and reports what is wrong with it.
                           if (auto kind = probe.peek_kind(); kind.ok() && kind.value() == JsonKind::kArray) {
                             if (probe.begin_array().ok()) {
                               auto more = probe.next_element();
                               auto first = probe.peek_kind();
                               single = more.ok() && more.value() && first.ok() && first.value() == JsonKind::kString;
                             }
                           }
                           // A second replay is needed because the probe has already moved into
                           // the array.
                           JsonReader body = rr.replay(captured.value());
                           if (single) {
                             auto line = parsed_source_text_deserialize(body);
                             if (!line.ok()) return unexpected(std::move(line).error());
                             comment.lines.push_back(std::move(line).value());
                             return Unit{};
                           }
                           return read_sequence(body, comment.lines, parsed_source_text_deserialize);
                         });
    if (!r.ok()) return unexpected(std::move(r).error());
    if (!comment.lines.empty()) {
      // Goes back two bytes from the first line's text, over "# ". A first line starting at 12
      // gives a comment starting at 10.
      comment.span = fluent::Span{before(comment.lines.front().start(), 2), comment.lines.back().end()};
    }
    return std::optional<fluent::Comment>(std::move(comment));
  }

  // Message and Term share their members; a term's value is required.
  template <typename Entry>
  JsonResult<Entry> entry(JsonReader& reader, const RecordShape& shape) {
    Entry entry{};
    // Kept apart from the entry because its own value field differs: optional in a Message, a
    // plain Pattern in a Term. The code after the read moves it into whichever is there.
    std::optional<fluent::Pattern> value;
    auto r = read_record(reader, shape, [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
      switch (index) {
        case 0: return assign(entry.id, identifier(rr));
        case 1: {
          auto null = take_null(rr);
          if (!null.ok()) return unexpected(std::move(null).error());
          // A null is treated like a missing value. For a term that gets past the shape's check,
          // since the member is present, and is caught by the test further down.
          if (null.value()) return Unit{};
          return assign(value, pattern(rr));
        }
        case 2: return assign(entry.attributes, attributes(rr));
        default: return assign(entry.comment, comment(rr));
      }
    });
    if (!r.ok()) return unexpected(std::move(r).error());
    // The entry ends with whatever reaches furthest: id, value or last attribute. An id ending at
    // 5, a value ending at 20 and a last attribute ending at 34 give 34. Looking at the last
    // attribute is enough when they are kept in source order.
    uint32_t end = entry.id.span.end;
    if (value.has_value()) end = std::max(end, value->span.end);
    if (!entry.attributes.empty()) end = std::max(end, entry.attributes.back().span.end);
    // The choice has to be made at compile time, because each assignment compiles for only one of
    // the two entry types.
    if constexpr (std::is_same_v<Entry, fluent::Term>) {
      if (!value.has_value()) return unexpected(reader.error("missing field `value`"));
      entry.value = std::move(*value);
    } else {
      entry.value = std::move(value);
    }
    const uint32_t start = entry.comment.has_value() ? entry.comment->span.start : before(entry.id.span.start);
    entry.span = fluent::Span{start, end};
    return entry;
  }
};

// --- fitting the source ------------------------------------------------------------------------
// Read trees nest no deeper than the reader allows, so this recursion stays shallow too.

struct SourceFit {
  // A view of the source, which has to outlive this object. The methods below walk a tree and stop
  // at the first Text that does not fit; the derived spans are not looked at.
  std::string_view source;

  // A Text fits if it ends within the source and neither offset falls inside a UTF-8 sequence. In
  // a source of just "é", two bytes long, 0..2 fits and 0..1 does not. The start needs no size
  // test of its own, as reading refuses a start beyond the end. Only positions are checked here;
  // the bytes are not compared with the source.
  bool text(const fluent::Text& value) const {
    return value.end() <= source.size() && support::is_char_boundary(source, value.start()) &&
           support::is_char_boundary(source, value.end());
  }
  // An identifier that is absent has nothing to check and counts as fitting.
  bool optional_identifier(const std::optional<fluent::Identifier>& id) const { return !id || text(id->name); }

  bool arguments(const fluent::CallArguments& call) const {
    for (const fluent::InlineExpression& argument : call.positional) {
      if (!inline_expression(argument)) return false;
    }
    for (const fluent::NamedArgument& argument : call.named) {
      if (!text(argument.name.name) || !inline_expression(argument.value)) return false;
    }
    return true;
  }

  // Follows the same alternatives as write_inline, with the placeable again as the one left over,
  // so a new kind of node needs a branch here too.
  bool inline_expression(const fluent::InlineExpression& expression) const {
    if (const auto* literal = std::get_if<fluent::StringLiteral>(&expression.node)) return text(literal->value);
    if (const auto* number = std::get_if<fluent::NumberLiteral>(&expression.node)) return text(number->value);
    if (const auto* function = std::get_if<fluent::FunctionReference>(&expression.node)) {
      return text(function->id.name) && arguments(function->arguments);
    }
    if (const auto* message = std::get_if<fluent::MessageReference>(&expression.node)) {
      return text(message->id.name) && optional_identifier(message->attribute);
    }
    if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) {
      return text(term->id.name) && optional_identifier(term->attribute) &&
             (!term->arguments || arguments(*term->arguments));
    }
    if (const auto* variable = std::get_if<fluent::VariableReference>(&expression.node)) return text(variable->id.name);
    return expression_fits(*std::get<fluent::Placeable>(expression.node).expression);
  }

  bool expression_fits(const fluent::Expression& expression) const {
    const auto* select = std::get_if<fluent::SelectExpression>(&expression.node);
    if (select == nullptr) return inline_expression(std::get<fluent::InlineExpression>(expression.node));
    if (!inline_expression(select->selector)) return false;
    for (const fluent::Variant& variant : select->variants) {
      // Both branches name an existing Text, so this binds to the key inside the variant without
      // copying it.
      const fluent::Text& key = std::holds_alternative<fluent::Identifier>(variant.key)
                                    ? std::get<fluent::Identifier>(variant.key).name
                                    : std::get<fluent::NumberLiteral>(variant.key).value;
      if (!text(key) || !pattern(variant.value)) return false;
    }
    return true;
  }

  bool pattern(const fluent::Pattern& value) const {
    for (const fluent::PatternElement& element : value.elements) {
      if (const auto* text_element = std::get_if<fluent::TextElement>(&element.node)) {
        if (!text(text_element->value)) return false;
      } else if (!expression_fits(*std::get<fluent::Placeable>(element.node).expression)) {
        return false;
      }
    }
    return true;
  }

  // The value is passed as a separate pointer because Message and Term store it differently. Null
  // means the message has no value, and then the id, attributes and comment are still checked.
  template <typename Entry>
  bool entry(const Entry& value, const fluent::Pattern* body) const {
    if (!text(value.id.name) || (body != nullptr && !pattern(*body))) return false;
    for (const fluent::Attribute& attribute : value.attributes) {
      if (!text(attribute.id.name) || !pattern(attribute.value)) return false;
    }
    if (value.comment.has_value()) {
      for (const fluent::Text& line : value.comment->lines) {
        if (!text(line)) return false;
      }
    }
    return true;
  }
};

}  // namespace

// True when every Text in the messages and terms has offsets that fit the given source. It stops
// at the first one that does not, and an empty catalog fits any source.
bool texts_fit_source(const ParsedCatalog& parsed, std::string_view source) {
  const SourceFit fit{source};
  for (const auto& entry : parsed.messages) {
    // Takes the address of the pattern inside the optional, or null if the message has attributes
    // but no value.
    if (!fit.entry(entry.second, entry.second.value ? &*entry.second.value : nullptr)) return false;
  }
  for (const auto& entry : parsed.terms) {
    if (!fit.entry(entry.second, &entry.second.value)) return false;
  }
  return true;
}

// The members follow the order of kMessageShape. Offsets are written just as the tree has them,
// and the reader rebuilds the spans from them.
void write_fluent_message(const fluent::Message& message, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_identifier(message.id, object.member("id"));
  ByteBuffer& value = object.member("value");
  if (message.value.has_value()) {
    write_pattern(*message.value, value);
  } else {
    support::json_write_null(value);
  }
  write_attributes(message.attributes, object.member("attributes"));
  write_comment(message.comment, object.member("comment"));
  object.close();
}

// Unlike a message, a term has its value written without a null case, which matches the value
// being required on reading.
void write_fluent_term(const fluent::Term& term, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_identifier(term.id, object.member("id"));
  write_pattern(term.value, object.member("value"));
  write_attributes(term.attributes, object.member("attributes"));
  write_comment(term.comment, object.member("comment"));
  object.close();
}

// Writes the digest and then two objects keyed by id. Each entry repeats its id inside, there with
// source offsets, which the key lacks.
void write_parsed_catalog(const ParsedCatalog& parsed, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  json_write_string(object.member("digest"), parsed.digest);
  JsonObjectWriter messages = JsonObjectWriter::open(object.member("messages"));
  for (const auto& [id, message] : parsed.messages) write_fluent_message(message, messages.member(id));
  // Closed before "terms" is opened, so that the two objects become neighbours and not nested.
  messages.close();
  JsonObjectWriter terms = JsonObjectWriter::open(object.member("terms"));
  for (const auto& [id, term] : parsed.terms) write_fluent_term(term, terms.member(id));
  terms.close();
  object.close();
}

// Reads one Text from [text, start, end] and checks that the three agree with each other. Whether
// the offsets fit a particular source is a separate question, answered by texts_fit_source.
JsonResult<fluent::Text> parsed_source_text_deserialize(JsonReader& reader) {
  constexpr std::string_view kExpecting = "a tuple of size 3";
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() != JsonKind::kArray) return unexpected(invalid_type(reader, kExpecting));
  if (auto r = reader.begin_array(); !r.ok()) return unexpected(std::move(r).error());
  std::string text;
  uint32_t bounds[2] = {0, 0};
  // Asks for exactly three elements. If the array ends early, the index is the number found:
  // ["a",1] fails at i = 2 with "invalid length 2, expected a tuple of size 3".
  for (size_t i = 0; i < 3; ++i) {
    auto more = reader.next_element();
    if (!more.ok()) return unexpected(std::move(more).error());
    if (!more.value()) {
      return unexpected(reader.error("invalid length " + std::to_string(i) + ", expected " + std::string(kExpecting)));
    }
    if (i == 0) {
      auto value = read_text(reader);
      if (!value.ok()) return unexpected(std::move(value).error());
      text = std::move(value).value();
    } else {
      auto value = read_u32(reader);
      if (!value.ok()) return unexpected(std::move(value).error());
      // Slot 1 of the array goes to bounds[0], the start, and slot 2 to bounds[1], the end.
      bounds[i - 1] = value.value();
    }
  }
  if (auto r = reader.end_array(); !r.ok()) return unexpected(std::move(r).error());
  // The order is tested first because the subtraction is unsigned and would wrap for an end below
  // the start. The length counts bytes, so ["é",4,6] is accepted and ["é",4,5] is refused.
  if (bounds[1] < bounds[0] || bounds[1] - bounds[0] != text.size()) {
    return unexpected(reader.error("invalid compiled Fluent source range"));
  }
  // Only the start is passed on. The end then follows from the text's size, which the check above
  // has shown to agree.
  return fluent::Text::owned(std::move(text), bounds[0]);
}

JsonResult<fluent::Message> fluent_message_deserialize(JsonReader& reader) {
  // A fresh reader for each message, so that its nesting count starts at zero whatever came before
  // it.
  TreeReader tree;
  return tree.entry<fluent::Message>(reader, kMessageShape.shape("struct Message", "struct Message with 4 elements"));
}

JsonResult<fluent::Term> fluent_term_deserialize(JsonReader& reader) {
  TreeReader tree;
  return tree.entry<fluent::Term>(reader, kTermShape.shape("struct Term", "struct Term with 4 elements"));
}

// The catalog's outer structure is read by the shared template; this supplies the two functions
// that read a single message and a single term.
JsonResult<ParsedCatalog> read_parsed_catalog(JsonReader& reader) {
  return parsed_catalog_deserialize<fluent::Message, fluent::Term>(reader, fluent_message_deserialize,
                                                                   fluent_term_deserialize);
}

}  // namespace yelmo::i18n::compiler
