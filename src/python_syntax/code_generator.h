// Code generator: prints an expression tree as Python source on one line. Operators get single
// spaces around them, a call's arguments keep their written order, and parentheses are added only
// where the tree needs them to read back the same (plus around tuples, generator expressions,
// walrus and yield expressions, which always carry their own). Parsed literals print as the
// source wrote them (prefixes, quotes, escapes, number spelling); created literals (no parts) print
// in the quote style of repr().
#pragma once

#include <string>
#include <string_view>

#include "python_syntax/ast.h"
#include "python_syntax/print_buffer.h"

namespace yelmo::python_syntax {

// Python source for `expr`. `source` is the text the tree was parsed from: parsed literal nodes,
// f-strings and t-strings are printed from their ranges in it (f-strings and t-strings always
// print as written, since the parser never creates them). Recursion is bounded by kMaxTreeDepth
// for parsed trees; a created tree must stay within it as well.
std::string generate_expression(const Expr& expr, std::string_view source);

// generate_expression appending to `out`, for a caller that reuses one buffer.
void append_expression(std::string& out, const Expr& expr, std::string_view source);

// Printing with substitutions: a PrintHook is handed every node the code generator is about to
// print (the root included) and prints it itself through the ExpressionPrinter, whose `plain`
// prints a node as the code generator would (its children go through the hook again). A rewrite
// that replaces nodes by other text prints that text this way without building the nodes.
class ExpressionPrinter;

class PrintHook {
 public:
  virtual void print(ExpressionPrinter& printer, const Expr& expr, int min_level) = 0;

 protected:
  ~PrintHook() = default;
};

class ExpressionPrinter {
 public:
  // The level of an argument of a call (and of an element of a tuple).
  static constexpr int argument_level() { return kArgumentLevel; }
  // Inline: a hook puts many short texts per node.
  void put(std::string_view text) { out_.put(text); }
  // The output itself, for a hook that composes a text in place (reserve, then commit).
  PrintBuffer& buffer() { return out_; }
  // repr() of a str value, as a created str literal prints.
  void put_string_repr(std::string_view value);
  // A node through the hook.
  void expr(const Expr& expr, int min_level);
  // A node as the code generator prints it.
  void plain(const Expr& expr, int min_level);

  // Made by the code generator alone, for its own printer.
  ExpressionPrinter(void* generator, PrintBuffer& out) : generator_(generator), out_(out) {}

 private:
  static constexpr int kArgumentLevel = 3;  // the generator's test level (checked there)
  void* generator_;
  PrintBuffer& out_;
};

// append_expression with `hook` consulted for every node.
void append_expression(std::string& out, const Expr& expr, std::string_view source, PrintHook& hook);

// repr() of a str value: single quotes unless the text holds a single quote and no double quote;
// backslash, the quote, and non-printable characters escaped as repr() escapes them.
std::string python_string_repr(std::string_view value);
// python_string_repr appending to `out`.
void append_python_string_repr(std::string& out, std::string_view value);

// repr() of a bytes value.
std::string python_bytes_repr(std::string_view value);

}  // namespace yelmo::python_syntax
