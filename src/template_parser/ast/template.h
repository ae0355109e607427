// Template, Node and TemplateElement: the three records that nest into one another (a template
// holds elements, an element may be a node, a node with a body holds a template), so they live
// in one header. A Template record owns its whole subtree by value: copying copies it, dropping
// frees it. Equality is exact and goes down through node bodies.
//
// Copying, comparing and freeing a Template walk its node bodies with explicit work lists, not
// recursion, so they need the same few frames of stack whatever the depth of the tree and
// whatever the thread's stack size (a node's defaulted members reach a body only through these).
#pragma once

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "template_parser/ast/comment.h"
#include "template_parser/ast/expr.h"
#include "template_parser/ast/foreign_source_part.h"
#include "template_parser/ast/html_end_tag.h"
#include "template_parser/ast/html_start_tag.h"
#include "template_parser/ast/indirect.h"
#include "template_parser/ast/static_named_slot.h"
#include "template_parser/ast/text.h"
#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct TemplateElement;

// How deeply node bodies may nest. The walks that write a tree (the parser, the compiler, the
// debug form) recurse once per nested body; they also stop where the thread's stack runs short.
inline constexpr size_t kMaxNodeDepth = 1024;

struct Template {
  std::vector<TemplateElement> elements;  // the template's own elements, in source order
  std::vector<Comment> comments;          // every comment, at any nesting level
  std::vector<Token> used_variables;      // context variables the template needs
  std::vector<StaticNamedSlot> slots;     // slots with static names, at any nesting level

  Template() = default;
  Template(std::vector<TemplateElement> elements_in, std::vector<Comment> comments_in,
           std::vector<Token> used_variables_in, std::vector<StaticNamedSlot> slots_in);
  // Deep copy and exact field-by-field equality, both walking bodies with a work list.
  Template(const Template& other);
  Template& operator=(const Template& other);
  Template(Template&& other) noexcept = default;
  Template& operator=(Template&& other) noexcept = default;
  // Frees the subtree without recursion and without allocating (support/free_nested_lists.h).
  ~Template();

  bool operator==(const Template& other) const;
};

// A tag with what belongs to it: `WithBody` (start tag, body, end tag) or `SelfClosing`. The
// payload lives on the heap (`*value` is the variant), so an element list holding nodes stays as
// small as one of expressions and moving a node moves one pointer.
struct Node {
  struct WithBody {
    HtmlStartTag start_tag;
    HtmlEndTag end_tag;
    Template body;
    std::vector<Token> used_variables;        // used from the enclosing scope
    std::vector<Token> introduced_variables;  // bound by the node for its body
    std::vector<Comment> comments;
    bool contains_fills = false;              // `<y-fill>` tags stand in the body

    bool operator==(const WithBody&) const = default;
  };
  struct SelfClosing {
    HtmlStartTag start_tag;
    std::vector<Token> used_variables;
    std::vector<Token> introduced_variables;
    std::vector<Comment> comments;
    bool contains_fills = false;

    bool operator==(const SelfClosing&) const = default;
  };

  Indirect<std::variant<WithBody, SelfClosing>> value;

  const HtmlStartTag& start_tag() const {
    return std::visit([](const auto& variant) -> const HtmlStartTag& { return variant.start_tag; }, *value);
  }
  bool operator==(const Node&) const = default;  // same variant and equal fields
};

// One item of a template's element list; the variant order is fixed (Node, Expr, Text, Foreign).
// g++ 12 follows the variant's move through alternatives other than the one a fresh temporary
// holds and reports their strings as maybe uninitialized; the defaulted members are exact.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct TemplateElement {
  std::variant<Node, Expr, Text, ForeignSourcePart> value;

  bool operator==(const TemplateElement&) const = default;
};
#pragma GCC diagnostic pop

// The number of node bodies nested in `root` along its deepest path (0 for a template without
// nodes with bodies). Walks with an explicit work list, so it is safe on a tree of any depth.
inline size_t node_body_depth(const Template& root) {
  size_t deepest = 0;
  std::vector<std::pair<const Template*, size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    for (const TemplateElement& element : current->elements) {
      const auto* node = std::get_if<Node>(&element.value);
      if (node == nullptr) continue;
      if (const auto* with_body = std::get_if<Node::WithBody>(node->value.get())) {
        pending.emplace_back(&with_body->body, depth + 1);
      }
    }
  }
  return deepest;
}

}  // namespace yelmo::template_parser
