// PythonLanguage: the working host-language back-end. Expressions are analysed by the sandbox
// rewrite (which yields the variables read and the comments with their positions); `y-for` clauses
// are parsed as the `for` clauses of a generator expression through the Python front end; code
// values are rendered as Python literals and calls inside `generate_template()`.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <set>

#include "python_safe_eval/expression_front_end.h"
#include "python_safe_eval/safe_eval.h"
#include "python_syntax/ast.h"
#include "support/utf8.h"
#include "template_parser/lang/template_language.h"
#include "template_parser/nfkc.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_parser {
namespace {

namespace ps = python_syntax;
using support::Unit;

// "(None for " + each + "\n)": the clause becomes the clauses of a generator expression.
constexpr std::string_view kLoopPrefix = "(None for ";
constexpr uint32_t kLoopPrefixLength = 10;
static_assert(kLoopPrefix.size() == kLoopPrefixLength);

Token make_token(TokenText content, uint32_t start, uint32_t end, uint32_t line, uint32_t column) {
  return Token{std::move(content), start, end, {line, column}};
}

Token name_token(python_safe_eval::SafeEvalName& name) {
  return make_token(std::move(name.text), name.start, name.end, name.line, name.column);
}

// Lines and columns of offsets of one text by the rule of `line_col_at`, each found without a
// scan from the start, so that the names of a long clause are placed in time linear in it. Views
// `text`, which must outlive it.
class ClausePositions {
 public:
  explicit ClausePositions(std::string_view text) : text_(text), lines_(text) {}
  std::pair<uint32_t, uint32_t> line_col(size_t offset) const {
    if (offset > text_.size()) offset = text_.size();
    const auto at = static_cast<uint32_t>(offset);
    if (!support::is_char_boundary(text_, offset)) return {lines_.line_col(at).first, 1};
    // Only a line feed ends a line here: the line feed of a CR LF pair stands one column after
    // its carriage return, where the index would place it at the start of the next line.
    if (offset > 0 && offset < text_.size() && text_[offset] == '\n' && text_[offset - 1] == '\r') {
      const auto [line, column] = lines_.line_col(at - 1);
      return {line, column + 1};
    }
    return lines_.line_col(at);
  }

 private:
  std::string_view text_;
  LineIndex lines_;
};

class PythonLanguage final : public TemplateLanguage {
 public:
  support::Result<ParsedHostExpression, std::string> parse_expression(std::string_view source) const override {
    auto analysed = python_safe_eval::safe_eval_analyse(source);
    if (!analysed.ok()) return support::unexpected(std::move(analysed).error());
    python_safe_eval::SafeEvalAnalysis& output = analysed.value();
    ParsedHostExpression parsed;
    parsed.used_variables.reserve(output.used_variables.size());
    for (auto& name : output.used_variables) parsed.used_variables.push_back(name_token(name));
    parsed.assigned_names.reserve(output.assigned_names.size());
    for (auto& name : output.assigned_names) parsed.assigned_names.push_back(name_token(name));
    parsed.comments.reserve(output.comments.size());
    for (auto& comment : output.comments) {
      parsed.comments.push_back(
          Comment{make_token(std::move(comment.text), comment.start, comment.end, comment.line, comment.column),
                  make_token(std::move(comment.body), comment.body_start, comment.body_end, comment.body_line,
                             comment.body_column)});
    }
    return parsed;
  }

  support::Result<LoopSpecification, std::string> extract_loop_variables(std::string_view each) const override {
    std::unique_ptr<ps::ParseState>& slot = clause_state;
    if (slot == nullptr) slot = std::make_unique<ps::ParseState>();
    ps::ParseState& state = *slot;
    state.clear();
    state.source.reserve(kLoopPrefix.size() + each.size() + 2);
    state.source.append(kLoopPrefix).append(each).append("\n)");
    support::Result<LoopSpecification, std::string> result = loop_specification(state, each);
    // A state that a long clause grew is let go rather than kept for the thread's lifetime.
    if (state.source.capacity() > kRetainedClauseBytes ||
        state.tokens.capacity() * sizeof(ps::Token) > kRetainedClauseBytes) {
      slot.reset();
    }
    return result;
  }

  support::Result<std::string, std::string> generate_code(const CodegenProgram& program) const override;

 private:
  static uint32_t unwrap_offset(uint32_t wrapped_offset) {
    return wrapped_offset < kLoopPrefixLength ? 0 : wrapped_offset - kLoopPrefixLength;
  }

  // The names a loop target binds, in source order.
  static support::Result<Unit, std::string> collect_targets(const ps::Expr* target, std::string_view each,
                                                            const ClausePositions& positions,
                                                            std::vector<Token>& out) {
    // Starred targets bind the name they star; tuples are walked with an explicit list so that
    // deep nesting cannot exhaust the stack.
    std::vector<const ps::Expr*> pending{target};
    while (!pending.empty()) {
      const ps::Expr* current = pending.back();
      pending.pop_back();
      while (current->is<ps::StarredExpr>()) current = current->as<ps::StarredExpr>().value;
      if (current->is<ps::NameExpr>()) {
        const uint32_t start = unwrap_offset(current->start);
        const uint32_t end = unwrap_offset(current->end);
        const auto [line, column] = positions.line_col(start);
        // The name as written (the tree's identifier is NFKC-normalised), so that the token's text
        // is exactly its range of the clause.
        std::string name = start <= end && end <= each.size() ? std::string(each.substr(start, end - start))
                                                              : std::string(current->as<ps::NameExpr>().id);
        out.push_back(make_token(std::move(name), start, end, line, column));
      } else if (current->is<ps::TupleExpr>()) {
        const auto& elts = current->as<ps::TupleExpr>().elts;
        for (uint32_t i = elts.size; i > 0; --i) pending.push_back(elts[i - 1]);
      } else {
        return support::unexpected(
            "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but "
            "found: " +
            std::string(ps::expr_kind_name(current->kind)));
      }
    }
    return Unit{};
  }

  // The names an iterable or condition reads that the loop has not bound, in `each` positions.
  support::Result<Unit, std::string> map_names(const ps::Expr* expression, std::string_view wrapped,
                                               const ClausePositions& positions, const std::set<std::string>& bound,
                                               std::vector<Token>& out) const {
    if (expression->start < kLoopPrefixLength || expression->end > wrapped.size() ||
        expression->start > expression->end) {
      return support::unexpected(std::string("Internal error while mapping for-loop variable ranges."));
    }
    auto parsed = parse_expression(wrapped.substr(expression->start, expression->end - expression->start));
    if (!parsed.ok()) return support::unexpected(std::move(parsed).error());
    for (const Token& name : parsed.value().used_variables) {
      if (bound.count(nfkc_name(name.content)) != 0) continue;
      const uint32_t start = expression->start + name.start_index - kLoopPrefixLength;
      const auto [line, column] = positions.line_col(start);
      out.push_back(
          make_token(name.content, start, expression->start + name.end_index - kLoopPrefixLength, line, column));
    }
    return Unit{};
  }

  // The parse of a clause, kept per thread so that its buffers serve clause after clause (the
  // names its iterables read are analysed meanwhile on safe_eval's own reused state).
  static constexpr size_t kRetainedClauseBytes = 64 * 1024;
  static thread_local std::unique_ptr<ps::ParseState> clause_state;

  // The clause parsed from `state`, whose source holds the wrapped clause.
  support::Result<LoopSpecification, std::string> loop_specification(ps::ParseState& state,
                                                                      std::string_view each) const {
    if (auto message = python_safe_eval::parse_python_expression_at_into(state, each, kLoopPrefixLength)) {
      return support::unexpected(std::move(*message));
    }
    const std::string_view wrapped = state.source;
    const ps::Expr* body = state.body;
    if (body == nullptr || !body->is<ps::GeneratorExpr>()) {
      return support::unexpected(std::string(
          "Tag '<y-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or "
          "'x in range(3) for y in range(2) if x > y')."));
    }
    const auto& generator = body->as<ps::GeneratorExpr>();
    if (generator.generators.empty()) {
      return support::unexpected(
          std::string("Tag '<y-for>' 'each' attribute must contain at least one 'for ... in ...' clause."));
    }
    const ClausePositions positions(each);
    LoopSpecification loop;
    std::vector<std::vector<Token>> clause_targets;
    for (const ps::Comprehension& clause : generator.generators) {
      std::vector<Token> names;
      if (auto r = collect_targets(clause.target, each, positions, names); !r.ok()) {
        return support::unexpected(std::move(r).error());
      }
      if (names.empty()) {
        return support::unexpected(std::string(
            "Tag '<y-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable."));
      }
      for (const Token& name : names) loop.loop_variables.push_back(name);
      clause_targets.push_back(std::move(names));
    }
    if (loop.loop_variables.empty()) {
      return support::unexpected(std::string("Tag '<y-for>' 'each' attribute must have at least one loop variable."));
    }
    std::set<std::string> bound;
    for (size_t i = 0; i < generator.generators.size; ++i) {
      const ps::Comprehension& clause = generator.generators[static_cast<uint32_t>(i)];
      if (auto r = map_names(clause.iter, wrapped, positions, bound, loop.used_variables); !r.ok()) {
        return support::unexpected(std::move(r).error());
      }
      for (const Token& name : clause_targets[i]) bound.insert(nfkc_name(name.content));
      for (const ps::Expr* condition : clause.ifs) {
        if (auto r = map_names(condition, wrapped, positions, bound, loop.used_variables); !r.ok()) {
          return support::unexpected(std::move(r).error());
        }
      }
    }
    return loop;
  }
};

thread_local std::unique_ptr<ps::ParseState> PythonLanguage::clause_state;

// Bytes a string literal cannot hold as they are (a newline only in a one-line literal).
struct EscapeTable {
  bool multi_line[256] = {};
  bool one_line[256] = {};
  constexpr EscapeTable() {
    for (const unsigned char c : {'\0', '\\', '"', '\r'}) multi_line[c] = one_line[c] = true;
    one_line[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr EscapeTable kEscape;

// The most bytes escaping can make of one input byte ("\x00").
constexpr size_t kMaxEscapeGrowth = 4;

// Flags the bytes of `word` that equal `byte`: the high bit of each such byte is set. Exact up to
// the first flagged byte in memory order (a borrow can only flag bytes above a true match), which
// is all that is read of it.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;
inline uint64_t bytes_equal(uint64_t word, unsigned char byte) {
  const uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}
inline uint64_t special_bytes(uint64_t word, bool one_line) {
  const uint64_t found =
      bytes_equal(word, '\0') | bytes_equal(word, '\\') | bytes_equal(word, '"') | bytes_equal(word, '\r');
  return one_line ? found | bytes_equal(word, '\n') : found;
}

// Writes the escape of the special byte `c` at `out`; returns the end of it.
char* put_escape(char* out, char c) {
  *out++ = '\\';
  switch (c) {
    case '\0': std::memcpy(out, "x00", 3); return out + 3;
    case '\\': *out = '\\'; break;
    case '"': *out = '"'; break;
    case '\r': *out = 'r'; break;
    default: *out = 'n'; break;
  }
  return out + 1;
}

// Writes `text` escaped at `out`, which has room for kMaxEscapeGrowth bytes per byte of it plus
// eight, and returns the end of what it wrote. A NUL byte is escaped as well: the interpreter
// refuses source that holds one, so a template with U+0000 in its text would otherwise compile to
// code that cannot be compiled. Eight bytes are read at a time and copied whole; the first byte
// among them that needs an escape is found from its flag and the copy goes on after it.
char* escape_into(char* out, std::string_view text, bool one_line) {
  const char* at = text.data();
  const char* const end = at + text.size();
  if constexpr (std::endian::native == std::endian::little) {
    while (end - at >= 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);
      std::memcpy(out, at, 8);
      const uint64_t found = special_bytes(word, one_line);
      if (found == 0) {
        out += 8;
        at += 8;
        continue;
      }
      const int index = std::countr_zero(found) / 8;
      out = put_escape(out + index, at[index]);
      at += index + 1;
    }
  }
  const bool* special = one_line ? kEscape.one_line : kEscape.multi_line;
  for (; at != end; ++at) {
    const char c = *at;
    if (special[static_cast<unsigned char>(c)]) {
      out = put_escape(out, c);
    } else {
      *out++ = c;
    }
  }
  return out;
}

// The end of a string that the renderer writes through a pointer: room is made before each piece
// (the string is sized past what is written, so pointers stay valid until the next `room`), and
// `finish` cuts it to what was written. The string grows a block at a time, so that what is
// zeroed before being written is little more than what is written.
class RenderBuffer {
 public:
  explicit RenderBuffer(std::string& out) : out_(out), used_(out.size()) {}
  // A pointer to write at most `bytes` bytes at; `commit` takes the end of what was written.
  char* room(size_t bytes) {
    if (out_.size() - used_ < bytes) out_.resize(used_ + std::max(bytes, kBlock));
    return out_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<size_t>(end - out_.data()); }
  void finish() { out_.resize(used_); }

 private:
  static constexpr size_t kBlock = 16384;

  std::string& out_;
  size_t used_;
};

char* put(char* at, std::string_view text) {
  if (text.empty()) return at;  // an empty view may hold no pointer at all
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Renders the values of `steps` one after another, separated by ", ", at the end of `out`.
// `has_item` says whether an item of the innermost open list comes before (it ends saying the same
// after the steps). Flat, so the nesting of the values does not reach the stack.
void render_steps(std::string& out, const std::vector<CodegenStep>& steps, bool& has_item) {
  // Every step but a text writes at most this much besides its text: ", ", and a call's "(" or
  // the digits of an integer.
  constexpr size_t kStepPunctuation = 2 + 24;
  constexpr size_t kPrefetchDistance = 16;
  RenderBuffer buffer(out);
  const size_t count = steps.size();
  for (size_t i = 0; i < count; ++i) {
    const CodegenStep& step = steps[i];
    // The texts lie wherever the tree keeps them; asking for one a few steps ahead hides the wait
    // for memory that a large template's texts cost (a number step's "address" is never read).
    if (i + kPrefetchDistance < count) __builtin_prefetch(steps[i + kPrefetchDistance].data);
    const bool text = step.kind == CodegenStepKind::Text || step.kind == CodegenStepKind::Quoted;
    char* at = buffer.room(kStepPunctuation + (text ? kMaxEscapeGrowth * step.size + 8 + 6 : step.size));
    switch (step.kind) {
      case CodegenStepKind::CloseTuple: at = put(at, has_item ? ",)" : ")"); has_item = true; buffer.commit(at); continue;
      case CodegenStepKind::CloseList: at = put(at, has_item ? ",]" : "]"); has_item = true; buffer.commit(at); continue;
      case CodegenStepKind::CloseCall: *at++ = ')'; has_item = true; buffer.commit(at); continue;
      default: break;
    }
    if (has_item) at = put(at, ", ");
    has_item = true;
    switch (step.kind) {
      case CodegenStepKind::Raw: at = put(at, step.text()); break;
      case CodegenStepKind::Text:
        at = put(at, "\"\"\"");
        at = escape_into(at, step.text(), false);
        while (i + 1 < count && steps[i + 1].kind == CodegenStepKind::Text && steps[i + 1].joined) {
          const std::string_view piece = steps[++i].text();
          buffer.commit(at);
          at = buffer.room(kMaxEscapeGrowth * piece.size() + 8 + 3);
          at = escape_into(at, piece, false);
        }
        at = put(at, "\"\"\"");
        break;
      case CodegenStepKind::Quoted:
        *at++ = '"';
        at = escape_into(at, step.text(), true);
        *at++ = '"';
        break;
      case CodegenStepKind::Int: at = std::to_chars(at, at + 24, step.number).ptr; break;
      case CodegenStepKind::Bool: at = put(at, step.number != 0 ? "True" : "False"); break;
      case CodegenStepKind::OpenTuple: *at++ = '('; has_item = false; break;
      case CodegenStepKind::OpenList: *at++ = '['; has_item = false; break;
      case CodegenStepKind::OpenCall:
        at = put(at, step.text());
        *at++ = '(';
        has_item = false;
        break;
      default: break;
    }
    buffer.commit(at);
  }
  buffer.finish();
}

// The program's values as one Python list display.
void render_list(std::string& out, const CodegenProgram& program) {
  out.push_back('[');
  bool has_item = false;
  render_steps(out, program.steps(), has_item);
  out += has_item ? ",]" : "]";
}

std::string render_python_module(const CodegenProgram& program) {
  constexpr std::string_view kHead = "def generate_template():\n    body = ";
  constexpr std::string_view kTail = "\n    return body\n";
  std::string out;
  // Texts grow a little by escaping; each step adds its punctuation (a few bytes on average).
  out.reserve(kHead.size() + kTail.size() + program.text_bytes() + program.text_bytes() / 16 +
              8 * program.steps().size() + 2);
  out += kHead;
  render_list(out, program);
  out += kTail;
  return out;
}

support::Result<std::string, std::string> PythonLanguage::generate_code(const CodegenProgram& program) const {
  return render_python_module(program);
}

}  // namespace

std::shared_ptr<const TemplateLanguage> make_python_language() { return std::make_shared<PythonLanguage>(); }

const TemplateLanguage& python_language() {
  static const PythonLanguage language;
  return language;
}

std::pair<uint32_t, uint32_t> line_col_at(std::string_view text, size_t offset) {
  return ClausePositions(text).line_col(offset);
}

std::vector<std::string> render_python_values(const std::vector<CodegenValue>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const CodegenValue& value : values) {
    CodegenProgram program;
    append_codegen_value(program, value);
    std::string text;
    bool has_item = false;
    render_steps(text, program.steps(), has_item);
    out.push_back(std::move(text));
  }
  return out;
}

std::string render_python_list(const std::vector<CodegenValue>& values) {
  CodegenProgram program;
  for (const CodegenValue& value : values) append_codegen_value(program, value);
  std::string out;
  render_list(out, program);
  return out;
}

}  // namespace yelmo::template_parser
