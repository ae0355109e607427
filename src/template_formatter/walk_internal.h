// Shared declarations of the structural walk's passes (suppression, comment association, layout,
// attribute values, special bodies). Internal to template_formatter/.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/stack_bounds.h"
#include "template_formatter/columns.h"
#include "template_formatter/format_error.h"
#include "template_formatter/plan.h"
#include "template_formatter/protected_index.h"
#include "template_formatter/source.h"
#include "template_parser/ast/foreign_span.h"
#include "template_parser/ast/template.h"

namespace yelmo::template_formatter {

namespace tp = template_parser;

// The formatted Python texts of one planning, by (kind, source, width): templates repeat their
// expressions, and each distinct one is formatted and proven once per plan. No value means that
// a pragma leaves the text as written.
struct PythonFormatCache {
  enum class Kind : uint8_t { Expression, LoopClause };
  // Looked up by a view of the source, so that a hit copies nothing.
  struct Less {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return std::tuple<Kind, std::string_view, uint32_t>(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
             std::tuple<Kind, std::string_view, uint32_t>(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    }
  };
  std::map<std::tuple<Kind, std::string, uint32_t>, std::optional<std::string>, Less> formatted;
};

// std::stable_sort, skipped when the range is in order already (the usual case: the parts of a
// body come in text order), which spares the sort its buffer.
template <typename It, typename Less>
void stable_sort_unless_sorted(It first, It last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

// The new text one planning writes while it walks (formatted Python values, and the edits of
// start tags when it projects columns), each piece checked before it is written, so that a plan
// past its limit fails after work bounded by the limit.
class PlanWrites {
 public:
  explicit PlanWrites(size_t limit) : limit_(limit) {}
  size_t room() const { return limit_ - written_; }
  // Counts `bytes` written; false (and nothing counted) when they do not fit the room.
  bool spend(size_t bytes) {
    if (bytes > room()) return false;
    written_ += bytes;
    return true;
  }
  FormatError refusal() const { return formatter_write_limit_error(); }

 private:
  size_t limit_;
  size_t written_ = 0;
};

struct WalkContext {
  std::optional<uint32_t> fixed_indent;
  std::optional<uint32_t> closing_indent;
  std::optional<uint32_t> unprojected_fixed_indent;  // `fixed_indent` from unprojected columns
  std::string_view document_text;
  std::string_view parsed_text;
  const std::vector<const tp::Comment*>* comments = nullptr;  // formatter_sorted_template_comments
  const std::vector<tp::ForeignSpan>* foreign_spans = nullptr;
  uint32_t base_offset = 0;
  // Shared by every body of one planning: the columns of `document_text`, the columns its
  // elements will have after the edits planned so far, and the document's newline.
  const ColumnIndex* column_index = nullptr;
  ProjectedColumns* projected = nullptr;
  std::string_view newline = "\n";
  PythonFormatCache* python_cache = nullptr;
  ProtectedIndex* protected_index = nullptr;  // over the plan's protected ranges
  PlanWrites* writes = nullptr;
  bool may_break_lines = true;
  bool format_expressions = true;
  // The widths given to the Python formatter come from unprojected columns (see PlanColumns).
  bool python_unprojected = false;
  bool count_layouts = false;  // PlanOptions::count_layouts
};

struct ParentTag {
  std::string name;
  uint32_t indent = 0;
  uint32_t unprojected_indent = 0;  // `indent` from unprojected columns
};

// Span of an element in the parsed text (offsets of its tree).
ByteRange element_span(const tp::TemplateElement& element);
bool is_whitespace_text(const tp::TemplateElement& element);

// The template comments ("{#") of one parse, sorted by (start, end), so that each body finds its
// own by a search rather than a scan of every comment of the text.
std::vector<const tp::Comment*> formatter_sorted_template_comments(const std::vector<tp::Comment>& comments);
// The body comments of one body: template comments inside the body and outside every element,
// each range once, in text order. `sorted` comes from formatter_sorted_template_comments.
std::vector<const tp::Comment*> formatter_body_comments(const std::vector<const tp::Comment*>& sorted,
                                                         const tp::Template& body, uint32_t body_start,
                                                         uint32_t body_end);

// Suppression (fmt: off / on / skip).
struct BodySuppression {
  std::vector<bool> element_enabled;
  bool end_state = true;
};
FormatResult<BodySuppression> formatter_suppress_body(const tp::Template& body,
                                                      const std::vector<const tp::Comment*>& comments,
                                                      uint32_t body_start, uint32_t body_end, uint32_t base,
                                                      bool state, StructuralEditPlan& plan);
FormatResult<std::vector<bool>> formatter_start_tag_skip(const tp::HtmlStartTag& tag, uint32_t base, bool state,
                                                         StructuralEditPlan& plan);
FormatResult<Unit> formatter_end_tag_skip(const tp::HtmlEndTag& tag, uint32_t base, bool state,
                                          StructuralEditPlan& plan);
// Trimmed inner value of a template-valued attribute: (offset into the inner value, text, fragment).
struct NestedText {
  uint32_t offset = 0;
  std::string_view text;
  bool fragment = false;
};
NestedText formatter_strip_fragment_delimiters(std::string_view inner_value);

// Comment association.
FormatResult<Unit> formatter_associate_body_comments(const tp::Template& body,
                                                     const std::vector<const tp::Comment*>& comments,
                                                     uint32_t body_start, uint32_t body_end,
                                                     const WalkContext& context, StructuralEditPlan& plan);
// `attribute_comments_listed`: the parser's comment inventory holds the template comments of the
// tag's attribute values (it does for every tag but the start tag of a void element written
// without an end tag, whose node lists only the tag's own comments).
FormatResult<Unit> formatter_attribute_comments(const tp::HtmlStartTag& tag, bool attribute_comments_listed,
                                                const WalkContext& context, StructuralEditPlan& plan);
FormatResult<Unit> formatter_end_tag_comments(const tp::HtmlEndTag& tag, uint32_t base, StructuralEditPlan& plan);

// Layout.
uint8_t formatter_tag_layout_class(std::string_view name);  // 1 block, 2 inline, 3 verbatim
// Edge classes of one element: 0 block, 1 inline, 2 self-closing directive (trail only),
// 3 transparent; `control` 0 if, 1 elif, 2 else, 3 for, 4 empty, 5 none.
struct ElementLayout {
  bool is_control_tag = false;
  uint8_t lead = 1;
  uint8_t trail = 1;
  uint8_t control = 5;
};
// One layout per element of `body`; `parent` is the owner's tag name (null at a root).
std::vector<ElementLayout> formatter_control_tag_layout(const tp::Template& body, const std::string* parent);
FormatResult<uint32_t> formatter_layout_column(std::string_view text, uint32_t position);
struct ElementColumn {
  uint32_t width = 0;  // the column when `fixed`; any other column is the walk's projected one
  bool known = false;
  bool fixed = false;  // set by the layout (after a line break, or a nested template's indent)
  // The column from present columns only: the present one, or when `fixed`, the one derived from
  // the unprojected columns of the enclosing elements.
  uint32_t unprojected = 0;
};
FormatResult<std::vector<ElementColumn>> formatter_layout_body(const tp::Template& body,
                                                               const std::vector<const tp::Comment*>& comments,
                                                               uint32_t body_start, uint32_t body_end,
                                                               const std::optional<ParentTag>& parent,
                                                               const WalkContext& context, StructuralEditPlan& plan);

// The edits of one start tag's layout (start-tag layout of the edit passes), appended to `edits`.
// `protected_ranges` sorted and merged. A layout whose appended replacements would hold more than
// `max_written` bytes stops at the edit that passes it and fails with formatter_write_limit_error.
FormatResult<Unit> formatter_start_tag_layout_edits(std::string_view text,
                                                    const std::vector<ProtectedRange>& protected_ranges,
                                                    const StartTagLayout& layout, std::string_view newline,
                                                    size_t max_written, std::vector<SourceEdit>& edits);

// Expressions and attribute values.
// How an attribute's value is read as Python, if at all. Names match ignoring ASCII case, but a
// value the parser keeps as text (a Static attribute, such as a directive key written in capitals)
// is never read as Python: it renders as written. A fill's data binding (Static too) is rebuilt
// from the pattern the parser read.
enum class AttributeValueRoute : uint8_t { None, LoopClause, FillData, Expression };
AttributeValueRoute formatter_attribute_value_route(std::string_view tag_name, const tp::HtmlAttr& attr);
FormatResult<Unit> formatter_format_expression_element(const WalkContext& context, const tp::Expr& expr,
                                                       uint32_t body_start, const std::optional<ParentTag>& parent,
                                                       StructuralEditPlan& plan);
// `column` indents the lines of a value laid out on several; the Python formatter's width comes from
// `width_column`.
FormatResult<Unit> formatter_format_attribute_values(const WalkContext& context, const tp::HtmlStartTag& tag,
                                                     uint32_t column, uint32_t width_column,
                                                     StructuralEditPlan& plan);

// Verbatim bodies and embedded regions.
FormatResult<Unit> formatter_capture_special_body(const tp::Node::WithBody& node, const WalkContext& context,
                                                  uint32_t column, StructuralEditPlan& plan);

}  // namespace yelmo::template_formatter
