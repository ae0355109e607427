// Tokenizer: splits a Python source text into tokens, the interpreter's way: line structure
// (NEWLINE, non-logical newlines, INDENT/DEDENT), comments, names and keywords, numbers, strings,
// and f-strings and t-strings as start / middle / end tokens around the tokens of their replacement
// fields. Bracket matching is checked here, as the interpreter's tokenizer does.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "python_syntax/syntax_error.h"
#include "python_syntax/token.h"
#include "support/result.h"

namespace yelmo::python_syntax {

// Longest accepted text, so that every offset fits the uint32_t ranges of tokens and nodes.
inline constexpr size_t kMaxSourceBytes = 0x7fffffff;

// Tokenizes `text` (UTF-8) completely. The result always ends with kEndOfFile. Fails with the first
// lexical error (kLexical) found from the start of the text, or kNesting for more than 200 open
// brackets or 150 nested f-strings; a text longer than kMaxSourceBytes fails as well. Error ranges
// fall on character boundaries. Never throws for any input.
support::Result<std::vector<Token>, SyntaxError> tokenize(std::string_view text);

// tokenize into a caller's vector, which is cleared first: a vector reused from one text to the next
// keeps its capacity. On failure `tokens` holds the tokens before the error.
std::optional<SyntaxError> tokenize_into(std::string_view text, std::vector<Token>& tokens);

// Valid identifier per the language's rules (XID_Start or "_", then XID_Continue); used for the
// identifiers of created nodes.
bool is_identifier(std::string_view text);

}  // namespace yelmo::python_syntax
