// Template records nested far beyond any depth bound: copy, equality and destruction must need no
// stack that grows with the depth, so they run here on a 128 KiB thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "template_parser/ast/template.h"

namespace yelmo::template_parser {
namespace {

constexpr size_t kDeep = 200000;

Token token(const std::string& content) { return Token{content, 0, static_cast<uint32_t>(content.size()), {1, 1}}; }

Template leaf(const std::string& text) {
  Template body;
  body.elements.push_back(TemplateElement{Text{token(text)}});
  return body;
}

// `depth` node bodies, each node with one comment, the innermost body holding `text`.
Template nest(size_t depth, const std::string& text) {
  Template current = leaf(text);
  for (size_t i = 0; i < depth; ++i) {
    Node::WithBody node;
    node.start_tag.name = token("div");
    node.end_tag.name = token("div");
    node.comments.push_back(Comment{token("{# c #}"), token(" c ")});
    node.body = std::move(current);
    current = Template{};
    current.elements.push_back(TemplateElement{Node{std::move(node)}});
  }
  return current;
}

// Runs `body` on a new thread with a stack of `bytes`.
void on_small_stack(size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(TemplateTree, DeepTreesCopyCompareAndFreeOnASmallStack) {
  bool equal = false, differs = false, copy_assigned = false;
  size_t depth = 0;
  on_small_stack(128 * 1024, [&] {
    Template tree = nest(kDeep, "x");
    Template copy = tree;
    equal = copy == tree;
    differs = !(nest(kDeep, "y") == tree);
    Template assigned = leaf("z");
    assigned = copy;
    copy_assigned = assigned == tree;
    depth = node_body_depth(copy);
    assigned = Template{};  // frees the old tree through move assignment
  });
  EXPECT_TRUE(equal);
  EXPECT_TRUE(differs);
  EXPECT_TRUE(copy_assigned);
  EXPECT_EQ(depth, kDeep);
}

TEST(TemplateTree, EqualityLooksAtEveryFieldOfEveryLevel) {
  const Template base = nest(3, "x");
  EXPECT_EQ(base, nest(3, "x"));
  EXPECT_FALSE(base == nest(2, "x"));
  EXPECT_FALSE(base == nest(3, "y"));

  auto inner = [](Template& tree, size_t level) -> Node::WithBody& {
    Template* current = &tree;
    for (size_t i = 0;; ++i) {
      auto& node = std::get<Node::WithBody>(*std::get<Node>(current->elements[0].value).value);
      if (i == level) return node;
      current = &node.body;
    }
  };
  Template changed = base;
  inner(changed, 1).contains_fills = true;
  EXPECT_FALSE(changed == base);
  changed = base;
  inner(changed, 2).body.used_variables.push_back(token("v"));
  EXPECT_FALSE(changed == base);
  changed = base;
  inner(changed, 1).end_tag.name = token("p");
  EXPECT_FALSE(changed == base);
  changed = base;
  inner(changed, 0).body.elements.push_back(TemplateElement{Text{token("t")}});
  EXPECT_FALSE(changed == base);
  changed = base;
  inner(changed, 2).body.elements[0] = TemplateElement{Node{Node::SelfClosing{}}};
  EXPECT_FALSE(changed == base);
  EXPECT_EQ(Template(changed), changed);
}

// A node keeps its payload on the heap; one moved out of a list (as the compiler does) leaves an
// empty node behind that the tree still copies, compares and frees.
TEST(TemplateTree, MovedFromNodesCopyCompareAndFree) {
  Template tree = nest(2, "x");
  Node taken = std::move(std::get<Node>(tree.elements[0].value));
  const Template copy = tree;
  EXPECT_EQ(copy, tree);
  EXPECT_FALSE(copy == nest(2, "x"));
  EXPECT_EQ(node_body_depth(tree), 0u);
  std::vector<TemplateElement> elements;
  elements.push_back(TemplateElement{std::move(taken)});
  EXPECT_EQ(Template(std::move(elements), {}, {}, {}), nest(2, "x"));
}

}  // namespace
}  // namespace yelmo::template_parser
