// OptionalIndirect as a member of HtmlAttr: it must behave as the std::optional it replaced
// (empty by default, deep copies, equality by contents), and an empty one holds no allocation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "template_parser/ast/html_attr.h"

namespace yelmo::template_parser {
namespace {

Token token(const std::string& content) { return Token{content, 0, static_cast<uint32_t>(content.size()), {1, 1}}; }

FillDataPattern whole(const std::string& name) { return FillDataPattern{token(name), token(name), {}, std::nullopt}; }

TEST(OptionalIndirect, EmptyByDefaultWithoutAllocation) {
  HtmlAttr attr;
  EXPECT_FALSE(attr.fill_data_pattern);
  EXPECT_FALSE(attr.fill_data_pattern.has_value());
  EXPECT_EQ(attr.fill_data_pattern.get(), nullptr);
  HtmlAttr copy = attr;
  EXPECT_EQ(copy.fill_data_pattern.get(), nullptr);
  EXPECT_EQ(copy, attr);
}

TEST(OptionalIndirect, CopiesDeeplyAndComparesContents) {
  HtmlAttr attr;
  attr.fill_data_pattern = whole("row");
  ASSERT_TRUE(attr.fill_data_pattern);
  HtmlAttr copy = attr;
  EXPECT_NE(copy.fill_data_pattern.get(), attr.fill_data_pattern.get());
  EXPECT_EQ(copy, attr);
  copy.fill_data_pattern->token.content = "other";
  EXPECT_EQ(attr.fill_data_pattern->token.content, "row");
  EXPECT_NE(copy, attr);
  copy = attr;  // copy-assignment over a full box
  EXPECT_EQ(copy, attr);

  HtmlAttr empty;
  EXPECT_NE(empty, attr);
  EXPECT_NE(attr, empty);
  copy = empty;  // copy-assignment of an empty box frees the old value
  EXPECT_EQ(copy.fill_data_pattern.get(), nullptr);
}

TEST(OptionalIndirect, ResetAndNulloptEmptyTheBox) {
  OptionalIndirect<FillDataPattern> box = whole("a");
  ASSERT_TRUE(box.has_value());
  box.reset();
  EXPECT_FALSE(box.has_value());
  box = whole("b");
  EXPECT_EQ(box->token.content, "b");
  box = std::nullopt;
  EXPECT_EQ(box.get(), nullptr);
  OptionalIndirect<FillDataPattern> moved = whole("c");
  OptionalIndirect<FillDataPattern> target = std::move(moved);
  EXPECT_EQ(target->token.content, "c");
}

}  // namespace
}  // namespace yelmo::template_parser
