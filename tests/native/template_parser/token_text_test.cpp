// TokenText: views outlive the tree that made them, copies travel across threads, and comparison and
// hashing agree with std::string.
#include "template_parser/ast/token_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "template_parser/parser.h"

namespace yelmo::template_parser {
namespace {

// Tokens are copied out of the tree, which then dies at the end of the inner block. Their text
// must stay readable, so each copy has to keep the buffer alive by itself.
TEST(TokenText, ViewsKeepTheirBufferAfterTheTreeIsGone) {
  std::vector<Token> kept;
  {
    std::string source = "<p class=\"a-rather-long-class-name\">{{ some.longer_expression }} and some text</p>";
    auto tree = parse_template_source(source, select_template_language(TargetLanguage::Python), nullptr);
    ASSERT_TRUE(tree.ok());
    const auto& node = std::get<Node>(tree.value().elements.at(0).value);
    kept.push_back(node.start_tag().token);
    kept.push_back(node.start_tag().attrs.at(0).token);
    const auto& body = std::get<Node::WithBody>(*node.value).body;
    kept.push_back(std::get<Expr>(body.elements.at(0).value).token);
    kept.push_back(std::get<Text>(body.elements.at(1).value).token);
    // The length stays the same, so the string's storage is overwritten in place; a token that
    // looked into it would now read as x's.
    source.assign(source.size(), 'x');  // the caller's buffer is not what the tokens view
  }
  EXPECT_EQ(kept[0].content, "<p class=\"a-rather-long-class-name\">");
  EXPECT_EQ(kept[1].content, "class=\"a-rather-long-class-name\"");
  EXPECT_EQ(kept[2].content, "{{ some.longer_expression }}");
  EXPECT_EQ(kept[3].content, " and some text");

  // A source short enough to be held inline still gives its line index a place that stays put.
  auto small = parse_template_source("<p>\n{{ a }}</p>", select_template_language(TargetLanguage::Python), nullptr);
  ASSERT_TRUE(small.ok());
  const auto& p = std::get<Node>(small.value().elements.at(0).value);
  const Token& expr = std::get<Expr>(std::get<Node::WithBody>(*p.value).body.elements.at(1).value).token;
  EXPECT_EQ(expr.content, "{{ a }}");
  EXPECT_EQ(expr.line_col, (std::pair<uint32_t, uint32_t>{2, 1}));
}

TEST(TokenText, SlicesAndCopiesShareOneBufferAcrossThreads) {
  constexpr std::string_view kNeedle = "a needle longer than an inline text";
  // Held in an optional so that the original can be destroyed in the middle of the test while its
  // slices live on.
  std::optional<TokenText> whole(TokenText(std::string(1000, 'a') + std::string(kNeedle) + std::string(1000, 'b')));
  const TokenText needle = whole->slice(1000, kNeedle.size());
  // The whole is 2035 bytes long (1000 + 35 + 1000). The slice starts at 2015, so only 20 of the
  // 100 bytes asked for exist.
  const TokenText clamped = whole->slice(kNeedle.size() + 1980, 100);
  EXPECT_EQ(needle.data(), whole->data() + 1000);  // a view, not a copy
  EXPECT_EQ(needle, kNeedle);
  EXPECT_EQ(clamped.size(), 20u);
  // A start beyond the end gives an empty text, not an error.
  EXPECT_TRUE(whole->slice(5000).empty());
  whole.reset();  // the slices hold the buffer now
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // All threads copy the same needle object, and each pass makes and drops an owner of the
    // shared buffer. A miscounted owner would free it while others still read.
    threads.emplace_back([&needle, kNeedle] {
      for (int i = 0; i < 20000; ++i) {
        TokenText copy = needle;
        TokenText moved = std::move(copy);
        ASSERT_EQ(moved.view(), kNeedle);
      }
    });
  }
  // The threads refer to the local needle, so they must finish before it goes out of scope;
  // destroying a joinable std::thread would also end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(needle, kNeedle);
  EXPECT_EQ(clamped, std::string(20, 'b'));
}

TEST(TokenText, ComparesAndHashesAsItsBytes) {
  // The literal is split after the accented letter because a hex escape takes in every hex digit
  // that follows, and a, b and c are hex digits. Offsets: "abcab" at 0..5, the letter at 5..7,
  // "abc" at 7..10, the tail from 10.
  const TokenText root("abcab\xC3\xA9" "abc" "-and-a-longer-tail-that-is-not-inline");
  // The first two entries hold equal bytes from different places, so equality cannot rest on the
  // address.
  const std::vector<std::pair<TokenText, std::string>> cases = {
      {root.slice(0, 3), "abc"},  {root.slice(7, 3), "abc"},  {root.slice(3, 2), "ab"},
      {root.slice(3, 4), "ab\xC3\xA9"}, {TokenText("abd"), "abd"}, {TokenText(), ""},
  };
  for (const auto& [a, sa] : cases) {
    EXPECT_EQ(std::hash<TokenText>{}(a), std::hash<std::string>{}(sa)) << sa;
    EXPECT_EQ(a.str(), sa);
    for (const auto& [b, sb] : cases) {
      EXPECT_EQ(a == b, sa == sb) << sa << " " << sb;
      // The accented letter checks that bytes order as unsigned: 0xC3 sorts after 'c', as in
      // std::string.
      EXPECT_EQ(a < b, sa < sb) << sa << " " << sb;
      EXPECT_EQ(a == sb, sa == sb);
      EXPECT_EQ(a < sb, sa < sb);
    }
  }
  EXPECT_EQ("x" + root.slice(0, 2) + "y", "xaby");
  const std::string_view tail = root.substr(10);
  EXPECT_EQ(root.located(10, TokenText(tail)).data(), root.data() + 10);  // a view when the bytes match
  EXPECT_EQ(root.located(9, TokenText(tail)), tail);                      // else the text itself
  // Byte 6 is the second half of the accented letter, so nothing matches there and the given text
  // comes back.
  EXPECT_EQ(root.located(6, std::string_view("abc")), "abc");
}

}  // namespace
}  // namespace yelmo::template_parser
