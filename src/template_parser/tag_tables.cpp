// Built-in tag tables and name tests.
#include "template_parser/tag_tables.h"

#include <optional>
#include <vector>

#include "template_parser/tag_names.h"

namespace yelmo::template_parser {

namespace {

using B = BuiltinName;

// One row of the spelling table: a text paired with the enum value it stands for. The pairing is
// checked below, so lookups can go by position alone.
struct NamedEntry {
  std::string_view text;
  BuiltinName name;
};

// Every built-in name, in the order of BuiltinName (kOther excluded).
constexpr std::array<NamedEntry, 23> kBuiltinNames = {{
    {"y-if", B::kIf},
    {"y-elif", B::kElif},
    {"y-else", B::kElse},
    {"y-for", B::kFor},
    {"y-empty", B::kEmpty},
    {"y-raw", B::kRaw},
    {"y-fill", B::kFill},
    {"y-slot", B::kSlot},
    {"y-bind", B::kBind},
    {"name", B::kName},
    {"y-name", B::kYName},
    {"required", B::kRequired},
    {"y-required", B::kYRequired},
    {"data", B::kData},
    {"fallback", B::kFallback},
    {"cond", B::kCond},
    {"each", B::kEach},
    {"is", B::kIs},
    {"y-is", B::kYIs},
    {"$y-props", B::kProps},
    {"y-$y-props", B::kPrefixedProps},
    {"#y-key", B::kKeyMarker},
    {"#y-ignore", B::kIgnoreMarker},
}};

// Row i must hold enum value i + 1, because kOther takes 0 and has no row. match and
// builtin_name_text subtract 1 from the value to find the row, so a name inserted in only one of
// the two lists would shift every later spelling.
constexpr bool entries_follow_enum_order() {
  for (size_t i = 0; i < kBuiltinNames.size(); ++i) {
    if (static_cast<size_t>(kBuiltinNames[i].name) != i + 1) return false;
  }
  return true;
}
// Turns a wrong order into a build error instead of wrong names at run time.
static_assert(entries_follow_enum_order());

// `candidate` when `name` is spelled as it is, else kOther.
BuiltinName match(std::string_view name, BuiltinName candidate) {
  // The candidate must not be kOther: 0 - 1 would wrap to a huge index. The callers pass only
  // named candidates.
  return name == kBuiltinNames[static_cast<size_t>(candidate) - 1].text ? candidate : B::kOther;
}

}  // namespace

// The length and one or two bytes leave at most one candidate, which one comparison then confirms.
BuiltinName builtin_name(std::string_view n) {
  // Each index used below is within the length its case has established. A new name must differ
  // from the others of its length in the bytes tested here, or its branch has to test another
  // byte.
  switch (n.size()) {
    case 2: return match(n, B::kIs);
    case 4:
      switch (n[0]) {
        // "y-if" and "y-is" share three bytes, so the fourth decides. A name such as "y-it" goes
        // to the kYIs candidate and fails the comparison there.
        case 'y': return n[2] == 'i' && n[3] == 'f' ? match(n, B::kIf) : match(n, B::kYIs);
        case 'n': return match(n, B::kName);
        case 'd': return match(n, B::kData);
        case 'c': return match(n, B::kCond);
        case 'e': return match(n, B::kEach);
        default: return B::kOther;
      }
    case 5: return n[2] == 'f' ? match(n, B::kFor) : match(n, B::kRaw);
    case 6:
      if (n[0] == '#') return match(n, B::kKeyMarker);
      switch (n[2]) {
        // "y-elif" and "y-else" first differ at index 4, 'i' against 's'.
        case 'e': return n[4] == 'i' ? match(n, B::kElif) : match(n, B::kElse);
        case 'f': return match(n, B::kFill);
        case 's': return match(n, B::kSlot);
        case 'b': return match(n, B::kBind);
        case 'n': return match(n, B::kYName);
        default: return B::kOther;
      }
    case 7: return match(n, B::kEmpty);
    case 8:
      switch (n[0]) {
        case 'r': return match(n, B::kRequired);
        case 'f': return match(n, B::kFallback);
        case '$': return match(n, B::kProps);
        default: return B::kOther;
      }
    case 9: return match(n, B::kIgnoreMarker);
    // "y-required" has 'r' at index 2 where "y-$y-props" has '$'. Other names of ten bytes also
    // reach the second comparison and come out as kOther.
    case 10: return n[2] == 'r' ? match(n, B::kYRequired) : match(n, B::kPrefixedProps);
    default: return B::kOther;
  }
}

std::string_view builtin_name_text(BuiltinName name) {
  // kOther has no row and gives an empty view. The other results point into the static table, so
  // they stay valid for the whole run.
  return name == B::kOther ? std::string_view() : kBuiltinNames[static_cast<size_t>(name) - 1].text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A-Z change. Bytes outside ASCII pass through, and the locale plays no part.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::span<const std::string_view> continuation_predecessors(BuiltinName tag) {
  // These arrays are static because the returned span refers to them after the call. Their order
  // is also the order in which the error message lists the tags.
  static constexpr std::array<std::string_view, 2> kAfterConditional = {"y-elif", "y-if"};
  static constexpr std::array<std::string_view, 1> kAfterLoop = {"y-for"};
  switch (tag) {
    case B::kElif:
    case B::kElse: return kAfterConditional;
    case B::kEmpty: return kAfterLoop;
    default: return {};
  }
}

const std::map<std::string, TagRules>& builtin_tag_rules() {
  // Filled on the first call. Later calls return the same map, so pointers to its entries can be
  // kept.
  static const std::map<std::string, TagRules> table = [] {
    using Groups = std::vector<NameGroup>;
    std::map<std::string, TagRules> rules;
    // For `allowed`, nullopt means that any attribute may appear, while an empty list means none.
    // The names inside one group are alternatives: at most one may be present when allowed, at
    // least one when required.
    auto add = [&](const char* tag, std::optional<Groups> allowed, Groups required,
                   std::optional<std::vector<std::string>> slots) {
      TagRules rule;
      rule.allowed_attrs = std::move(allowed);
      rule.required_attrs = std::move(required);
      rule.allowed_slots = std::move(slots);
      rules[tag] = std::move(rule);
    };
    add("y-if", Groups{{"cond"}}, Groups{{"cond"}}, std::nullopt);
    add("y-elif", Groups{{"cond"}}, Groups{{"cond"}}, std::nullopt);
    add("y-else", Groups{}, Groups{}, std::nullopt);
    add("y-for", Groups{{"each"}}, Groups{{"each"}}, std::nullopt);
    add("y-empty", Groups{}, Groups{}, std::nullopt);
    add("y-raw", Groups{}, Groups{}, std::nullopt);
    // "y-bind" is missing from the allowed groups because the check exempts it there. In the
    // required group it makes the message offer it as a choice.
    add("y-fill", Groups{{"name", "y-name"}, {"data"}, {"fallback"}}, Groups{{"name", "y-name", "y-bind"}},
        std::nullopt);
    add("y-slot", std::nullopt, Groups{}, std::nullopt);
    add("y-component", std::nullopt, Groups{{"is", "y-is", "y-bind"}}, std::nullopt);
    // The one built-in rule with a slot list: y-element takes body content only as its "default"
    // slot.
    add("y-element", std::nullopt, Groups{{"is", "y-is", "y-bind"}}, std::vector<std::string>{"default"});
    return rules;
  }();
  return table;
}

const TagRules* find_builtin_tag_rules(std::string_view tag, std::string_view* shown) {
  // The map's entries by BuiltinName for the structural tags, then the two dynamic tags.
  struct Index {
    // Indexed by the enum value itself, so entry 0 (kOther) stays null.
    std::array<const TagRules*, static_cast<size_t>(B::kSlot) + 1> structural{};
    const TagRules* component = nullptr;
    const TagRules* element = nullptr;
  };
  static const Index index = [] {
    Index built;
    const auto& rules = builtin_tag_rules();
    for (size_t n = static_cast<size_t>(B::kIf); n <= static_cast<size_t>(B::kSlot); ++n) {
      // `at` throws when a structural tag has no entry in the map, so a tag added to the enum
      // range needs an add line as well.
      built.structural[n] = &rules.at(std::string(builtin_name_text(static_cast<BuiltinName>(n))));
    }
    built.component = &rules.at("y-component");
    built.element = &rules.at("y-element");
    return built;
  }();
  // Set before the early returns, so a caller that finds no built-in rule still has a name for its
  // messages.
  if (shown != nullptr) *shown = tag;
  if (!starts_with_y(tag)) return nullptr;  // every built-in rule is for a "y-" tag
  const BuiltinName name = builtin_name(tag);
  if (is_structural_name(name)) return index.structural[static_cast<size_t>(name)];
  switch (dynamic_tag_kind(tag)) {
    case DynamicTag::kComponent:
      if (shown != nullptr) *shown = "y-component";
      return index.component;
    case DynamicTag::kElement:
      if (shown != nullptr) *shown = "y-element";
      return index.element;
    case DynamicTag::kNone: return nullptr;
  }
  return nullptr;
}

bool is_dynamic_is_attr(DynamicTag tag, std::string_view key) {
  switch (tag) {
    case DynamicTag::kElement: return ascii_iequals(key, "is");
    // The component tag keeps case: "IS" on y-component is not its name attribute, while on
    // y-element it is.
    case DynamicTag::kComponent: return key == "is";
    case DynamicTag::kNone: return false;
  }
  return false;
}

bool is_dynamic_y_is_attr(DynamicTag tag, std::string_view key) {
  switch (tag) {
    // Only the part after "y-" ignores case: "y-IS" matches on y-element, "Y-is" does not.
    case DynamicTag::kElement: return key.size() == 4 && starts_with_y(key) && ascii_iequals(key.substr(2), "is");
    case DynamicTag::kComponent: return key == "y-is";
    case DynamicTag::kNone: return false;
  }
  return false;
}

namespace {
// `name` with A-Z folded to a-z, written into `out` (which holds at least name.size() bytes).
std::string_view fold_into(char* out, std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {out, name.size()};
}
}  // namespace

bool is_void_element(std::string_view name) {
  constexpr size_t kLongest = 6;  // "source"
  // The upper bound also keeps the fold within the buffer, so a longer void element needs a larger
  // kLongest.
  if (name.size() < 2 || name.size() > kLongest) return false;
  char buffer[kLongest];
  const std::string_view folded = fold_into(buffer, name);
  for (std::string_view v : kHtmlVoidElements) {
    if (v.size() == folded.size() && v[0] == folded[0] && v == folded) return true;
  }
  return false;
}

std::string_view canonical_reserved_name(std::string_view name) {
  constexpr size_t kLongest = 7;  // "y-empty"
  // The length test comes before the fold because the buffer holds just seven bytes. An upper-case
  // "Y-" prefix is not recognized here.
  if (!starts_with_y(name) || name.size() > kLongest) return {};
  char buffer[kLongest];
  const BuiltinName reserved = builtin_name(fold_into(buffer, name));
  // Returns the table's spelling, not the folded copy, which dies with the local buffer. "y-IF"
  // gives "y-if".
  return is_structural_name(reserved) ? builtin_name_text(reserved) : std::string_view();
}

bool is_reserved_structural_name(std::string_view name) { return !canonical_reserved_name(name).empty(); }

bool is_component_tag_name(std::string_view name) {
  // "y-component" counts as a component tag, and so does a name like "y-Card". y-element and the
  // eight structural tags do not.
  return starts_with_y(name) && !is_y_element_name(name) && !is_reserved_structural_name(name);
}

bool is_client_directive_attr(std::string_view key) {
  if (key == "$y-props" || key == "y-$y-props") return true;
  // The prefixed and plain forms are treated alike: "@click", "y-@click", "x-on:click" and
  // "y-x-on:click" all match, while a bare "y-" leaves nothing to test.
  std::string_view rest = starts_with_y(key) ? key.substr(2) : key;
  if (rest.empty()) return false;
  return rest[0] == '@' || rest.substr(0, 5) == "x-on:";
}

}  // namespace yelmo::template_parser
