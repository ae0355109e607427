// The syntax tree of a Fluent resource, as the catalog parser builds it and the catalog compiler
// walks it. Nodes are plain records owned by value; every node carries its byte span in the
// UTF-8 source, and every text (identifiers, text elements, literal values, comment lines) is a
// `Text`: a slice of one shared, immutable source buffer, so a parsed catalog can be cached and
// shared without copying its source.
//
// Shape: a Resource is a list of entries (Message, Term, Comment, Junk). Message and Term hold an
// Identifier (a term's without its leading "-"), a Pattern (optional for a message), attributes
// and the comment attached to them. A Pattern is a list of text elements and placeables; a
// placeable holds an Expression, which is one inline expression or a select expression.
//
// Text elements are exact source slices, so a pattern's text after Fluent's de-indentation and
// line-end normalisation is the concatenation of its consecutive text elements (a run of text may
// therefore be split into several elements, e.g. at each removed indent or at the "\r" of CR LF).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace yelmo::i18n::fluent {

// Half-open byte range [start, end) in the UTF-8 source.
struct Span {
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// A text of the source with its position. `buffer_` holds either the whole source (trees parsed
// from text: `buffer_offset_` 0) or just this text (trees read back from JSON: `buffer_offset_`
// equals `start`). Either way `view()` is the source's bytes in `span()`.
class Text {
 public:
  Text() = default;
  // A slice of a shared source; the range must lie within it.
  Text(std::shared_ptr<const std::string> source, Span range)
      : buffer_(std::move(source)), range_(range) {}
  // A text with a buffer of its own, standing at source offset `start`.
  static Text owned(std::string text, uint32_t start) {
    Text result;
    auto size = static_cast<uint32_t>(text.size());
    result.buffer_ = std::make_shared<const std::string>(std::move(text));
    result.buffer_offset_ = start;
    result.range_ = Span{start, start + size};
    return result;
  }

  std::string_view view() const {
    if (!buffer_) return {};
    return std::string_view(*buffer_).substr(range_.start - buffer_offset_, range_.end - range_.start);
  }
  Span span() const { return range_; }
  uint32_t start() const { return range_.start; }
  uint32_t end() const { return range_.end; }
  bool empty() const { return range_.start == range_.end; }

 private:
  std::shared_ptr<const std::string> buffer_;
  uint32_t buffer_offset_ = 0;
  Span range_;
};

// A heap cell with value semantics, for the recursive members of the tree (copying a Box copies
// the node). Never empty once constructed from a value.
template <typename T>
class Box {
 public:
  Box(T value) : cell_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : cell_(std::make_unique<T>(*other.cell_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) cell_ = std::make_unique<T>(*other.cell_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *cell_; }
  const T& operator*() const { return *cell_; }
  T* operator->() { return cell_.get(); }
  const T* operator->() const { return cell_.get(); }

 private:
  std::unique_ptr<T> cell_;
};

struct Identifier {
  Text name;  // [a-zA-Z][a-zA-Z0-9_-]*; a term's identifier excludes the "-"
  Span span;  // the name's range
};

struct StringLiteral {
  Text value;  // the raw text between the quotes, escapes as written (decode_string_literal)
  Span span;   // quotes included
};

struct NumberLiteral {
  Text value;  // "-"? digits ("." digits)?
  Span span;
};

struct VariableReference {
  Identifier id;  // without the "$"
  Span span;      // "$" included
};

struct MessageReference {
  Identifier id;
  std::optional<Identifier> attribute;
  Span span;
};

struct Expression;
struct InlineExpression;
struct NamedArgument;

struct CallArguments {
  std::vector<InlineExpression> positional;
  std::vector<NamedArgument> named;
  Span span;  // "(" to ")" inclusive
};

struct FunctionReference {
  Identifier id;  // upper-case: [A-Z][A-Z0-9_-]*
  CallArguments arguments;
  Span span;
};

struct TermReference {
  Identifier id;  // without the "-"
  std::optional<Identifier> attribute;
  std::optional<CallArguments> arguments;
  Span span;  // "-" included
};

// A placeable: as a pattern element, or nested as an inline expression ("{ { $x } }").
struct Placeable {
  Box<Expression> expression;
  Span span;  // braces included
};

struct InlineExpression {
  std::variant<StringLiteral, NumberLiteral, FunctionReference, MessageReference, TermReference,
               VariableReference, Placeable>
      node;
  Span span() const;
};

struct NamedArgument {
  Identifier name;
  InlineExpression value;  // a StringLiteral or a NumberLiteral
  Span span;
};

struct TextElement {
  Text value;  // an exact source slice; never holds a "\r\n"
};

struct PatternElement {
  std::variant<TextElement, Placeable> node;
  Span span() const;
};

struct Pattern {
  std::vector<PatternElement> elements;  // never empty
  Span span;
};

using VariantKey = std::variant<Identifier, NumberLiteral>;

struct Variant {
  VariantKey key;
  Pattern value;
  bool is_default = false;
  Span span;  // from "*" or "[" to the end of the value
};

struct SelectExpression {
  InlineExpression selector;
  std::vector<Variant> variants;  // exactly one is the default
  Span span;                      // from the selector to the closing brace (exclusive)
};

struct Expression {
  std::variant<InlineExpression, SelectExpression> node;
  Span span() const;
};

struct Attribute {
  Identifier id;
  Pattern value;
  Span span;  // from the "." to the end of the value
};

enum class CommentLevel : uint8_t { kComment, kGroup, kResource };  // "#", "##", "###"

struct Comment {
  CommentLevel level = CommentLevel::kComment;
  std::vector<Text> lines;  // each line's text after the marker and its space; empty lines too
  Span span;                // from the first "#" to the end of the last line (line end excluded)
};

struct Message {
  Identifier id;
  std::optional<Pattern> value;
  std::vector<Attribute> attributes;  // a message has a value, attributes, or both
  std::optional<Comment> comment;     // the "#" comment directly above it
  Span span;                          // the attached comment included
};

struct Term {
  Identifier id;  // without the "-"
  Pattern value;
  std::vector<Attribute> attributes;
  std::optional<Comment> comment;
  Span span;
};

// Why an entry could not be parsed. The kinds and their texts are fixed (parse_error.cpp).
enum class ParseErrorKind : uint8_t {
  kExpectedToken,          // argument: the expected character
  kExpectedCharRange,      // argument: the range, e.g. a-zA-Z
  kExpectedMessageField,   // argument: the message identifier
  kExpectedTermField,      // argument: the term identifier
  kForbiddenCallee,
  kMissingDefaultVariant,
  kMissingVariants,        // same text as kMissingDefaultVariant: no variant at all
  kMissingValue,
  kMultipleDefaultVariants,
  kMessageReferenceAsSelector,
  kTermReferenceAsSelector,
  kMessageAttributeAsSelector,
  kTermAttributeAsPlaceable,
  kUnterminatedStringLiteral,
  kPositionalArgumentFollowsNamed,
  kDuplicatedNamedArgument,  // argument: the argument name
  kUnknownEscapeSequence,    // argument: the escape as written
  kInvalidUnicodeEscapeSequence,  // argument: the escape as written
  kUnbalancedClosingBrace,
  kExpectedInlineExpression,
  kExpectedSimpleExpressionAsSelector,
  kExpectedLiteral,
  kNestingTooDeep,
};

struct ParseError {
  ParseErrorKind kind;
  std::string argument;  // the value quoted in the message, where the kind has one
  Span span;             // where it was found: the character there (empty at the end), or the
                         // offending construct (an escape sequence, "id =" of a field error)
  std::string message() const;  // the fixed text, e.g. Expected a token starting with "}"
  std::string_view code() const;  // short stable code of the kind, "E0003" style
};

struct Junk {
  Text content;                        // the unparsed lines, blank lines after them included
  std::vector<ParseError> annotations;  // why the entry failed (one error)
  Span span;
};

struct Entry {
  std::variant<Message, Term, Comment, Junk> node;
};

struct Resource {
  std::shared_ptr<const std::string> source;  // the buffer every Text of `body` slices
  std::vector<Entry> body;
  std::vector<ParseError> errors;  // the annotations of every Junk, in source order
};

}  // namespace yelmo::i18n::fluent
