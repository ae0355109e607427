// CodegenValue: the compiler's description of the program it wants (literals, calls, tuples,
// lists and verbatim fragments). Every host-language back-end receives a list of them and renders
// it into source text; the value owns its texts and nested lists.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace yelmo::template_parser {

struct CodegenValue;

struct CodegenRaw { std::string text; };     // emitted verbatim
struct CodegenText { std::string text; };    // a string literal for arbitrary text
struct CodegenQuoted { std::string text; };  // a one-line string literal for short names
struct CodegenInt { uint64_t value = 0; };
struct CodegenBool { bool value = false; };
struct CodegenTuple { std::vector<CodegenValue> items; };
struct CodegenList { std::vector<CodegenValue> items; };
struct CodegenCall {
  std::string name;
  std::vector<CodegenValue> args;
};

// The variant order is the kind order: Raw, Text, Quoted, Int, Bool, Tuple, List, Call.
struct CodegenValue {
  std::variant<CodegenRaw, CodegenText, CodegenQuoted, CodegenInt, CodegenBool, CodegenTuple, CodegenList,
               CodegenCall>
      value;
};

}  // namespace yelmo::template_parser
