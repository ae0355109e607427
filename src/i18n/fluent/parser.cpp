// Recursive-descent parser of Fluent 1.0 resources. Every parse function works on byte offsets
// into the shared source and returns its node, or nothing after recording the entry's error in
// `error_`; the resource loop turns a failed entry into Junk. The only backtracking points are
// the ones the grammar has: a broken attribute ends its message or term before the attribute's
// line (which then becomes Junk of its own), and the blank lines probed before a pattern
// continuation or an attribute are given back when neither follows.
#include "i18n/fluent/parser.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "support/internal_fault.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::i18n::fluent {
namespace {

// Turns Fluent source text into a tree of entries and decodes the escapes of string literals on
// request. Control runs from parse_resource, which checks the size, into the entry loop of Parser
// and down through definitions, patterns, placeables and expressions, which recurse into one
// another. They share one cursor, one nesting counter and one error slot; the slot must be empty
// when an entry starts, because an empty result without an error can mean that an optional pattern
// is absent. Pattern text is gathered raw and dedented once its lines are known. Node text stays a
// slice of the shared source.
constexpr int kEnd = -1;  // what `at` answers past the end of the source

// Takes the int that `at` answers, so kEnd falls outside both ranges and scans stop at the end of
// the source without a separate check.
bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_identifier_char(int c) { return is_ascii_letter(c) || is_digit(c) || c == '_' || c == '-'; }

// A parsed node as the alternative of a tagged union, or nothing when parsing failed.
template <typename Wrapper, typename T>
std::optional<Wrapper> wrap(std::optional<T> node) {
  // The error is already in `error_`, so an empty node is passed on without recording anything.
  if (!node) return std::nullopt;
  return Wrapper{std::move(*node)};
}

// One unprocessed piece of a pattern, before the common indent is removed.
struct RawText {
  uint32_t start, end;  // a slice of one line, without its line end
};
// The break before a continuation line. Blank lines in between add their own line ends, so "a\n\n
// b" gives two line feeds and a width of 2.
struct RawIndent {
  std::vector<uint32_t> line_feeds;  // offset of the "\n" byte of each line end before the line
  uint32_t line_start;               // the indented line's first byte
  uint32_t width;                    // its leading spaces
};
using RawElement = std::variant<RawText, RawIndent, Placeable>;

// Parse functions leave pos_ just past what they accepted. After a failure its place means
// nothing, so code that clears error_ must also set pos_ again: the entry loop to the end of the
// Junk, parse_attributes to the line end it saved.
class Parser {
 public:
  explicit Parser(std::shared_ptr<const std::string> source)
      : source_(std::move(source)), text_(*source_), size_(static_cast<uint32_t>(text_.size())) {}

  Resource parse() {
    Resource resource;
    resource.source = source_;
    std::optional<Comment> pending;  // a "#" comment that may belong to the next message or term
    pos_ = skip_blank_block(0);
    // Each pass starts at the first byte of a line that is not blank and consumes a whole entry
    // with its line end, or a run of Junk, so pos_ moves forward every time.
    while (pos_ < size_) {
      uint32_t entry_start = pos_;
      std::optional<Entry> entry = parse_entry();
      if (!entry) {
        // A parse function that returned nothing without calling fail would leave the Junk without
        // an annotation, so this counts as a fault of the parser, not of the source.
        if (!error_) throw support::InternalFault("Fluent parser failed an entry without an error");
        Junk junk;
        // Measured from the entry's start, not from pos_, which may have run into later lines. In
        // "a = {\nb = x" the error is found on the second line, yet the Junk is the first line
        // alone and b still parses.
        uint32_t end = junk_end(entry_start);
        junk.span = Span{entry_start, end};
        junk.content = slice(entry_start, end);
        junk.annotations.push_back(*error_);
        resource.errors.push_back(*error_);
        // A leftover error would make failed() true and reject the next entry.
        error_.reset();
        pos_ = end;
        entry = Entry{std::move(junk)};
      }
      uint32_t blank_start = pos_;
      pos_ = skip_blank_block(pos_);
      // The entry has consumed its own line end, so a line feed in this gap means a blank line.
      bool blank_lines = std::any_of(text_.begin() + blank_start, text_.begin() + pos_,
                                     [](char c) { return c == '\n'; });

      // The pending comment stood directly above this entry. A message or term takes it and
      // extends its span to the comment's start; before another kind of entry, Junk included, it
      // is pushed first, which keeps body in source order.
      if (pending) {
        if (auto* message = std::get_if<Message>(&entry->node)) {
          message->span.start = pending->span.start;
          message->comment = std::move(pending);
        } else if (auto* term = std::get_if<Term>(&entry->node)) {
          term->span.start = pending->span.start;
          term->comment = std::move(pending);
        } else {
          resource.body.push_back(Entry{std::move(*pending)});
        }
        // A moved-from optional still holds a value, so without the reset the next entry would be
        // given an empty comment.
        pending.reset();
      }
      auto* comment = std::get_if<Comment>(&entry->node);
      // Held back only when something follows without a blank line. Comments of the other two
      // levels, and one that ends the source, stand alone.
      if (comment && comment->level == CommentLevel::kComment && !blank_lines && pos_ < size_) {
        pending = std::move(*comment);
        continue;
      }
      resource.body.push_back(std::move(*entry));
    }
    if (pending) resource.body.push_back(Entry{std::move(*pending)});
    return resource;
  }

 private:
  // ---- characters and positions ----

  int at(uint32_t i) const { return i < size_ ? static_cast<unsigned char>(text_[i]) : kEnd; }
  // Length of the line end at i: 1 for "\n", 2 for "\r\n", 0 for none (a lone "\r" is text).
  uint32_t line_end_length(uint32_t i) const {
    if (at(i) == '\n') return 1;
    if (at(i) == '\r' && at(i + 1) == '\n') return 2;
    return 0;
  }
  // The end of the source counts as a line end, so the last line needs no line feed and scans that
  // wait for a line end stop there.
  bool at_line_end(uint32_t i) const { return i >= size_ || line_end_length(i) != 0; }
  uint32_t count_spaces(uint32_t i) const {
    uint32_t n = 0;
    while (at(i + n) == ' ') ++n;
    return n;
  }
  // Expects i at a character's lead byte. The clamp keeps a sequence cut short by the end of the
  // source within bounds.
  uint32_t char_end(uint32_t i) const {
    if (i >= size_) return size_;
    auto length = static_cast<uint32_t>(support::utf8_sequence_length(static_cast<unsigned char>(text_[i])));
    return std::min(size_, i + length);
  }
  // At the end of the source the span is empty but still has a position: 5..5 for a source of five
  // bytes.
  Span char_span(uint32_t i) const { return Span{std::min(i, size_), char_end(i)}; }
  Text slice(uint32_t start, uint32_t end) const { return Text(source_, Span{start, end}); }

  // Skips lines made only of spaces, starting at a line start (or at the end of a line's
  // content); answers the start of the first line that holds something else, or the end of the
  // source when only blanks follow.
  uint32_t skip_blank_block(uint32_t p) const {
    while (true) {
      uint32_t after_spaces = p + count_spaces(p);
      if (after_spaces >= size_) return size_;
      uint32_t length = line_end_length(after_spaces);
      // Answers p, not after_spaces, so that the caller can still measure the indentation: for "
      // \n   a" the result is 3, not 6.
      if (length == 0) return p;
      p = after_spaces + length;
    }
  }

  // Skips spaces and line ends.
  uint32_t skip_blank(uint32_t p) const {
    while (true) {
      if (at(p) == ' ') { ++p; continue; }
      uint32_t length = line_end_length(p);
      // A tab or a lone carriage return ends the scan, since neither is blank here.
      if (length == 0) return p;
      p += length;
    }
  }

  // The end of a Junk entry that begins at `start`: its first line, then every following line
  // that does not begin like an entry (a letter, "-" or "#").
  uint32_t junk_end(uint32_t start) const {
    uint32_t p = start;
    while (true) {
      while (p < size_ && text_[p] != '\n') ++p;
      if (p >= size_) return size_;
      ++p;
      // Looks at the first byte of the line, so indented lines stay in the Junk and the
      // continuation lines of a broken pattern are swallowed with it.
      int c = at(p);
      if (c == kEnd || c == '#' || c == '-' || is_ascii_letter(c)) return p;
    }
  }

  // ---- errors ----

  bool failed() const { return error_.has_value(); }
  // The first error recorded stands. The empty optional has the caller's result type, so a parse
  // function can fail in one return statement.
  template <typename T = bool>
  std::optional<T> fail(ParseErrorKind kind, Span span, std::string argument = {}) {
    if (!error_) error_ = ParseError{kind, std::move(argument), span};
    return std::nullopt;
  }
  // Records the error itself, so callers just return nothing. On a mismatch the cursor stays on
  // the unexpected character.
  bool expect(char c) {
    if (at(pos_) == static_cast<unsigned char>(c)) {
      ++pos_;
      return true;
    }
    fail(ParseErrorKind::kExpectedToken, char_span(pos_), std::string(1, c));
    return false;
  }

  // Counts nesting for kMaxNestingDepth while a placeable or an argument list is being parsed.
  class DepthGuard {
   public:
    // Counted before too_deep is asked, so exactly kMaxNestingDepth levels pass. The destructor
    // also runs when parsing fails, which brings the count back to 0 for the next entry.
    explicit DepthGuard(Parser& parser) : parser_(parser) { ++parser_.depth_; }
    ~DepthGuard() { --parser_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    // Past the bound, or with this thread's stack running short (a small thread stack).
    bool too_deep() const { return parser_.depth_ > kMaxNestingDepth || support::stack_is_short(); }

   private:
    Parser& parser_;
  };

  // ---- entries ----

  std::optional<Entry> parse_entry() {
    uint32_t start = pos_;
    int c = at(pos_);
    // A comment consumes its last line end itself, so expect_line_end is not called for it.
    if (c == '#') return wrap<Entry>(parse_comment());
    if (c == '-') {
      auto term = parse_term(start);
      if (!term || !expect_line_end()) return std::nullopt;
      return Entry{std::move(*term)};
    }
    // Whatever does not start with "#" or "-" is tried as a message; an indented or stray line
    // then fails in parse_identifier and becomes Junk.
    auto message = parse_message(start);
    if (!message || !expect_line_end()) return std::nullopt;
    return Entry{std::move(*message)};
  }

  bool expect_line_end() {
    if (pos_ >= size_) return true;
    uint32_t length = line_end_length(pos_);
    if (length == 0) {
      // The argument is the visible symbol for a newline, so the message does not contain a real
      // line break.
      fail(ParseErrorKind::kExpectedToken, char_span(pos_), "\u2424");
      return false;
    }
    pos_ += length;
    return true;
  }

  // Comment lines of one level ("#", "##" or "###"), each a marker, then nothing or a space and
  // the line's text. Consumes the line end of the last line.
  std::optional<Comment> parse_comment() {
    Comment comment;
    comment.span.start = pos_;
    int level = -1;
    while (true) {
      int hashes = 0;
      // Stops at three, so in "#### a" the fourth "#" meets the check for a space below and fails
      // the comment.
      while (hashes < 3 && at(pos_) == '#') {
        ++hashes;
        ++pos_;
      }
      // The first line sets the level; later lines have the same count because
      // next_line_continues_comment admits no other.
      if (level == -1) level = hashes;
      uint32_t content_start = pos_;
      if (!at_line_end(pos_)) {
        if (!expect(' ')) return std::nullopt;
        content_start = pos_;
        while (!at_line_end(pos_)) ++pos_;
      }
      comment.lines.push_back(slice(content_start, pos_));
      // Set before the line end is consumed, so the span stops at the last line's text.
      comment.span.end = pos_;
      pos_ += line_end_length(pos_);
      if (pos_ >= size_ || !next_line_continues_comment(level)) break;
    }
    comment.level = level == 1 ? CommentLevel::kComment : level == 2 ? CommentLevel::kGroup : CommentLevel::kResource;
    return comment;
  }

  // Looks ahead without moving pos_. After "# a", the line "## b" starts a comment of its own, and
  // "#b" is left to fail as a separate entry, so the comment above it stays good.
  bool next_line_continues_comment(int level) const {
    uint32_t p = pos_;
    for (int i = 0; i < level; ++i, ++p) {
      if (at(p) != '#') return false;
    }
    return at(p) == ' ' || at_line_end(p);
  }

  // The span covers the bare name; callers with a leading "$", "-" or "." keep their own start for
  // the whole node.
  std::optional<Identifier> parse_identifier() {
    uint32_t start = pos_;
    if (!is_ascii_letter(at(pos_))) {
      return fail<Identifier>(ParseErrorKind::kExpectedCharRange, char_span(pos_), "a-zA-Z");
    }
    ++pos_;
    while (is_identifier_char(at(pos_))) ++pos_;
    return Identifier{slice(start, pos_), Span{start, pos_}};
  }

  // The head shared by messages, terms and attributes: an identifier, "=" and, optionally, a
  // pattern. Fails only on a missing identifier or "=" or a broken pattern.
  struct Definition {
    Identifier id;
    std::optional<Pattern> value;
  };
  std::optional<Definition> parse_definition() {
    auto id = parse_identifier();
    if (!id) return std::nullopt;
    // Line ends are not skipped, so "=" must stand on the identifier's line.
    pos_ += count_spaces(pos_);
    if (!expect('=')) return std::nullopt;
    std::optional<Pattern> value = maybe_parse_pattern();
    // An empty value means either no pattern or a broken one; error_ tells them apart.
    if (failed()) return std::nullopt;
    return Definition{std::move(*id), std::move(value)};
  }

  std::optional<Message> parse_message(uint32_t start) {
    auto head = parse_definition();
    if (!head) return std::nullopt;
    std::vector<Attribute> attributes = parse_attributes();
    // The list comes back even when the nesting limit was hit, so the failure shows only in
    // error_.
    if (failed()) return std::nullopt;
    // "key =" alone fails here, while "key =\n .a = x" passes because its attribute is enough.
    if (!head->value && attributes.empty()) {
      return fail<Message>(ParseErrorKind::kExpectedMessageField, Span{start, pos_}, std::string(head->id.name.view()));
    }
    Message message;
    message.id = std::move(head->id);
    message.value = std::move(head->value);
    message.attributes = std::move(attributes);
    message.span = Span{start, pos_};
    return message;
  }

  std::optional<Term> parse_term(uint32_t start) {
    ++pos_;  // "-"
    auto head = parse_definition();
    if (!head) return std::nullopt;
    // Checked before the attributes are read: unlike a message, a term needs a value even when
    // attributes follow.
    if (!head->value) {
      return fail<Term>(ParseErrorKind::kExpectedTermField, Span{start, pos_}, std::string(head->id.name.view()));
    }
    std::vector<Attribute> attributes = parse_attributes();
    if (failed()) return std::nullopt;
    Term term;
    term.id = std::move(head->id);
    term.value = std::move(*head->value);
    term.attributes = std::move(attributes);
    term.span = Span{start, pos_};
    return term;
  }

  // Attributes on the following lines. A line that begins like an attribute but does not parse
  // ends the list before it (the entry stays good; the line becomes Junk), except when the
  // nesting limit was hit, which fails the entry at that position.
  std::vector<Attribute> parse_attributes() {
    std::vector<Attribute> attributes;
    while (pos_ < size_ && line_end_length(pos_) != 0) {
      uint32_t save = pos_;
      // Crosses blank lines and indentation. The "." may also stand in the first column.
      uint32_t p = skip_blank(pos_);
      if (at(p) != '.') break;
      pos_ = p;
      auto attribute = parse_attribute();
      if (!attribute) {
        if (error_->kind == ParseErrorKind::kNestingTooDeep) return attributes;
        error_.reset();
        // Back at the line end, the caller's expect_line_end succeeds and the broken line is read
        // next as an entry. "a = x\n .b\nc = y" gives message a, Junk for the second line, then
        // message c.
        pos_ = save;
        break;
      }
      attributes.push_back(std::move(*attribute));
    }
    return attributes;
  }

  std::optional<Attribute> parse_attribute() {
    uint32_t start = pos_;
    ++pos_;  // "."
    auto head = parse_definition();
    if (!head) return std::nullopt;
    if (!head->value) return fail<Attribute>(ParseErrorKind::kMissingValue, char_span(pos_));
    return Attribute{std::move(head->id), std::move(*head->value), Span{start, pos_}};
  }

  // ---- patterns ----

  // A pattern after "=" or a variant key: inline on this line, or starting on an indented
  // following line. Answers nothing, without an error, when no pattern follows.
  std::optional<Pattern> maybe_parse_pattern() {
    uint32_t p = pos_ + count_spaces(pos_);
    // Text on the same line may begin with "[", "*" or ".", which could not begin a continuation
    // line.
    if (!at_line_end(p)) {
      pos_ = p;
      return parse_pattern(false);
    }
    pos_ = p;  // the spaces after "=" or "]" belong to the entry either way
    if (p >= size_) return std::nullopt;
    uint32_t line = skip_blank_block(p);
    // pos_ stays at the line end, from where parse_attributes starts its own probe.
    if (line >= size_ || !continues_pattern(line)) return std::nullopt;
    pos_ = line;
    return parse_pattern(true);
  }

  // Whether the line starting at `line` (not blank) continues a pattern: an indented line whose
  // first character may start text, or any line whose first non-space is "{".
  bool continues_pattern(uint32_t line) const {
    uint32_t spaces = count_spaces(line);
    int c = at(line + spaces);
    if (c == '{') return true;
    if (spaces == 0 || c == kEnd) return false;
    // These characters begin what may follow a pattern: the close of a placeable, an attribute or
    // a variant. Text that starts a line with one has to be written as a string literal, such as {
    // "[" }.
    return c != '}' && c != '.' && c != '[' && c != '*';
  }

  std::optional<Pattern> parse_pattern(bool block) {
    uint32_t start = pos_;
    std::vector<RawElement> raw;
    // UINT32_MAX means that no indented line has been seen. Text on the line of "=" has no say in
    // the common indent.
    uint32_t common_indent = UINT32_MAX;
    if (block) {
      uint32_t width = count_spaces(pos_);
      // No line feeds are stored, because the break before a block's first line is not part of the
      // value.
      raw.emplace_back(RawIndent{{}, pos_, width});
      common_indent = width;
      pos_ += width;
    }
    while (pos_ < size_) {
      if (line_end_length(pos_) != 0) {
        RawIndent indent;
        uint32_t p = pos_;
        // Gathers this line end and those of the blank lines after it. pos_ does not move until
        // the next line is known to continue the pattern, so otherwise the pattern ends at its
        // last content.
        while (true) {
          uint32_t length = line_end_length(p);
          // For "\r\n" at offset 10 the length is 2 and 11 is stored; for "\n" at offset 10, it is
          // 10.
          indent.line_feeds.push_back(p + length - 1);
          p += length;
          uint32_t spaces = count_spaces(p);
          if (p + spaces < size_ && line_end_length(p + spaces) != 0) {
            p += spaces;
            continue;
          }
          break;
        }
        if (p >= size_ || !continues_pattern(p)) break;
        indent.line_start = p;
        indent.width = count_spaces(p);
        // A line that opens with "{" in the first column brings the minimum to 0, and the other
        // lines then keep their full indentation.
        common_indent = std::min(common_indent, indent.width);
        pos_ = p + indent.width;
        raw.emplace_back(std::move(indent));
        continue;
      }
      int c = at(pos_);
      if (c == '{') {
        auto placeable = parse_placeable();
        if (!placeable) return std::nullopt;
        raw.emplace_back(std::move(*placeable));
        continue;
      }
      // A bare "}" is not text. This also rejects a select expression closed on the line of its
      // last variant's value.
      if (c == '}') return fail<Pattern>(ParseErrorKind::kUnbalancedClosingBrace, char_span(pos_));
      // The checks above ruled out a line end and both braces, so the slice has at least one byte
      // and the loop advances.
      uint32_t text_start = pos_;
      while (pos_ < size_ && at(pos_) != '{' && at(pos_) != '}' && line_end_length(pos_) == 0) ++pos_;
      raw.emplace_back(RawText{text_start, pos_});
    }
    Pattern pattern;
    pattern.span = Span{start, pos_};
    // Done last because a later line can still lower the common indent.
    pattern.elements = dedent(std::move(raw), common_indent == UINT32_MAX ? 0 : common_indent);
    return pattern;
  }

  // Removes the common indent, keeps one "\n" per line end (the "\n" byte of the source, so
  // CR LF reads as LF), joins contiguous slices and trims trailing spaces and line feeds.
  std::vector<PatternElement> dedent(std::vector<RawElement> raw, uint32_t common_indent) const {
    std::vector<PatternElement> elements;
    // Slices that touch in the source merge. In "k = a\n  b" the text at 4..5 and the line feed at
    // 5..6 become 4..6, while "b" at 8..9 lies past the removed indent and starts a new element.
    auto emit = [&](uint32_t start, uint32_t end) {
      if (start == end) return;
      if (!elements.empty()) {
        if (auto* last = std::get_if<TextElement>(&elements.back().node); last && last->value.end() == start) {
          last->value = slice(last->value.start(), end);
          return;
        }
      }
      elements.push_back(PatternElement{TextElement{slice(start, end)}});
    };
    for (auto& element : raw) {
      if (auto* text = std::get_if<RawText>(&element)) {
        emit(text->start, text->end);
      } else if (auto* indent = std::get_if<RawIndent>(&element)) {
        for (uint32_t line_feed : indent->line_feeds) emit(line_feed, line_feed + 1);
        // The width is never below the common indent, which is the minimum. With widths 4 and 6,
        // the second line keeps two spaces.
        emit(indent->line_start + common_indent, indent->line_start + indent->width);
      } else {
        elements.push_back(PatternElement{std::move(std::get<Placeable>(element))});
      }
    }
    // A final element that is wholly blank, such as the spaces after a closing "}", is dropped and
    // the one before it is examined. A placeable ends the trimming, so spaces in front of it
    // remain.
    while (!elements.empty()) {
      auto* last = std::get_if<TextElement>(&elements.back().node);
      if (!last) break;
      uint32_t end = last->value.end();
      while (end > last->value.start() && (text_[end - 1] == ' ' || text_[end - 1] == '\n')) --end;
      if (end > last->value.start()) {
        last->value = slice(last->value.start(), end);
        break;
      }
      elements.pop_back();
    }
    return elements;
  }

  // ---- placeables and expressions ----

  std::optional<Placeable> parse_placeable() {
    DepthGuard guard(*this);
    uint32_t start = pos_;
    if (guard.too_deep()) return fail<Placeable>(ParseErrorKind::kNestingTooDeep, char_span(pos_));
    ++pos_;  // "{"
    pos_ = skip_blank(pos_);
    auto expression = parse_expression();
    if (!expression) return std::nullopt;
    if (!expect('}')) return std::nullopt;
    return Placeable{Box<Expression>(std::move(*expression)), Span{start, pos_}};
  }

  std::optional<Expression> parse_expression() {
    // Read before it is known to be a selector, since only a following "->" tells a select
    // expression from a plain one.
    auto selector = parse_inline_expression();
    if (!selector) return std::nullopt;
    pos_ = skip_blank(pos_);
    if (at(pos_) == '-' && at(pos_ + 1) == '>') {
      // Taken before the arrow is consumed, so a wrong selector is reported at "->". Literals,
      // variables, function calls and term attributes pass the checks below.
      Span here = char_span(pos_);
      if (auto* message = std::get_if<MessageReference>(&selector->node)) {
        return fail<Expression>(message->attribute ? ParseErrorKind::kMessageAttributeAsSelector
                                                   : ParseErrorKind::kMessageReferenceAsSelector,
                                here);
      }
      if (auto* term = std::get_if<TermReference>(&selector->node); term && !term->attribute) {
        return fail<Expression>(ParseErrorKind::kTermReferenceAsSelector, here);
      }
      if (std::holds_alternative<Placeable>(selector->node)) {
        return fail<Expression>(ParseErrorKind::kExpectedSimpleExpressionAsSelector, here);
      }
      pos_ += 2;
      pos_ += count_spaces(pos_);
      if (!expect_line_end()) return std::nullopt;
      auto variants = parse_variants();
      if (!variants) return std::nullopt;
      SelectExpression select{std::move(*selector), std::move(*variants), Span{}};
      // Read through select, because selector has been moved from by now.
      select.span = Span{select.selector.span().start, pos_};
      return Expression{std::move(select)};
    }
    // Reached only without an arrow: a term's attribute can be selected on but not placed as text.
    if (auto* term = std::get_if<TermReference>(&selector->node); term && term->attribute) {
      return fail<Expression>(ParseErrorKind::kTermAttributeAsPlaceable, char_span(pos_));
    }
    return Expression{std::move(*selector)};
  }

  std::optional<std::vector<Variant>> parse_variants() {
    std::vector<Variant> variants;
    bool has_default = false;
    pos_ = skip_blank(pos_);
    // A "*" counts only with "[" directly after it; otherwise the list ends and the caller's check
    // for "}" reports the character.
    while (at(pos_) == '[' || (at(pos_) == '*' && at(pos_ + 1) == '[')) {
      uint32_t start = pos_;
      bool is_default = false;
      if (at(pos_) == '*') {
        if (has_default) {
          return fail<std::vector<Variant>>(ParseErrorKind::kMultipleDefaultVariants, char_span(pos_));
        }
        is_default = has_default = true;
        ++pos_;
      }
      ++pos_;  // "["
      pos_ = skip_blank(pos_);
      // A "-" leads to a number because a key cannot be a term reference, so "[-x]" fails for want
      // of a digit.
      std::optional<VariantKey> key = is_digit(at(pos_)) || at(pos_) == '-'
                                          ? wrap<VariantKey>(parse_number())
                                          : wrap<VariantKey>(parse_identifier());
      if (!key) return std::nullopt;
      pos_ = skip_blank(pos_);
      if (!expect(']')) return std::nullopt;
      std::optional<Pattern> value = maybe_parse_pattern();
      if (failed()) return std::nullopt;
      if (!value) return fail<std::vector<Variant>>(ParseErrorKind::kMissingValue, char_span(pos_));
      variants.push_back(Variant{std::move(*key), std::move(*value), is_default, Span{start, pos_}});
      // The closing "}" therefore has to be on a later line. At the end of the source this passes,
      // and parse_placeable then reports the missing brace.
      if (!expect_line_end()) return std::nullopt;
      pos_ = skip_blank(pos_);
    }
    if (variants.empty()) return fail<std::vector<Variant>>(ParseErrorKind::kMissingVariants, char_span(pos_));
    // Judged after the whole list, since the default may stand anywhere in it.
    if (!has_default) return fail<std::vector<Variant>>(ParseErrorKind::kMissingDefaultVariant, char_span(pos_));
    return variants;
  }

  // Looks past the minus: "-1" is a number, "-brand" a term reference. Callers must ask this
  // before they treat "-" as a term.
  bool number_starts_here() const { return is_digit(at(pos_)) || (at(pos_) == '-' && is_digit(at(pos_ + 1))); }

  std::optional<InlineExpression> parse_inline_expression() {
    uint32_t start = pos_;
    int c = at(pos_);
    if (c == '{') return wrap<InlineExpression>(parse_placeable());
    if (number_starts_here()) return wrap<InlineExpression>(parse_number());
    if (c == '"') return wrap<InlineExpression>(parse_string());
    if (c == '$') {
      ++pos_;
      auto id = parse_identifier();
      if (!id) return std::nullopt;
      return InlineExpression{VariableReference{std::move(*id), Span{start, pos_}}};
    }
    if (c == '-') {
      ++pos_;
      auto id = parse_identifier();
      if (!id) return std::nullopt;
      TermReference term{std::move(*id), std::nullopt, std::nullopt, Span{}};
      if (at(pos_) == '.') {
        ++pos_;
        auto attribute = parse_identifier();
        if (!attribute) return std::nullopt;
        term.attribute = std::move(*attribute);
      }
      // Blanks may precede "(", but they are skipped in a copy, so without a call pos_ and the
      // span stay at the end of the name.
      uint32_t paren = skip_blank(pos_);
      if (at(paren) == '(') {
        pos_ = paren;
        auto arguments = parse_call_arguments();
        if (!arguments) return std::nullopt;
        term.arguments = std::move(*arguments);
      }
      term.span = Span{start, pos_};
      return InlineExpression{std::move(term)};
    }
    if (is_ascii_letter(c)) {
      auto id = parse_identifier();
      if (!id) return std::nullopt;
      uint32_t paren = skip_blank(pos_);
      if (at(paren) == '(') {
        std::string_view name = id->name.view();
        bool upper = std::all_of(name.begin(), name.end(), [](char ch) {
          return (ch >= 'A' && ch <= 'Z') || is_digit(ch) || ch == '_' || ch == '-';
        });
        // Checked only once "(" is seen, so lowercase names remain valid message references.
        // "NUMBER(" passes; "Number(" fails with the name's span.
        if (!upper) return fail<InlineExpression>(ParseErrorKind::kForbiddenCallee, id->span);
        pos_ = paren;
        auto arguments = parse_call_arguments();
        if (!arguments) return std::nullopt;
        return InlineExpression{FunctionReference{std::move(*id), std::move(*arguments), Span{start, pos_}}};
      }
      MessageReference message{std::move(*id), std::nullopt, Span{}};
      // Tested right at the end of the name, so "msg .attr" is not read as an attribute reference.
      if (at(pos_) == '.') {
        ++pos_;
        auto attribute = parse_identifier();
        if (!attribute) return std::nullopt;
        message.attribute = std::move(*attribute);
      }
      message.span = Span{start, pos_};
      return InlineExpression{std::move(message)};
    }
    return fail<InlineExpression>(ParseErrorKind::kExpectedInlineExpression, char_span(pos_));
  }

  std::optional<CallArguments> parse_call_arguments() {
    // Calls nest without a placeable between them, as in A(B(C())), so argument lists need their
    // own count to bound the recursion.
    DepthGuard guard(*this);
    uint32_t start = pos_;
    if (guard.too_deep()) return fail<CallArguments>(ParseErrorKind::kNestingTooDeep, char_span(pos_));
    ++pos_;  // "("
    pos_ = skip_blank(pos_);
    CallArguments arguments;
    // Asked again after each comma, which permits a trailing one: "(1, )" has one argument, but
    // "(, 1)" fails for want of an expression.
    while (at(pos_) != ')') {
      uint32_t argument_start = pos_;
      auto expression = parse_inline_expression();
      if (!expression) return std::nullopt;
      pos_ = skip_blank(pos_);
      // A name looks like a message reference until ":" follows. A reference with an attribute is
      // no name, so in "(a.b: 1)" the ":" is reported where ")" was expected.
      auto* name = std::get_if<MessageReference>(&expression->node);
      if (at(pos_) == ':' && name && !name->attribute) {
        ++pos_;
        pos_ = skip_blank(pos_);
        std::optional<InlineExpression> value;
        if (number_starts_here()) {
          value = wrap<InlineExpression>(parse_number());
        } else if (at(pos_) == '"') {
          value = wrap<InlineExpression>(parse_string());
        } else {
          return fail<CallArguments>(ParseErrorKind::kExpectedLiteral, char_span(pos_));
        }
        if (!value) return std::nullopt;
        for (const auto& earlier : arguments.named) {
          if (earlier.name.name.view() == name->id.name.view()) {
            return fail<CallArguments>(ParseErrorKind::kDuplicatedNamedArgument, name->id.span,
                                       std::string(name->id.name.view()));
          }
        }
        // Computed while value is intact; the next line moves it away.
        Span span{argument_start, value->span().end};
        arguments.named.push_back(NamedArgument{std::move(name->id), std::move(*value), span});
      } else if (!arguments.named.empty()) {
        return fail<CallArguments>(ParseErrorKind::kPositionalArgumentFollowsNamed, expression->span());
      } else {
        arguments.positional.push_back(std::move(*expression));
      }
      pos_ = skip_blank(pos_);
      if (at(pos_) != ',') break;
      ++pos_;
      pos_ = skip_blank(pos_);
    }
    if (!expect(')')) return std::nullopt;
    arguments.span = Span{start, pos_};
    return arguments;
  }

  // ---- literals ----

  std::optional<NumberLiteral> parse_number() {
    uint32_t start = pos_;
    if (at(pos_) == '-') ++pos_;
    if (!skip_digits()) return std::nullopt;
    if (at(pos_) == '.') {
      ++pos_;
      if (!skip_digits()) return std::nullopt;
    }
    // The text is kept as written, so "1.50" keeps its final zero.
    return NumberLiteral{slice(start, pos_), Span{start, pos_}};
  }

  bool skip_digits() {
    if (!is_digit(at(pos_))) {
      fail(ParseErrorKind::kExpectedCharRange, char_span(pos_), "0-9");
      return false;
    }
    while (is_digit(at(pos_))) ++pos_;
    return true;
  }

  std::optional<StringLiteral> parse_string() {
    uint32_t start = pos_;
    ++pos_;  // the opening quote
    uint32_t value_start = pos_;
    while (true) {
      // Tested before the character is read, so a line break and the end of the source both end up
      // here.
      if (at_line_end(pos_)) return fail<StringLiteral>(ParseErrorKind::kUnterminatedStringLiteral, char_span(pos_));
      int c = at(pos_);
      if (c == '"') break;
      if (c != '\\') {
        pos_ = char_end(pos_);
        continue;
      }
      uint32_t escape = pos_++;
      int kind = at(pos_);
      if (kind == '\\' || kind == '"') {
        ++pos_;
      } else if (kind == 'u' || kind == 'U') {
        ++pos_;
        int digits = kind == 'u' ? 4 : 6;
        for (int i = 0; i < digits; ++i, ++pos_) {
          if (is_hex_digit(at(pos_))) continue;
          uint32_t end = at_line_end(pos_) ? pos_ : char_end(pos_);
          return fail<StringLiteral>(ParseErrorKind::kInvalidUnicodeEscapeSequence, Span{escape, end},
                                     std::string(text_.substr(escape, end - escape)));
        }
      } else {
        uint32_t end = at_line_end(pos_) ? pos_ : char_end(pos_);
        return fail<StringLiteral>(ParseErrorKind::kUnknownEscapeSequence, Span{escape, end},
                                   std::string(text_.substr(escape, end - escape)));
      }
    }
    // Escapes stay undecoded in the slice; decode_string_literal resolves them.
    StringLiteral literal{slice(value_start, pos_), Span{}};
    ++pos_;  // the closing quote
    literal.span = Span{start, pos_};
    return literal;
  }

  // Must be declared before text_ and size_: members are initialized in declaration order, and
  // both are derived from this string, which also keeps the viewed bytes alive.
  std::shared_ptr<const std::string> source_;
  std::string_view text_;
  uint32_t size_;
  uint32_t pos_ = 0;
  int depth_ = 0;
  std::optional<ParseError> error_;  // the failure of the entry being parsed
};

}  // namespace

support::Result<Resource, SourceTooLarge> parse_resource(std::shared_ptr<const std::string> source) {
  // A null pointer reads as an empty source and gives a resource without entries.
  if (!source) source = std::make_shared<const std::string>();
  // Must come before Parser, whose constructor narrows the size to 32 bits.
  if (source->size() > kMaxSourceBytes) return support::unexpected(SourceTooLarge{source->size()});
  return Parser(std::move(source)).parse();
}

support::Result<Resource, SourceTooLarge> parse_resource(std::string_view source) {
  // Checked here as well, so a text that is too large is refused before it is copied.
  if (source.size() > kMaxSourceBytes) return support::unexpected(SourceTooLarge{source.size()});
  return parse_resource(std::make_shared<const std::string>(source));
}

std::string decode_string_literal(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // A backslash that ends the input has nothing to escape and is copied as it is.
    if (c != '\\' || i + 1 >= raw.size()) {
      out.push_back(c);
      continue;
    }
    char kind = raw[i + 1];
    size_t digits = kind == 'u' ? 4 : kind == 'U' ? 6 : 0;
    if (digits == 0) {  // \\ or \" (the parser accepts no other escape)
      out.push_back(kind);
      ++i;
      continue;
    }
    char32_t code_point = 0;
    size_t taken = 0;
    for (; taken < digits && i + 2 + taken < raw.size(); ++taken) {
      char h = raw[i + 2 + taken];
      int value = is_digit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
      if (value < 0) break;
      // Adds one hex digit at a time: 00e9 goes through 0, 0, 14 and 233. Six digits at most fit
      // easily in 32 bits.
      code_point = code_point * 16 + static_cast<char32_t>(value);
    }
    // The parser checks only that the digits are hexadecimal, so surrogates and values past the
    // Unicode range arrive here; \UFFFFFF becomes U+FFFD.
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) code_point = 0xFFFD;
    support::append_utf8(out, code_point);
    i += 1 + taken;
  }
  return out;
}

}  // namespace yelmo::i18n::fluent
