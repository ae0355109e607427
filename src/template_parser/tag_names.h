// Built-in name tables of the template language. The parser, the compiler and the HTML passes
// read these same lists; module assembly publishes them as the constants of `template_parser`.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace yelmo::template_parser {

// The 14 HTML void elements (compared ASCII case-insensitively by is_void_element).
inline constexpr std::array<std::string_view, 14> kHtmlVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"};

// The 8 structural directive tags, in the order the tag-name case rule checks them.
inline constexpr std::array<std::string_view, 8> kReservedTagNames = {
    "y-if", "y-elif", "y-else", "y-for", "y-empty", "y-raw", "y-fill", "y-slot"};

// The 10 directive attribute names.
inline constexpr std::array<std::string_view, 10> kYelmoDirectiveNames = {
    "y-if", "y-elif", "y-else", "y-for", "y-empty", "y-bind", "#y-key", "#y-ignore", "$y-props", "y-$y-props"};

struct StructuralTagAttributes {
  std::string_view tag;
  std::span<const std::string_view> attributes;
};

namespace detail {
inline constexpr std::array<std::string_view, 1> kCond = {"cond"};
inline constexpr std::array<std::string_view, 1> kEach = {"each"};
inline constexpr std::array<std::string_view, 5> kFill = {"name", "y-name", "data", "fallback", "y-bind"};
inline constexpr std::array<std::string_view, 10> kSlot = {"name", "y-name", "required", "y-required", "y-bind",
                                                           "y-if", "y-elif", "y-else", "y-for", "y-empty"};
}  // namespace detail

// Structural tag -> the attributes it takes, in table order.
inline constexpr std::array<StructuralTagAttributes, 8> kStructuralTagAttributeNames = {{
    {"y-if", detail::kCond},
    {"y-elif", detail::kCond},
    {"y-else", {}},
    {"y-for", detail::kEach},
    {"y-empty", {}},
    {"y-raw", {}},
    {"y-fill", detail::kFill},
    {"y-slot", detail::kSlot},
}};

}  // namespace yelmo::template_parser
