// The built-in Python code formatter; see python_code_formatter.h.
//
// The formatter works on leaves: the significant tokens of a statement, an f-string or t-string
// taken whole, and own-line comments as leaves of their own; a comment that ends a line of code
// rides on the leaf before it. One pass over the leaves settles what the layout needs: bracket
// pairs and depths, the role of each operator (unary or binary, slice or dict colon), the space
// before each leaf, and the delimiter priority of the gap after each leaf. A statement is then laid
// out as one line and split while it is too wide or must break:
//   - a line inside brackets splits first at its delimiters of the highest priority at its own
//     level (commas, then comprehension clauses, conditionals, boolean operators, strings,
//     comparisons, the arithmetic levels, attribute chains), operators starting the next line,
//     with a trailing comma added after the last of comma-separated elements;
//   - otherwise at a bracket pair (the last one whose opening line fits), its contents going to
//     their own indented lines; the contents of a display with several elements, or of brackets
//     whose last element is followed by a comma, go one element per line;
//   - a line that still holds a comment before its end breaks after the comment.
// Comments never move: a line is never joined across a comment, and no comma is inserted between
// a comment and the token it follows.
#include "template_formatter/python_code_formatter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <forward_list>
#include <optional>
#include <string>
#include <vector>

#include "support/utf8.h"

namespace yelmo::template_formatter {
namespace {

namespace ps = python_syntax;
using K = ps::TokenKind;

// Delimiter priorities, highest splits first. Attribute chains and "**" share the lowest level,
// which splits only where it occurs at least twice.
constexpr uint8_t kDotPriority = 1;
constexpr uint8_t kPowerPriority = 1;
constexpr uint8_t kTermPriority = 4;
constexpr uint8_t kArithPriority = 5;
constexpr uint8_t kShiftPriority = 6;
constexpr uint8_t kBitAndPriority = 7;
constexpr uint8_t kBitXorPriority = 8;
constexpr uint8_t kBitOrPriority = 9;
constexpr uint8_t kComparePriority = 10;
constexpr uint8_t kStringPriority = 12;
constexpr uint8_t kLogicPriority = 14;
constexpr uint8_t kTernaryPriority = 16;
constexpr uint8_t kCommaPriority = 18;
constexpr uint8_t kComprehensionPriority = 20;

enum class Role : uint8_t {
  kPlain,
  kTrailerBracket,  // the opening bracket of a call or a subscript
  kAtomBracket,     // the opening bracket of a display, a grouping or a tuple
  kUnary,           // unary "+", "-", "~", a star argument "*" or an unpacking "**"
  kBinary,
  kSliceColon,
  kOtherColon,      // dict and lambda colons
};

struct Leaf {
  K kind = K::kName;
  Role role = Role::kPlain;
  bool standalone = false;     // a comment on a line of its own
  bool string_like = false;    // str, bytes, f-string or t-string
  bool space_before = false;   // one space between this leaf and the previous one on a line
  bool complex_slice = false;  // a slice colon between non-trivial bounds: spaced like an operator
  bool hug = false;            // "**" between simple operands: written without spaces
  uint8_t priority = 0;        // the delimiter priority of the gap after this leaf
  uint32_t priority_depth = 0; // the split depth of the delimiter that gave `priority`
  uint32_t depth = 0;          // bracket depth; a closing bracket has the depth of its opener
  uint32_t split_depth = 0;    // `depth` counting lambda parameters and loop targets as brackets
  int64_t match = -1;          // the other bracket of a pair
  uint32_t width = 0;
  std::string_view text;
  std::string_view comment;    // a trailing comment, normalised
  uint32_t comment_width = 0;
};

struct Line {
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t indent = 0;
  bool inside_brackets = false;  // a bracket body or a piece of one: delimiter splits allowed
  bool add_comma = false;        // a trailing comma goes after the last leaf
  bool force_split = false;      // explode at its commas even when it fits
  bool keep_delimiters = false;  // split only at comments and brackets, never at its delimiters
};

struct OutputLine {
  uint32_t indent;
  uint32_t begin;
  uint32_t end;
  bool add_comma;
};

bool is_opening(K kind) { return kind == K::kLpar || kind == K::kLsqb || kind == K::kLbrace; }
bool is_closing(K kind) { return kind == K::kRpar || kind == K::kRsqb || kind == K::kRbrace; }

bool is_number(K kind) { return kind == K::kInt || kind == K::kFloat || kind == K::kComplex; }

bool is_operand_end(const Leaf& leaf) {
  if (leaf.string_like || is_number(leaf.kind) || is_closing(leaf.kind)) return true;
  switch (leaf.kind) {
    case K::kName: case K::kNone: case K::kTrue: case K::kFalse: case K::kEllipsis:
      return true;
    default:
      return false;
  }
}

// Tokens that make the slice they appear in non-trivial.
bool makes_slice_complex(const Leaf& leaf) {
  if (leaf.role == Role::kBinary || leaf.role == Role::kTrailerBracket) return true;
  if (leaf.role == Role::kUnary && (leaf.kind == K::kStar || leaf.kind == K::kDoubleStar)) return true;
  switch (leaf.kind) {
    case K::kDot: case K::kAnd: case K::kOr: case K::kNot: case K::kIn: case K::kIs: case K::kIf: case K::kElse:
    case K::kLambda: case K::kAwait: case K::kFor: case K::kAsync: case K::kYield: case K::kColonEqual:
      return true;
    default:
      return false;
  }
}

// The comment without trailing white space and with one space after "#" unless the text is empty
// or starts with a space, "!", ":" or another "#".
std::string normalize_comment(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\f')) text.remove_suffix(1);
  if (text.size() > 1 && text[0] == '#' && text[1] != ' ' && text[1] != '!' && text[1] != ':' && text[1] != '#') {
    std::string out = "# ";
    out.append(text.substr(1));
    return out;
  }
  return std::string(text);
}

struct OpenBracket {
  uint32_t index;
  bool seen_for;
};
struct Marker {  // an open lambda parameter list or loop target
  uint32_t depth;
  bool lambda;
};

// The lists one formatting fills, kept by the thread between calls so that a call reuses their
// room; each call starts them empty.
struct FormatterBuffers {
  std::vector<Leaf> leaves;
  std::vector<std::pair<uint32_t, uint32_t>> statements;
  std::vector<OutputLine> output;
  std::vector<OpenBracket> open;
  std::vector<Marker> markers;
  bool in_use = false;

  void clear() {
    leaves.clear();
    statements.clear();
    output.clear();
    open.clear();
    markers.clear();
  }
  // Lists grown past a few kilobytes by a large text are given back rather than kept.
  void trim() {
    constexpr size_t kKeptBytes = 16 * 1024;
    if (leaves.capacity() * sizeof(Leaf) > kKeptBytes) std::vector<Leaf>().swap(leaves);
    if (output.capacity() * sizeof(OutputLine) > kKeptBytes) std::vector<OutputLine>().swap(output);
    if (statements.capacity() * sizeof(statements[0]) > kKeptBytes) decltype(statements)().swap(statements);
    if (open.capacity() * sizeof(OpenBracket) > kKeptBytes) std::vector<OpenBracket>().swap(open);
    if (markers.capacity() * sizeof(Marker) > kKeptBytes) std::vector<Marker>().swap(markers);
  }
};

class Formatter {
 public:
  Formatter(std::string_view source, const std::vector<ps::Token>& tokens, const PythonFormatOptions& options,
            FormatterBuffers& buffers)
      : source_(source),
        tokens_(tokens),
        options_(options),
        leaves_(buffers.leaves),
        statements_(buffers.statements),
        output_(buffers.output),
        open_(buffers.open),
        markers_(buffers.markers) {}

  support::Result<std::string, std::string> run() {
    if (auto error = build_leaves()) return support::unexpected(std::move(*error));
    for (auto [begin, end] : statements_) {
      analyze(begin, end);
      uint32_t first = begin;
      while (first < end && leaves_[first].standalone) {
        output_.push_back({0, first, first + 1, false});
        ++first;
      }
      if (first < end) transform(Line{first, end, 0, false, false, false, false});
    }
    return render();
  }

 private:
  // ---- Leaves -------------------------------------------------------------------------------

  std::optional<std::string> build_leaves() {
    leaves_.reserve(tokens_.size());
    bool line_break_seen = true;
    int64_t last = -1;  // the previous code leaf of the current statement
    uint32_t statement_begin = 0;
    auto close_statement = [&] {
      bool has_code = false;
      for (uint32_t i = statement_begin; i < leaves_.size(); ++i) has_code = has_code || !leaves_[i].standalone;
      if (has_code) {
        statements_.push_back({statement_begin, static_cast<uint32_t>(leaves_.size())});
        statement_begin = static_cast<uint32_t>(leaves_.size());
      }
      last = -1;
    };
    for (size_t i = 0; i < tokens_.size(); ++i) {
      const ps::Token& token = tokens_[i];
      std::string_view text = source_.substr(token.start, token.end - token.start);
      switch (token.kind) {
        case K::kNewline:
          close_statement();
          line_break_seen = true;
          continue;
        case K::kSemi:
          close_statement();
          line_break_seen = false;
          continue;
        case K::kNonLogicalNewline:
          line_break_seen = true;
          continue;
        case K::kIndent: case K::kDedent: case K::kEndOfFile:
          continue;
        case K::kComment: {
          std::string_view comment = own(normalize_comment(text));
          if (!line_break_seen && last >= 0 && leaves_[last].comment.empty()) {
            leaves_[last].comment = comment;
            leaves_[last].comment_width = python_text_width(comment);
          } else {
            Leaf leaf;
            leaf.kind = K::kComment;
            leaf.standalone = true;
            leaf.text = comment;
            leaf.width = python_text_width(comment);
            leaves_.push_back(leaf);
          }
          continue;
        }
        default:
          break;
      }
      Leaf leaf;
      leaf.kind = token.kind;
      leaf.text = text;
      if (token.kind == K::kFStringStart || token.kind == K::kTStringStart) {
        // The whole literal, replacement fields included, is one leaf printed as written.
        K start = token.kind;
        K finish = start == K::kFStringStart ? K::kFStringEnd : K::kTStringEnd;
        size_t depth = 0;
        size_t j = i;
        for (; j < tokens_.size(); ++j) {
          if (tokens_[j].kind == K::kFStringStart || tokens_[j].kind == K::kTStringStart) ++depth;
          if ((tokens_[j].kind == K::kFStringEnd || tokens_[j].kind == K::kTStringEnd) && --depth == 0) break;
        }
        if (j == tokens_.size() || tokens_[j].kind != finish) return std::string("unterminated f-string or t-string");
        leaf.kind = K::kString;
        leaf.text = source_.substr(token.start, tokens_[j].end - token.start);
        i = j;
      }
      leaf.string_like = leaf.kind == K::kString;
      leaf.width = python_text_width(leaf.text);
      leaves_.push_back(leaf);
      last = static_cast<int64_t>(leaves_.size()) - 1;
      line_break_seen = false;
    }
    if (statement_begin < leaves_.size()) {
      statements_.push_back({statement_begin, static_cast<uint32_t>(leaves_.size())});
    }
    return std::nullopt;
  }

  std::string_view own(std::string text) {
    owned_.push_front(std::move(text));
    return owned_.front();
  }

  // ---- Analysis of one statement ------------------------------------------------------------

  int64_t next_code(uint32_t i, uint32_t end) const {
    for (uint32_t j = i + 1; j < end; ++j) if (!leaves_[j].standalone) return j;
    return -1;
  }

  void analyze(uint32_t begin, uint32_t end) {
    std::vector<OpenBracket>& open = open_;
    std::vector<Marker>& markers = markers_;
    open.clear();
    markers.clear();
    bool top_seen_for = false;
    int64_t prev = -1;
    for (uint32_t i = begin; i < end; ++i) {
      Leaf& leaf = leaves_[i];
      uint32_t depth = static_cast<uint32_t>(open.size());
      leaf.depth = depth;
      leaf.split_depth = depth + static_cast<uint32_t>(markers.size());
      if (leaf.standalone) continue;
      const bool after_operand = prev >= 0 && is_operand_end(leaves_[prev]);
      auto before = [&](uint8_t priority) {
        if (prev >= 0 && priority >= leaves_[prev].priority) {
          leaves_[prev].priority = priority;
          leaves_[prev].priority_depth = leaf.split_depth;
        }
      };
      auto binary = [&](uint8_t priority) {
        leaf.role = Role::kBinary;
        before(priority);
      };
      switch (leaf.kind) {
        case K::kLpar: case K::kLsqb: case K::kLbrace:
          leaf.role = after_operand && leaf.kind != K::kLbrace ? Role::kTrailerBracket : Role::kAtomBracket;
          open.push_back({i, false});
          break;
        case K::kRpar: case K::kRsqb: case K::kRbrace:
          if (!open.empty()) {
            leaf.match = open.back().index;
            leaves_[open.back().index].match = i;
            open.pop_back();
          }
          leaf.depth = static_cast<uint32_t>(open.size());
          while (!markers.empty() && markers.back().depth > leaf.depth) markers.pop_back();
          leaf.split_depth = leaf.depth + static_cast<uint32_t>(markers.size());
          break;
        case K::kColon:
          if (!markers.empty() && markers.back().lambda && markers.back().depth == depth) {
            markers.pop_back();
            leaf.split_depth = depth + static_cast<uint32_t>(markers.size());
            leaf.role = Role::kOtherColon;
          } else if (!open.empty() && leaves_[open.back().index].kind == K::kLsqb &&
                     leaves_[open.back().index].role == Role::kTrailerBracket) {
            leaf.role = Role::kSliceColon;
          } else {
            leaf.role = Role::kOtherColon;
          }
          break;
        case K::kLambda:
          markers.push_back({depth, true});
          break;
        case K::kAsync: {
          int64_t next = next_code(i, end);
          if (next >= 0 && leaves_[next].kind == K::kFor) before(kComprehensionPriority);
          break;
        }
        case K::kFor:
          if (prev < 0 || leaves_[prev].kind != K::kAsync) before(kComprehensionPriority);
          markers.push_back({depth, false});
          (open.empty() ? top_seen_for : open.back().seen_for) = true;
          break;
        case K::kIn:
          if (!markers.empty() && !markers.back().lambda && markers.back().depth == depth) {
            markers.pop_back();
            leaf.split_depth = depth + static_cast<uint32_t>(markers.size());
          } else if (prev < 0 || leaves_[prev].kind != K::kNot) {
            before(kComparePriority);
          }
          break;
        case K::kNot: {
          int64_t next = next_code(i, end);
          if (next >= 0 && leaves_[next].kind == K::kIn) before(kComparePriority);
          break;
        }
        case K::kIs:
          before(kComparePriority);
          break;
        case K::kIf:
          before((open.empty() ? top_seen_for : open.back().seen_for) ? kComprehensionPriority : kTernaryPriority);
          break;
        case K::kElse:
          before(kTernaryPriority);
          break;
        case K::kAnd: case K::kOr:
          before(kLogicPriority);
          break;
        case K::kComma:
          leaf.priority = kCommaPriority;
          leaf.priority_depth = leaf.split_depth;
          break;
        case K::kDot:
          if (prev >= 0 && is_closing(leaves_[prev].kind)) before(kDotPriority);
          break;
        case K::kPlus: case K::kMinus:
          if (after_operand) binary(kArithPriority);
          else leaf.role = Role::kUnary;
          break;
        case K::kTilde:
          leaf.role = Role::kUnary;
          break;
        case K::kStar:
          if (after_operand) binary(kTermPriority);
          else leaf.role = Role::kUnary;
          break;
        case K::kDoubleStar:
          if (after_operand) binary(kPowerPriority);
          else leaf.role = Role::kUnary;
          break;
        case K::kSlash: case K::kDoubleSlash: case K::kPercent: case K::kAt:
          binary(kTermPriority);
          break;
        case K::kLeftShift: case K::kRightShift:
          binary(kShiftPriority);
          break;
        case K::kAmper:
          binary(kBitAndPriority);
          break;
        case K::kCircumflex:
          binary(kBitXorPriority);
          break;
        case K::kVbar:
          binary(kBitOrPriority);
          break;
        case K::kLess: case K::kGreater: case K::kEqEqual: case K::kNotEqual: case K::kLessEqual:
        case K::kGreaterEqual:
          binary(kComparePriority);
          break;
        default:
          if (leaf.string_like && prev >= 0 && leaves_[prev].string_like) before(kStringPriority);
          break;
      }
      prev = i;
    }
    mark_complex_slices(begin, end);
    mark_power_hugs(begin, end);
    mark_spaces(begin, end);
  }

  // A slice whose bounds hold more than names, numbers, strings and unary signs gets spaces
  // around its colons, as around an operator of the lowest priority.
  void mark_complex_slices(uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      const Leaf& open = leaves_[i];
      if (open.kind != K::kLsqb || open.role != Role::kTrailerBracket || open.match < 0) continue;
      uint32_t close = static_cast<uint32_t>(open.match);
      uint32_t inner = open.depth + 1;
      uint32_t element = i + 1;
      for (uint32_t j = i + 1; j <= close; ++j) {
        if (j < close && !(leaves_[j].kind == K::kComma && leaves_[j].depth == inner)) continue;
        bool has_colon = false;
        bool complex = false;
        for (uint32_t k = element; k < j; ++k) {
          if (leaves_[k].standalone) continue;
          if (leaves_[k].role == Role::kSliceColon && leaves_[k].depth == inner) has_colon = true;
          else complex = complex || makes_slice_complex(leaves_[k]);
        }
        if (has_colon && complex) {
          for (uint32_t k = element; k < j; ++k) {
            if (leaves_[k].role == Role::kSliceColon && leaves_[k].depth == inner) leaves_[k].complex_slice = true;
          }
        }
        element = j + 1;
      }
    }
  }

  bool is_simple_power_operand_start(const Leaf& leaf) const { return leaf.kind == K::kName || is_number(leaf.kind); }

  void mark_power_hugs(uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i) {
      if (leaves_[i].kind != K::kDoubleStar || leaves_[i].role != Role::kBinary) continue;
      // Left: a name or number, or a dotted name, not itself reached through a dot.
      if (i == begin || !is_simple_power_operand_start(leaves_[i - 1])) continue;
      uint32_t j = i - 1;
      while (j >= begin + 2 && leaves_[j].kind == K::kName && leaves_[j - 1].kind == K::kDot &&
             leaves_[j - 2].kind == K::kName) {
        j -= 2;
      }
      if (j > begin && leaves_[j - 1].kind == K::kDot) continue;
      // Right: optional unary signs, then a name, number or dotted name that is not called,
      // subscripted or followed by another dot.
      uint32_t k = i + 1;
      while (k < end && leaves_[k].role == Role::kUnary &&
             (leaves_[k].kind == K::kMinus || leaves_[k].kind == K::kPlus || leaves_[k].kind == K::kTilde)) {
        ++k;
      }
      if (k >= end || !is_simple_power_operand_start(leaves_[k])) continue;
      while (k + 2 < end && leaves_[k].kind == K::kName && leaves_[k + 1].kind == K::kDot &&
             leaves_[k + 2].kind == K::kName) {
        k += 2;
      }
      if (k + 1 < end) {
        const Leaf& next = leaves_[k + 1];
        if (next.kind == K::kDot || next.role == Role::kTrailerBracket) continue;
      }
      leaves_[i].hug = true;
    }
  }

  static bool space_between(const Leaf& p, const Leaf& c) {
    if (c.kind == K::kComma || is_closing(c.kind)) return false;
    if (is_opening(p.kind)) return false;
    if (c.kind == K::kDot) return p.kind == K::kInt;  // "1 .real": "1." would read as a float
    if (p.kind == K::kDot) return false;
    if (c.role == Role::kTrailerBracket) return false;
    if (p.kind == K::kComma) return true;  // also before a slice that starts with its colon: "x[a, :]"
    if (c.kind == K::kColon) return c.complex_slice && p.role != Role::kSliceColon;
    if (p.kind == K::kColon) {
      if (p.role == Role::kSliceColon) return p.complex_slice && c.role != Role::kSliceColon;
      return true;
    }
    if (c.kind == K::kEqual || p.kind == K::kEqual) return false;  // keyword arguments, defaults
    if (p.role == Role::kUnary) return false;
    if (c.hug || p.hug) return false;
    return true;
  }

  void mark_spaces(uint32_t begin, uint32_t end) {
    int64_t prev = -1;
    for (uint32_t i = begin; i < end; ++i) {
      if (leaves_[i].standalone) continue;
      leaves_[i].space_before = prev >= 0 && space_between(leaves_[prev], leaves_[i]);
      prev = i;
    }
  }

  // ---- Line measures ------------------------------------------------------------------------

  uint64_t width_of(const Line& line) const {
    uint64_t width = static_cast<uint64_t>(line.indent) * options_.indent_width;
    for (uint32_t i = line.begin; i < line.end; ++i) {
      const Leaf& leaf = leaves_[i];
      if (i > line.begin && leaf.space_before && !leaf.standalone) ++width;
      width += leaf.width;
    }
    if (line.add_comma) ++width;
    const Leaf& last = leaves_[line.end - 1];
    if (!last.standalone && !last.comment.empty()) width += 2 + last.comment_width;
    return width;
  }

  int64_t last_code(uint32_t begin, uint32_t end) const {
    for (uint32_t i = end; i > begin; --i) if (!leaves_[i - 1].standalone) return i - 1;
    return -1;
  }

  uint32_t direct_commas(uint32_t open) const {
    uint32_t count = 0;
    uint32_t close = static_cast<uint32_t>(leaves_[open].match);
    for (uint32_t i = open + 1; i < close; ++i) {
      count += leaves_[i].kind == K::kComma && leaves_[i].depth == leaves_[open].depth + 1;
    }
    return count;
  }

  // A comma right before this closing bracket that keeps its brackets exploded; a one-element
  // tuple's comma, in parentheses or in a subscript, is not one.
  bool magic_trailing_comma(uint32_t close, uint32_t floor) const {
    const Leaf& leaf = leaves_[close];
    if (!is_closing(leaf.kind) || leaf.match < 0) return false;
    uint32_t open = static_cast<uint32_t>(leaf.match);
    int64_t before = last_code(std::max(open + 1, floor), close);
    if (before < 0 || leaves_[before].kind != K::kComma) return false;
    const Leaf& opener = leaves_[open];
    bool one_tuple = (opener.kind == K::kLpar && opener.role == Role::kAtomBracket) ||
                     (opener.kind == K::kLsqb && opener.role == Role::kTrailerBracket);
    return !(one_tuple && direct_commas(open) == 1);
  }

  bool must_split(const Line& line) const {
    for (uint32_t i = line.begin; i < line.end; ++i) {
      const Leaf& leaf = leaves_[i];
      if (leaf.standalone) {
        if (line.end - line.begin > 1) return true;
        continue;
      }
      if (i + 1 != line.end && !leaf.comment.empty()) return true;
      if (is_closing(leaf.kind) && magic_trailing_comma(i, line.begin)) return true;
    }
    return false;
  }

  uint32_t base_depth(const Line& line) const {
    uint32_t base = UINT32_MAX;
    for (uint32_t i = line.begin; i < line.end; ++i) base = std::min(base, leaves_[i].split_depth);
    return base;
  }

  // The highest delimiter priority at the line's own level, the gap after the last leaf excluded.
  uint8_t max_priority(const Line& line, uint32_t* count = nullptr) const {
    uint32_t base = base_depth(line);
    uint8_t best = 0;
    uint32_t n = 0;
    for (uint32_t i = line.begin; i + 1 < line.end; ++i) {
      const Leaf& leaf = leaves_[i];
      if (leaf.standalone || leaf.priority == 0 || leaf.priority_depth != base) continue;
      if (leaf.priority > best) {
        best = leaf.priority;
        n = 0;
      }
      n += leaf.priority == best;
    }
    if (count != nullptr) *count = n;
    return best;
  }

  bool is_bracket_body(const Line& line) const {
    return line.begin > 0 && is_opening(leaves_[line.begin - 1].kind) &&
           leaves_[line.begin - 1].match == static_cast<int64_t>(line.end);
  }

  // ---- Splits -------------------------------------------------------------------------------

  void emit(const Line& line) { output_.push_back({line.indent, line.begin, line.end, line.add_comma}); }

  Line piece_of(const Line& line, uint32_t begin, uint32_t end) const {
    Line piece = line;
    piece.begin = begin;
    piece.end = end;
    piece.add_comma = false;
    piece.force_split = false;
    return piece;
  }

  // Cuts `line` into pieces: an own-line comment (only one at the line's own level when
  // `own_level_comments`) becomes a piece of its own, and a piece ends after every leaf for which
  // `cut_after` holds. False, with no pieces, when that leaves the line whole.
  template <typename CutAfter>
  bool cut_pieces(const Line& line, bool own_level_comments, CutAfter cut_after, std::vector<Line>& pieces) const {
    uint32_t base = base_depth(line);
    uint32_t start = line.begin;
    for (uint32_t i = line.begin; i < line.end; ++i) {
      const Leaf& leaf = leaves_[i];
      if (leaf.standalone && (!own_level_comments || leaf.split_depth == base)) {
        if (i > start) pieces.push_back(piece_of(line, start, i));
        pieces.push_back(piece_of(line, i, i + 1));
        start = i + 1;
      } else if (!leaf.standalone && i + 1 < line.end && cut_after(leaf)) {
        pieces.push_back(piece_of(line, start, i + 1));
        start = i + 1;
      }
    }
    if (start < line.end) pieces.push_back(piece_of(line, start, line.end));
    if (pieces.size() < 2) {
      pieces.clear();
      return false;
    }
    pieces.back().add_comma = line.add_comma;
    return true;
  }

  bool delimiter_split(const Line& line, std::vector<Line>& pieces) const {
    uint32_t base = base_depth(line);
    uint32_t count = 0;
    uint8_t priority = line.keep_delimiters ? 0 : max_priority(line, &count);
    if (priority == kDotPriority && count < 2) priority = 0;  // one attribute stays with its object
    auto at_delimiter = [&](const Leaf& leaf) {
      return priority != 0 && leaf.priority == priority && leaf.priority_depth == base;
    };
    if (!cut_pieces(line, true, at_delimiter, pieces)) return false;
    const Leaf& tail = leaves_[line.end - 1];
    if (priority == kCommaPriority && is_bracket_body(line) && !tail.standalone && tail.kind != K::kComma &&
        tail.comment.empty()) {
      pieces.back().add_comma = true;
    }
    return true;
  }

  struct BracketSplit {
    uint32_t open;
    uint32_t close;
  };

  bool right_hand_split(const Line& line, BracketSplit& split) const {
    std::vector<BracketSplit> candidates;
    const uint64_t limit = options_.line_width;
    for (int64_t i = static_cast<int64_t>(line.end) - 1; i >= static_cast<int64_t>(line.begin); --i) {
      const Leaf& leaf = leaves_[i];
      if (!is_closing(leaf.kind) || leaf.match < static_cast<int64_t>(line.begin) || leaf.match >= i) continue;
      uint32_t open = static_cast<uint32_t>(leaf.match);
      uint32_t close = static_cast<uint32_t>(i);
      if (close - open > 1) {
        candidates.push_back({open, close});
        // Brackets kept exploded by a trailing comma are never passed over, nor are brackets
        // whose trailing part would not fit on a line.
        if (magic_trailing_comma(close, open + 1)) break;
        Line tail = piece_of(line, close, line.end);
        tail.indent = line.indent;
        if (width_of(tail) > limit) break;
      }
      i = open;  // the loop's decrement steps past the opening bracket
    }
    if (candidates.empty()) return false;
    split = candidates.front();
    for (const BracketSplit& candidate : candidates) {
      if (width_of(piece_of(line, line.begin, candidate.open + 1)) <= limit) {
        split = candidate;
        break;
      }
    }
    return true;
  }

  bool comment_split(const Line& line, std::vector<Line>& pieces) const {
    return cut_pieces(line, false, [](const Leaf& leaf) { return !leaf.comment.empty(); }, pieces);
  }

  // Grouping or tuple parentheses that are the whole content of another pair and whose content
  // begins or ends with a comment are never split at their own delimiters: the split would need
  // both pairs, and dropping the outer one (as the expression service does) would then separate
  // the comment from the token it belongs to.
  bool keeps_delimiters(uint32_t open, uint32_t close) const {
    const Leaf& opener = leaves_[open];
    if (opener.kind != K::kLpar || opener.role != Role::kAtomBracket || open == 0) return false;
    const Leaf& outer = leaves_[open - 1];
    if (!is_opening(outer.kind) || outer.match != static_cast<int64_t>(close) + 1) return false;
    const Leaf& first = leaves_[open + 1];
    const Leaf& last = leaves_[close - 1];
    return first.standalone || last.standalone || !last.comment.empty();
  }

  // Lays out `top` and, depth first and in order, the pieces its splits give. Pieces wait on a list
  // of their own rather than on the native stack, so a layout is the same on every thread whatever
  // the thread's stack; only kMaxLayoutDepth bounds how deep splits nest.
  void transform(const Line& top) {
    struct Pending {
      Line line;
      uint32_t level;
    };
    std::vector<Pending> pending{{top, 0}};
    std::vector<Line> pieces;
    // Pieces are taken from the back: the first piece is pushed last.
    const auto schedule = [&](const std::vector<Line>& lines, uint32_t level) {
      for (size_t i = lines.size(); i > 0; --i) pending.push_back({lines[i - 1], level});
    };
    while (!pending.empty()) {
      const auto [line, level] = pending.back();
      pending.pop_back();
      if (line.end - line.begin == 1 && leaves_[line.begin].standalone) {
        emit(line);
        continue;
      }
      const bool must = must_split(line);
      if (!line.force_split && !must && width_of(line) <= options_.line_width) {
        emit(line);
        continue;
      }
      pieces.clear();
      if (level < kMaxLayoutDepth) {
        if (line.inside_brackets && delimiter_split(line, pieces)) {
          schedule(pieces, level + 1);
          continue;
        }
        BracketSplit split{};
        if (right_hand_split(line, split)) {
          Line head = piece_of(line, line.begin, split.open + 1);
          head.inside_brackets = false;
          head.keep_delimiters = false;
          Line body = piece_of(line, split.open + 1, split.close);
          body.indent = line.indent + 1;
          body.inside_brackets = true;
          body.keep_delimiters = keeps_delimiters(split.open, split.close);
          if (!body.keep_delimiters) {
            int64_t last = last_code(body.begin, body.end);
            bool trailing_comma = last >= 0 && leaves_[last].kind == K::kComma;
            body.force_split = max_priority(body) == kCommaPriority &&
                               (trailing_comma || leaves_[split.open].role == Role::kAtomBracket);
          }
          Line tail = piece_of(line, split.close, line.end);
          tail.inside_brackets = false;
          tail.keep_delimiters = false;
          tail.add_comma = line.add_comma;
          pending.push_back({tail, level + 1});
          pending.push_back({body, level + 1});
          pending.push_back({head, level + 1});
          continue;
        }
      }
      if (must && comment_split(line, pieces)) {
        if (level < kMaxLayoutDepth) {
          schedule(pieces, level + 1);
        } else {
          for (const Line& piece : pieces) emit(piece);
        }
        continue;
      }
      emit(line);
    }
  }

  // ---- Printing -----------------------------------------------------------------------------

  std::string render() const {
    std::string_view ending = options_.line_ending == PythonLineEnding::kCarriageReturnLineFeed ? "\r\n"
                              : options_.line_ending == PythonLineEnding::kCarriageReturn      ? "\r"
                                                                                               : "\n";
    std::string out;
    out.reserve(source_.size() + 16);
    for (const OutputLine& line : output_) {
      out.append(static_cast<size_t>(line.indent) * options_.indent_width, ' ');
      for (uint32_t i = line.begin; i < line.end; ++i) {
        const Leaf& leaf = leaves_[i];
        if (i > line.begin && leaf.space_before && !leaf.standalone) out.push_back(' ');
        out.append(leaf.text);
      }
      if (line.add_comma) out.push_back(',');
      const Leaf& last = leaves_[line.end - 1];
      if (!last.standalone && !last.comment.empty()) {
        out.append("  ");
        out.append(last.comment);
      }
      out.append(ending);
    }
    return out;
  }

  std::string_view source_;
  const std::vector<ps::Token>& tokens_;
  PythonFormatOptions options_;
  std::vector<Leaf>& leaves_;
  std::vector<std::pair<uint32_t, uint32_t>>& statements_;
  std::forward_list<std::string> owned_;  // texts the leaves view; a node never moves
  std::vector<OutputLine>& output_;
  std::vector<OpenBracket>& open_;  // analyze's stacks
  std::vector<Marker>& markers_;
};

}  // namespace

uint32_t python_text_width(std::string_view text) {
  uint32_t width = 0;
  size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  width = static_cast<uint32_t>(ascii);
  for (size_t i = ascii; i < text.size();) {
    support::DecodedChar c = support::decode_utf8(text, i);
    i += c.length;
    if (c.code_point < 0x80) {
      ++width;
      continue;
    }
    auto cp = static_cast<UChar32>(c.code_point);
    if (u_getCombiningClass(cp) != 0) continue;
    int east_asian = u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH);
    width += (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}

support::Result<std::string, std::string> format_python_module(const python_syntax::ParsedModule& module,
                                                               const PythonFormatOptions& options) {
  return format_python_tokens(module.source(), module.tokens(), options);
}

support::Result<std::string, std::string> format_python_tokens(std::string_view source,
                                                               const std::vector<python_syntax::Token>& tokens,
                                                               const PythonFormatOptions& options) {
  thread_local FormatterBuffers kept;
  if (kept.in_use) {  // never the case today: a formatting does not format again while it runs
    FormatterBuffers own;
    return Formatter(source, tokens, options, own).run();
  }
  struct Lease {
    FormatterBuffers& buffers;
    explicit Lease(FormatterBuffers& b) : buffers(b) {
      buffers.in_use = true;
      buffers.clear();
    }
    ~Lease() {
      buffers.clear();
      buffers.trim();
      buffers.in_use = false;
    }
  } lease(kept);
  return Formatter(source, tokens, options, kept).run();
}

}  // namespace yelmo::template_formatter
