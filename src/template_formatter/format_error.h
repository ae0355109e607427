// FormatError: the one failure value of the template formatter, with its kind-to-code table.
// Every formatter step reports failures only as FormatError; the binding turns one into the raised
// TemplateFormatError (code, message, range, diagnostic).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/result.h"
#include "template_parser/ast/parse_diagnostic.h"
#include "template_parser/parse_error.h"

namespace yelmo::template_formatter {

enum class FormatErrorKind : uint8_t {
  Syntax = 0,           // the input does not parse (always made from a parser error)
  Suppression = 1,      // "fmt: off" / "fmt: on" / "fmt: skip" misused
  InvalidSpan = 2,      // a byte range of the source that is wrong; always carries the range
  Unsupported = 3,      // a construct this formatter does not rewrite yet
  ProviderInvalid = 4,  // a formatting provider broke its contract
  Invariant = 5,        // a self-check or verification failure; never carries a range
};

// The stable dotted code of a kind; InvalidSpan and Invariant share one code.
std::string_view format_error_code(FormatErrorKind kind);

using ByteRange = std::pair<uint32_t, uint32_t>;

struct FormatError {
  std::optional<ByteRange> range;  // half-open UTF-8 byte range of the formatter's input
  std::string message;             // the complete message; also the display of the error
  std::optional<template_parser::ParseDiagnostic> diagnostic;  // parse failures only
  FormatErrorKind kind = FormatErrorKind::Invariant;
};

template <typename T>
using FormatResult = support::Result<T, FormatError>;
using support::Unit;

inline support::Unexpected<FormatError> format_fail(FormatError error) { return {std::move(error)}; }

inline FormatError formatter_invariant_error(std::string message) {
  return FormatError{std::nullopt, std::move(message), std::nullopt, FormatErrorKind::Invariant};
}
inline FormatError formatter_span_error(std::string message, uint32_t start, uint32_t end) {
  return FormatError{ByteRange{start, end}, std::move(message), std::nullopt, FormatErrorKind::InvalidSpan};
}
inline FormatError formatter_suppression_error(std::string message, uint32_t start, uint32_t end) {
  return FormatError{ByteRange{start, end}, std::move(message), std::nullopt, FormatErrorKind::Suppression};
}
inline FormatError formatter_unsupported_error(std::string message, std::optional<ByteRange> range) {
  return FormatError{range, std::move(message), std::nullopt, FormatErrorKind::Unsupported};
}
// Kind Syntax; the message and the whole diagnostic from the parser, the range when it has one.
FormatError formatter_error_from_parse_error(const template_parser::TemplateParseError& error);

}  // namespace yelmo::template_formatter
