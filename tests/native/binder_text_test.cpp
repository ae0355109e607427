// The argument-binding texts, checked without an interpreter.
#include "bindings/runtime/binder_text.h"

#include <gtest/gtest.h>

namespace yelmo::bindings {
namespace {

// The numbers are the fewest and the most arguments accepted, then the count given. Equal limits
// print as one number, different ones as "from 2 to 4". The verb follows the count given: "1 was",
// "2 were".
TEST(BinderText, TooManyPositional) {
  EXPECT_EQ(too_many_positional_text("Text.__new__()", 1, 1, 2),
            "Text.__new__() takes 1 positional arguments but 2 were given");
  EXPECT_EQ(too_many_positional_text("f()", 0, 0, 1), "f() takes 0 positional arguments but 1 was given");
  EXPECT_EQ(too_many_positional_text("ForeignSourcePart.__new__()", 2, 4, 5),
            "ForeignSourcePart.__new__() takes from 2 to 4 positional arguments but 5 were given");
}

// The count comes from the list of names, which also decides between "argument" and "arguments".
// Two names are joined by "and" alone; three also take commas, including one before "and".
TEST(BinderText, MissingJoinsNames) {
  EXPECT_EQ(missing_arguments_text("Token.__new__()", "positional", {"line_col"}),
            "Token.__new__() missing 1 required positional argument: 'line_col'");
  EXPECT_EQ(missing_arguments_text("f()", "positional", {"a", "b"}),
            "f() missing 2 required positional arguments: 'a' and 'b'");
  EXPECT_EQ(missing_arguments_text("Expr.__new__()", "positional", {"value", "used_variables", "comments"}),
            "Expr.__new__() missing 3 required positional arguments: 'value', 'used_variables', and 'comments'");
}

TEST(BinderText, KeywordAndConversionTexts) {
  EXPECT_EQ(unexpected_keyword_text("f()", "x"), "f() got an unexpected keyword argument 'x'");
  EXPECT_EQ(multiple_values_text("f()", "x"), "f() got multiple values for argument 'x'");
  // The texts nest: the conversion message, actual type first and target second, becomes the tail
  // of the argument message.
  EXPECT_EQ(argument_error_text("content", cannot_cast_text("int", "str")),
            "argument 'content': 'int' object cannot be cast as 'str'");
  // Expected length first, actual length second.
  EXPECT_EQ(tuple_length_text(2, 1), "expected tuple of length 2, but got tuple of length 1");
}

}  // namespace
}  // namespace yelmo::bindings
