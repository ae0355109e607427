// The Template record's copy, equality and destruction. A tree nests through node bodies, up to
// kMaxNodeDepth levels when the parser built it and any depth a caller can build, so none of the
// three recurses: copy and equality keep the bodies still to visit on a work list of their own,
// and destruction threads its work list through the bodies it frees, so that it allocates
// nothing. Everything below a body that is not itself a body (tags, tokens, lists) is flat and
// copied, compared and freed by the members' own operations.
#include "template_parser/ast/template.h"

#include "support/free_nested_lists.h"

namespace yelmo::template_parser {
namespace {

// The body of `element` when it is a node with a body, else nullptr.
const Template* body_of(const TemplateElement& element) {
  const auto* node = std::get_if<Node>(&element.value);
  if (node == nullptr) return nullptr;
  const auto* with_body = std::get_if<Node::WithBody>(node->value.get());  // none after a move
  return with_body == nullptr ? nullptr : &with_body->body;
}

Template* body_of(TemplateElement& element) {
  return const_cast<Template*>(body_of(std::as_const(element)));
}

// Everything of a Template but its elements.
bool same_lists(const Template& a, const Template& b) {
  return a.comments == b.comments && a.used_variables == b.used_variables && a.slots == b.slots;
}

// A node with a body, with every field but the body's elements equal.
bool same_node_shell(const Node::WithBody& a, const Node::WithBody& b) {
  return a.contains_fills == b.contains_fills && a.start_tag == b.start_tag && a.end_tag == b.end_tag &&
         a.used_variables == b.used_variables && a.introduced_variables == b.introduced_variables &&
         a.comments == b.comments && same_lists(a.body, b.body);
}

// A copy of `node` whose body has the original's lists but no elements yet, written straight
// into the new node's box.
Node copy_node_shell(const Node::WithBody& node) {
  Node built;  // holds a default WithBody
  Node::WithBody& copy = std::get<Node::WithBody>(*built.value);
  copy.start_tag = node.start_tag;
  copy.end_tag = node.end_tag;
  copy.body.comments = node.body.comments;
  copy.body.used_variables = node.body.used_variables;
  copy.body.slots = node.body.slots;
  copy.used_variables = node.used_variables;
  copy.introduced_variables = node.introduced_variables;
  copy.comments = node.comments;
  copy.contains_fills = node.contains_fills;
  return built;
}

}  // namespace

Template::Template(std::vector<TemplateElement> elements_in, std::vector<Comment> comments_in,
                   std::vector<Token> used_variables_in, std::vector<StaticNamedSlot> slots_in)
    : elements(std::move(elements_in)),
      comments(std::move(comments_in)),
      used_variables(std::move(used_variables_in)),
      slots(std::move(slots_in)) {}

Template::Template(const Template& other)
    : comments(other.comments), used_variables(other.used_variables), slots(other.slots) {
  // Pairs of (source body, its copy whose elements are still to be filled in). A copy's element
  // list is reserved whole before any of its bodies is queued, so the queued pointers stay valid.
  std::vector<std::pair<const Template*, Template*>> pending{{&other, this}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    to->elements.reserve(from->elements.size());
    for (const TemplateElement& element : from->elements) {
      const Template* body = body_of(element);
      if (body == nullptr) {
        to->elements.push_back(element);
        continue;
      }
      const auto& node = std::get<Node::WithBody>(*std::get<Node>(element.value).value);
      to->elements.emplace_back(copy_node_shell(node));
      pending.emplace_back(body, body_of(to->elements.back()));
    }
  }
}

Template& Template::operator=(const Template& other) {
  if (this != &other) *this = Template(other);
  return *this;
}

Template::~Template() {
  // Nested bodies are freed flat and without asking for memory: a tree is also dropped while an
  // allocation failure unwinds.
  support::free_nested_lists(elements, [](TemplateElement& element) -> std::vector<TemplateElement>* {
    Template* body = body_of(element);
    return body == nullptr ? nullptr : &body->elements;
  });
}

bool Template::operator==(const Template& other) const {
  std::vector<std::pair<const Template*, const Template*>> pending{{this, &other}};
  if (!same_lists(*this, other)) return false;
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a->elements.size() != b->elements.size()) return false;
    for (size_t i = 0; i < a->elements.size(); ++i) {
      const TemplateElement& x = a->elements[i];
      const TemplateElement& y = b->elements[i];
      const Template* x_body = body_of(x);
      const Template* y_body = body_of(y);
      if (x_body == nullptr || y_body == nullptr) {
        // At most one side has a body: the elements' own equality is flat here.
        if (x_body != y_body || !(x == y)) return false;
        continue;
      }
      const auto& x_node = std::get<Node::WithBody>(*std::get<Node>(x.value).value);
      const auto& y_node = std::get<Node::WithBody>(*std::get<Node>(y.value).value);
      if (!same_node_shell(x_node, y_node)) return false;
      pending.emplace_back(x_body, y_body);
    }
  }
  return true;
}

}  // namespace yelmo::template_parser
