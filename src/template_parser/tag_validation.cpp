// Tag validation: every finished tag is checked in its place (name case, fill placement, the
// attribute rules, attribute set and values, slots and fills, continuations, fill grouping) and
// only then joins its parent with its slots, comments and used variables.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "template_parser/parser_internal.h"
#include "template_parser/tag_names.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

const TokenText& tag_name_of(const Node& node) { return node.start_tag().name.content; }
// Exact spelling only: "y-IF" is kOther here, which is why validation checks the case of a tag
// name before it relies on the kind.
BuiltinName tag_kind_of(const Node& node) { return builtin_name(tag_name_of(node)); }
// Returns nullptr for a node that has no body, which callers must tell apart from a body with no
// elements.
const Template* body_of(const Node& node) {
  const auto* with_body = std::get_if<Node::WithBody>(node.value.get());
  return with_body ? &with_body->body : nullptr;
}
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}
std::string line_col_text(const Token& token) {
  return "line " + std::to_string(token.line_col.first) + ", column " + std::to_string(token.line_col.second);
}

// The control-flow tag a node acts as: its own name when it is one, else its first control-flow
// attribute in the order y-if, y-elif, y-else, y-for, y-empty; kOther (the node's own name) when
// it has none.
BuiltinName effective_control_tag(const Node& node) {
  const BuiltinName own = tag_kind_of(node);
  if (is_control_flow_name(own)) return own;
  BuiltinName best = BuiltinName::kOther;
  for (const HtmlAttr& attr : node.start_tag().attrs) {
    const BuiltinName key = builtin_name(attr.key.content);
    // The enum order is the priority order, so the smallest value wins wherever it is written:
    // y-for followed by y-if gives kIf.
    if (is_control_flow_name(key) && (best == BuiltinName::kOther || key < best)) best = key;
  }
  return best;
}
std::string_view effective_control_text(const Node& node, BuiltinName effective) {
  // A node without control flow is shown under its own name, so a message can say that '<div>' was
  // found where a y-if was needed.
  return effective == BuiltinName::kOther ? std::string_view(tag_name_of(node)) : builtin_name_text(effective);
}

// Gives "<y-elif>, <y-if>" for the tags that y-else may follow.
std::string format_tag_list(std::span<const std::string_view> names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "<";
    out += names[i];
    out += ">";
  }
  return out;
}

// Names met so far among one tag's attributes, each with the attribute key that brought it in:
// compared byte for byte, or ignoring ASCII case with `fold`. The first few are scanned in place;
// past kInline they all move into an ordered map, so a tag of many attributes costs n log n.
class FirstSeen {
 public:
  explicit FirstSeen(bool fold) : fold_(fold) {}  // inline_ stays unwritten past count_
  // The key kept for a name equal to `name`; nullptr (after keeping `key` for it) when it is new.
  const std::string_view* insert(std::string_view name, std::string_view key) {
    // Once the map exists it holds every name, and the inline entries are not read again.
    if (!ordered_) {
      for (size_t i = 0; i < count_; ++i) {
        // The comparison must agree with Less below, or a name could count as new in one form of
        // storage and as known in the other.
        if (fold_ ? ascii_iequals(inline_[i].name, name) : inline_[i].name == name) return &inline_[i].key;
      }
      // With eight entries stored, a ninth new name fails this test and goes to the map. A repeat
      // among the first eight has already returned above.
      if (count_ < kInline) {
        inline_[count_].name = name;
        inline_[count_].key = key;
        ++count_;
        return nullptr;
      }
    }
    return insert_ordered(name, key);
  }

 private:
  static constexpr size_t kInline = 8;
  struct Less {
    bool fold;
    // The cast to unsigned gives bytes above 127 one fixed order on platforms with signed and
    // unsigned char alike.
    static unsigned char folded(char c, bool fold) {
      return static_cast<unsigned char>(fold && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    bool operator()(std::string_view a, std::string_view b) const {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [&](char x, char y) { return folded(x, fold) < folded(y, fold); });
    }
  };
  // Both members are views into text owned by the tag's attributes, so a FirstSeen must not
  // outlive the tag it checks.
  struct Entry {
    std::string_view name;
    std::string_view key;
  };
  // Out of line: a tag rarely has this many attributes.
  [[gnu::noinline]] const std::string_view* insert_ordered(std::string_view name, std::string_view key) {
    // The first overflow copies all eight inline entries. Walking the whole array is valid only
    // because this function is reached with every entry written.
    if (!ordered_) {
      ordered_.emplace(Less{fold_});
      for (const Entry& entry : inline_) ordered_->emplace(entry.name, entry.key);
    }
    // An emplace on an existing name leaves the stored key alone, so the caller gets the key that
    // came first. The pointer stays valid as the map grows, since map nodes do not move.
    auto [it, inserted] = ordered_->emplace(name, key);
    return inserted ? nullptr : &it->second;
  }
  bool fold_;
  size_t count_ = 0;
  union {  // no constructor runs: an entry is written before it is read
    Entry inline_[kInline];
  };
  std::optional<std::map<std::string_view, std::string_view, Less>> ordered_;
};

struct FillEntry {
  // Points into the body of the tag being checked, so an entry is usable only while that body
  // stays in place.
  const Node* node;
  // The fill lies under a y-for tag, so the number of times it is produced is unknown.
  bool in_loop;
  // The fill lies under a control-flow tag or a controlling foreign part, so it may be absent or
  // be one of several alternatives.
  bool nested;
  // A foreign part among the siblings, here or at an outer level, may decide whether this fill is
  // produced.
  bool foreign_controlled;
};

// Gathers the fills that belong to one tag. It descends only through control-flow tags, so fills
// inside a nested component or an HTML element are left to that element. For a fill under y-for
// and then y-if, both in_loop and nested are true.
void collect_body_fills(const std::vector<TemplateElement>& elements, bool in_loop, bool nested, bool inherited_foreign,
                        std::vector<FillEntry>& out) {
  // Decided over the whole sibling list before any fill is recorded, because a controlling foreign
  // part affects the fills before it as well as those after it.
  bool foreign = inherited_foreign;
  if (!foreign) {
    for (const TemplateElement& e : elements) {
      const auto* part = std::get_if<ForeignSourcePart>(&e.value);
      if (part != nullptr && part->may_control_body) foreign = true;
    }
  }
  for (const TemplateElement& e : elements) {
    const auto* node = std::get_if<Node>(&e.value);
    if (node == nullptr) continue;
    const BuiltinName name = tag_kind_of(*node);
    if (name == BuiltinName::kFill) {
      out.push_back(FillEntry{node, in_loop, nested || foreign, foreign});
    } else if (is_control_flow_name(name)) {
      if (const Template* body = body_of(*node)) {
        // Only y-for sets in_loop; a y-empty body does not. Once set, the flag holds for
        // everything deeper.
        collect_body_fills(body->elements, in_loop || name == BuiltinName::kFor, true, foreign, out);
      }
    }
  }
}

bool is_blank_text(const TemplateElement& e) {
  const auto* text = std::get_if<Text>(&e.value);
  return text != nullptr && is_blank(text->token.content);
}

// An empty or blank body passes, as does a control-flow tag without a body. An expression, visible
// text, a foreign part or any other tag makes the result false, at every depth of control flow.
bool body_has_only_fills(const std::vector<TemplateElement>& elements) {
  for (const TemplateElement& e : elements) {
    if (is_blank_text(e)) continue;
    const auto* node = std::get_if<Node>(&e.value);
    if (node == nullptr) return false;
    const BuiltinName name = tag_kind_of(*node);
    if (name == BuiltinName::kFill) continue;
    if (!is_control_flow_name(name)) return false;
    const Template* body = body_of(*node);
    if (body != nullptr && !body_has_only_fills(body->elements)) return false;
  }
  return true;
}

ParseResult<Unit> check_tag_name_case(const Token& name, bool is_end, const ParserContext& context) {
  const std::string_view prefix = is_end ? "/" : "";
  const auto& n = name.content;
  // Tested before the reserved names because canonical_reserved_name accepts only the lower-case
  // prefix and would let "Y-if" through as an unknown name.
  if (n.size() >= 2 && n[0] == 'Y' && n[1] == '-') {
    return parse_fail(context.token_error(name, "Yelmo component tag prefixes are lowercase. Write '<" +
                                                    std::string(prefix) + "y-" + std::string(n.substr(2)) + ">' instead of '<" +
                                                    std::string(prefix) + n + ">'."));
  }
  const std::string_view canonical = canonical_reserved_name(n);
  // "y-IF" has the canonical form "y-if" and is refused. "y-if" equals its canonical form, and
  // "y-Card" has none, so both pass.
  if (!canonical.empty() && canonical != n) {
    return parse_fail(context.token_error(name, "Reserved Yelmo structural tags are lowercase. Write '<" +
                                                    std::string(prefix) + std::string(canonical) + ">' instead of '<" +
                                                    std::string(prefix) + n + ">'."));
  }
  return Unit{};
}

// The rules of a tag: built-in first (the dynamic tags in any case of their rest), then the caller's
// under the lower-cased name. `shown` receives the name messages use.
const TagRules* find_tag_rules(std::string_view tag, const UserRuleMap& user_rules, std::string_view* shown) {
  // A built-in rule wins, so a caller's entry under the same name has no effect. When there is
  // none, `shown` has already been set to the tag as written.
  if (const TagRules* builtin = find_builtin_tag_rules(tag, shown)) return builtin;
  // Avoids building the lower-cased string for each tag when there are no caller rules to look up.
  if (user_rules.empty()) return nullptr;
  if (auto it = user_rules.find(ascii_lower(tag)); it != user_rules.end()) return &it->second;
  return nullptr;
}

ParseResult<Unit> check_attribute_set(const HtmlStartTag& tag, const ParserContext& context) {
  if (tag.attrs.size() < 2) return Unit{};  // every rule here is about two attributes
  const auto& name = tag.name.content;
  // HTML tags and y-element ignore the case of attribute names, other "y-" tags do not. "ID" and
  // "id" clash on a div but are two attributes on y-Card.
  const bool case_insensitive = !starts_with_y(name) || is_y_element_name(name);
  FirstSeen seen(case_insensitive);
  // Kept apart from `seen` because it is keyed by the name without "y-", so that "title" and
  // "y-title" meet here although their full keys differ.
  FirstSeen logical(case_insensitive);  // logical name -> the first key that gave it
  // The attribute found for the conditional group (0) and for the loop group (1). Holding one
  // pointer for each is enough, as a second member of a group is an error.
  const HtmlAttr* groups[2] = {nullptr, nullptr};
  for (const HtmlAttr& attr : tag.attrs) {
    const auto& key = attr.key.content;
    const BuiltinName kind = builtin_name(key);
    // Skipped before any bookkeeping, so a tag may carry several spreads.
    if (kind == BuiltinName::kBind) continue;
    if (seen.insert(key, key) != nullptr) {
      return parse_fail(context.token_error(attr.token, "Duplicate attribute '" + key +
                                                            "' found. Each attribute name can only appear once (except "
                                                            "'y-bind')."));
    }
    // Control-flow names and markers supply no value to the tag, so they take no part in the
    // logical names. "y-if" must not clash with an ordinary attribute called "if".
    if (!is_control_flow_name(kind) && attr.kind != HtmlAttrKind::Meta) {
      const std::string_view logical_name = starts_with_y(key) ? std::string_view(key).substr(2) : std::string_view(key);
      // On HTML tags and y-element the static and dynamic forms of class and style may stand
      // together. On a component "class" with "y-class" is a clash like any other.
      const bool exempt =
          case_insensitive && (ascii_iequals(logical_name, "class") || ascii_iequals(logical_name, "style"));
      if (!exempt) {
        if (const std::string_view* first = logical.insert(logical_name, key)) {
          // A component may carry both spellings of a client directive, for instance "@click" and
          // "y-@click". The same pair on an HTML tag is refused.
          const bool both_client = is_component_tag_name(name) &&
                                   ((is_client_directive_attr(*first) && is_client_directive_attr(key)) || *first == key);
          if (!both_client) {
            // The message shows the name in the form used for comparing: lower-cased where case is
            // ignored, as written elsewhere.
            const std::string shown = case_insensitive ? ascii_lower(logical_name) : std::string(logical_name);
            return parse_fail(context.token_error(
                attr.token, "Attributes '" + std::string(*first) + "' and '" + key +
                                "' provide the same logical attribute '" + shown +
                                "'. Choose one explicit spelling; use 'y-bind' for values supplied dynamically."));
          }
        }
      }
    }
    const int group = is_conditional_name(kind) ? 0 : is_loop_name(kind) ? 1 : -1;
    if (group >= 0) {
      // y-if with y-else fails here, and so does y-for with y-empty. The error is placed at the
      // later attribute.
      if (groups[group] != nullptr) {
        const std::string names = group == 0 ? "y-if, y-elif, y-else" : "y-for, y-empty";
        return parse_fail(context.token_error(attr.token, "Cannot have both '" + groups[group]->key.content + "' and '" +
                                                              key +
                                                              "' attributes on the same tag. Only one control flow "
                                                              "attribute from the group [" +
                                                              names + "] is allowed."));
      }
      groups[group] = &attr;
    }
  }
  // Of the pairs across the groups only those with y-for are accepted: y-if with y-for passes,
  // y-if with y-empty fails. This waits for the end of the loop so that the order of the
  // attributes does not matter.
  if (groups[0] != nullptr && groups[1] != nullptr && builtin_name(groups[1]->key.content) != BuiltinName::kFor) {
    const auto& a = groups[0]->key.content;
    const auto& b = groups[1]->key.content;
    return parse_fail(context.token_error(groups[1]->token, "Cannot have '" + a + "' together with '" + b + "'. '" + a +
                                                                "' has higher priority and will wrap the content "
                                                                "before '" +
                                                                b + "'."));
  }
  return Unit{};
}

ParseResult<Unit> check_attribute_values(const HtmlStartTag& tag, const ParserContext& context) {
  const auto& name = tag.name.content;
  const BuiltinName tag_kind = builtin_name(name);
  const bool slot = tag_kind == BuiltinName::kSlot;
  const bool slot_or_fill = slot || tag_kind == BuiltinName::kFill;
  const DynamicTag dynamic = dynamic_tag_kind(name);
  for (const HtmlAttr& attr : tag.attrs) {
    const auto& key = attr.key.content;
    const BuiltinName kind = builtin_name(key);
    // A missing value and a value of only whitespace count the same. The lambda is called only
    // where a value is needed, since many attributes may be bare.
    auto empty = [&] { return !attr.inner_value || is_blank(attr.inner_value->content); };
    auto error = [&](std::string message) { return parse_fail(context.token_error(attr.token, std::move(message))); };
    // This test and the next concern static names, so they have to run before static attributes
    // are skipped below.
    if (is_dynamic_is_attr(dynamic, key) && empty()) {
      return error("Tag '<" + name + ">' static 'is' must have a non-empty value.");
    }
    if (slot_or_fill && kind == BuiltinName::kName && empty()) {
      return error("Tag '<" + name + ">' static 'name' must have a non-empty value.");
    }
    // From here on only attributes with a computed value are left. A static attribute may be
    // empty, as in a plain boolean attribute.
    if (attr.kind == HtmlAttrKind::Static || attr.kind == HtmlAttrKind::Meta) continue;
    // These attributes steer the tag itself, so they must be expressions. A template value on
    // another attribute goes on to the test for emptiness.
    if (attr.kind == HtmlAttrKind::Template) {
      if (kind == BuiltinName::kBind) {
        return error("'y-bind' must be an expression that resolves to a mapping; template values are not allowed.");
      }
      if (is_dynamic_y_is_attr(dynamic, key) || (slot_or_fill && kind == BuiltinName::kYName) ||
          (slot && kind == BuiltinName::kYRequired)) {
        return error("'" + key + "' on '<" + name + ">' must be an expression; template values are not allowed.");
      }
    }
    // y-else and y-empty have no condition to give, so they are exempt from the test for
    // emptiness.
    if (kind == BuiltinName::kElse || kind == BuiltinName::kEmpty) continue;
    if (empty()) {
      if (kind == BuiltinName::kBind || is_control_flow_name(kind)) {
        return error("'" + key + "' attribute must have a non-empty value.");
      }
      // The suggested static form is the key without its first two characters: "y-disabled" leads
      // to "disabled".
      return error("Dynamic attribute '" + key + "' must have a non-empty value. Write '" + std::string(key.substr(2)) +
                   "' for a static boolean attribute, or give it an expression: " + key + "=\"...\".");
    }
  }
  return Unit{};
}

// The fill name: (dynamic, static name). No name: both empty/false with `has_name` false.
struct FillName {
  bool has_name = false;
  // True when the name comes from y-name or may come from a spread; `name` is then empty.
  bool dynamic = false;
  std::string name;
};
FillName fill_name(const Node& fill) {
  const auto& attrs = fill.start_tag().attrs;
  // Read from the end because the last naming attribute decides. name="a" followed by y-bind is
  // dynamic, since the spread may bring another name; y-bind followed by name="a" is static "a".
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
    const BuiltinName key = builtin_name(it->key.content);
    if (key == BuiltinName::kYName || key == BuiltinName::kBind) return FillName{true, true, {}};
    // A name attribute without a value still counts as a name, the empty one.
    if (key == BuiltinName::kName) return FillName{true, false, it->inner_value ? it->inner_value->content.str() : std::string()};
  }
  return FillName{};
}

// Refuses anything beside the fills except blank text, control-flow tags and foreign parts that
// may control the body. The same test runs inside each control-flow body, so stray text under a
// nested y-if is found as well. The contents of a fill are not looked at.
ParseResult<Unit> check_fill_siblings(const std::vector<TemplateElement>& elements, const ParserContext& context) {
  for (const TemplateElement& e : elements) {
    if (const auto* node = std::get_if<Node>(&e.value)) {
      const auto& name = tag_name_of(*node);
      const BuiltinName kind = builtin_name(name);
      if (kind == BuiltinName::kFill) continue;
      if (is_control_flow_name(kind)) {
        if (const Template* body = body_of(*node)) {
          if (auto r = check_fill_siblings(body->elements, context); !r.ok()) return r;
        }
        continue;
      }
      return parse_fail(context.token_error(node->start_tag().token,
                                            "Tag '<" + name + ">' cannot appear next to '<y-fill>' tags. When a "
                                                              "component body contains '<y-fill>' tags, all other "
                                                              "content must be inside the fills."));
    }
    if (const auto* expr = std::get_if<Expr>(&e.value)) {
      return parse_fail(context.token_error(expr->token, "Expression cannot appear next to '<y-fill>' tags. When a "
                                                         "component body contains '<y-fill>' tags, all other content "
                                                         "must be inside the fills."));
    }
    if (const auto* part = std::get_if<ForeignSourcePart>(&e.value)) {
      // Such a part may itself wrap or choose fills, so it is accepted as a kind of control flow.
      if (part->may_control_body) continue;
      return parse_fail(context.token_error(part->token, "Non-controlling foreign content cannot appear next to "
                                                         "'<y-fill>' tags. The provider must mark host control-flow "
                                                         "claims and implement fill collection."));
    }
    // Text is taken as the remaining case, and std::get throws for anything else. A new kind of
    // template element therefore needs a branch before this line.
    const auto& text = std::get<Text>(e.value);
    if (!is_blank(text.token.content)) {
      return parse_fail(context.token_error(text.token, "Text cannot appear next to '<y-fill>' tags. When a component "
                                                        "body contains '<y-fill>' tags, all other content must be "
                                                        "inside the fills (whitespace-only text is allowed for "
                                                        "formatting)."));
    }
  }
  return Unit{};
}

// The slot and fill rules of a component tag (`rules` and `shown` as find_tag_rules gives them).
ParseResult<Unit> check_slot_data_binding(const Node& node, const std::vector<FillEntry>& fills, const TagRules* rules,
                                          std::string_view shown, const ParserContext& context) {
  const auto& raw_name = tag_name_of(node);
  // Leaves component tags and y-element. Plain HTML and the structural tags have no slots to fill.
  if (!starts_with_y(raw_name) || is_reserved_structural_name(raw_name)) return Unit{};
  const std::string tag(shown);
  const Token& start = node.start_tag().token;
  auto error = [&](const Token& at, std::string message) { return parse_fail(context.token_error(at, std::move(message))); };
  const Template* body = body_of(node);
  // Blank text does not count as content, so a component whose body is only line breaks is treated
  // as having none.
  bool body_content = false;
  if (body != nullptr) {
    for (const TemplateElement& e : body->elements) body_content = body_content || !is_blank_text(e);
  }
  // Runs only when there are fills. Without them free content is accepted and becomes the default
  // slot further down.
  if (!fills.empty() && body != nullptr) {
    if (auto r = check_fill_siblings(body->elements, context); !r.ok()) return r;
  }
  // Stands in when the tag has no rules: without a slot list, `allows` accepts every name.
  const std::optional<std::vector<std::string>> no_slots;
  const auto& allowed = rules ? rules->allowed_slots : no_slots;
  auto allows = [&](const std::string& s) {
    return !allowed || std::find(allowed->begin(), allowed->end(), s) != allowed->end();
  };
  // Static names of the fills outside control flow, where a repeated name is certainly a
  // duplicate.
  std::set<std::string> outside_names;
  // Every static name, nested ones included, used for the count of free slots and for the required
  // slots.
  std::set<std::string> static_names;
  // Counts fills rather than distinct names, so two branches filling the same slot add 2. Dynamic
  // fills in a loop are left out.
  size_t provided = 0;
  size_t dynamic_outside = 0;
  bool any_dynamic = false;
  bool dynamic_in_loop = false;
  for (const FillEntry& fill : fills) {
    const FillName name = fill_name(*fill.node);
    const Token& fill_start = fill.node->start_tag().token;
    if (name.dynamic) {
      if (!fill.nested) ++dynamic_outside;
      any_dynamic = true;
      // A dynamic fill in a loop may produce any number of names. It is not counted, and it
      // switches off the required-slot checks below.
      if (fill.in_loop) {
        dynamic_in_loop = true;
      } else {
        ++provided;
      }
      continue;
    }
    if (!name.has_name) {
      // A fill without a name adds to the count but leaves no entry in the name sets.
      ++provided;
      continue;
    }
    const std::string& s = name.name;
    if (!allows(s)) return error(fill_start, "Tag '<" + tag + ">' does not allow a slot named '" + s + "'.");
    // The slot-data rule: the last of `data` / `y-bind` decides.
    const auto& attrs = fill.node->start_tag().attrs;
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
      // When the spread comes after `data` it may replace the pattern, so the fields written in
      // the tag cannot be checked.
      if (it->key.content == "y-bind") break;
      if (it->key.content != "data") continue;
      // Fields are compared only if the rules declare a shape for this slot; a slot absent from
      // slot_data_fields accepts any field. A slot declared with an empty list accepts none.
      if (it->fill_data_pattern && !it->fill_data_pattern->fields.empty() && rules != nullptr) {
        auto declared = rules->slot_data_fields.find(s);
        if (declared != rules->slot_data_fields.end()) {
          for (const FillDataField& field : it->fill_data_pattern->fields) {
            const auto& names = declared->second;
            if (std::find(names.begin(), names.end(), field.source.content) != names.end()) continue;
            const std::string hint = names.empty() ? "This slot's declared data shape has no fields."
                                                   : "Available fields: " + join(names, ", ") + ".";
            return error(field.source, "Slot '" + s + "' on tag '<" + tag + ">' does not expose a slot-data field named '" +
                                           field.source.content + "'. " + hint);
          }
        }
      }
      break;
    }
    // Nested fills may repeat a name, as y-if and y-else branches filling one slot do, so only
    // those outside control flow are compared.
    if (!fill.nested) {
      if (!outside_names.insert(s).second) {
        return error(fill_start, "Duplicate <y-fill> with name='" + s + "' found. Each fill name can only appear once.");
      }
    }
    static_names.insert(s);
    ++provided;
  }
  if (allowed && dynamic_outside > 0) {
    // The slots that static names leave open, held at 0 because an unsigned subtraction would
    // wrap. With 3 allowed slots, 2 static names and 2 dynamic fills outside control flow, free is
    // 1 and the tag is refused.
    const size_t free = allowed->size() > static_names.size() ? allowed->size() - static_names.size() : 0;
    if (free < dynamic_outside) {
      return error(start, "Tag '<" + tag + ">' allows " + std::to_string(allowed->size()) + " slot(s), but " +
                              std::to_string(static_names.size()) + " are statically filled and there are " +
                              std::to_string(dynamic_outside) +
                              " additional dynamic fill(s) outside control flow. The dynamic fill(s) will either "
                              "duplicate an existing slot or use a non-allowed name.");
    }
  }
  // Content without any fill is an implicit fill of the default slot. It has to be entered before
  // the required-slot checks, so that a required "default" is met by plain body content.
  if (fills.empty() && body_content) {
    static_names.insert("default");
    provided = 1;
    if (!allows("default")) {
      return error(start, "Tag '<" + tag + ">' does not allow a 'default' slot, but body content was provided.");
    }
  }
  bool foreign_controlled = false;
  for (const FillEntry& fill : fills) foreign_controlled = foreign_controlled || fill.foreign_controlled;
  // With a foreign part in control or a dynamic fill in a loop, what gets filled is known only at
  // render time, so nothing is reported here.
  if (rules != nullptr && !rules->required_slots.empty() && !foreign_controlled && !dynamic_in_loop) {
    // A first test by number, which works even with dynamic names: one fill cannot serve two
    // required slots.
    if (provided < rules->required_slots.size()) {
      return error(start, "Tag '<" + tag + ">' requires " + std::to_string(rules->required_slots.size()) +
                              " slot(s), but only " + std::to_string(provided) + " <y-fill> tag(s) were provided.");
    }
    // By name only when all names are known. If "header" and "footer" are required and two
    // branches both fill "header", the count of 2 passes above and this loop reports "footer".
    if (!any_dynamic) {
      for (const std::string& required : rules->required_slots) {
        if (static_names.count(required) == 0) {
          return error(start, "Tag '<" + tag + ">' must have a slot named '" + required + "'.");
        }
      }
    }
  }
  return Unit{};
}

// Whether a tag's rules apply to `attr`: every attribute but the markers, the spread, the client
// props and, on a component tag, its client event directives.
bool is_rule_bound(const HtmlAttr& attr, bool component) {
  // Markers have their own placement check, so no attribute list has to mention them.
  if (attr.kind == HtmlAttrKind::Meta) return false;
  const auto& key = attr.key.content;
  const BuiltinName kind = builtin_name(key);
  // A spread may hold any name and the client props go to a check of their own, so neither is
  // compared with the lists. Control-flow attributes do remain bound: a rule with an allowed list
  // has to name y-if for the tag to accept it.
  if (kind == BuiltinName::kBind || kind == BuiltinName::kProps || kind == BuiltinName::kPrefixedProps) return false;
  // "@click" and "y-x-on:click" pass on a component even if its rules do not list them. On
  // y-element or an HTML tag they are compared like other attributes.
  if (component) {
    const std::string_view rest = starts_with_y(key) ? std::string_view(key).substr(2) : std::string_view(key);
    if (!rest.empty() && (rest[0] == '@' || rest.substr(0, 5) == "x-on:")) return false;
  }
  return true;
}

bool in_group(const NameGroup& group, std::string_view key) {
  return std::find(group.begin(), group.end(), key) != group.end();
}

// The attribute rules of a tag, `rules` being those find_tag_rules gives for it.
ParseResult<Unit> check_attributes_against(const HtmlStartTag& tag, const TagRules& rules, const ParserContext& context) {
  const auto& name = tag.name.content;
  const bool component = is_component_tag_name(name);
  auto error = [&](std::string message) { return parse_fail(context.token_error(tag.token, std::move(message))); };
  // Without an allowed list both this check and the one for alternatives are skipped; only the
  // required groups remain.
  if (rules.allowed_attrs) {
    const std::vector<NameGroup>& groups = *rules.allowed_attrs;
    auto invalid = [&](const HtmlAttr& attr) {
      return is_rule_bound(attr, component) &&
             std::none_of(groups.begin(), groups.end(), [&](const NameGroup& g) { return in_group(g, attr.key.content); });
    };
    // The lists for the message are built only after a first invalid attribute is found, which
    // keeps the usual case free of allocations. The message then names all invalid attributes at
    // once.
    if (std::any_of(tag.attrs.begin(), tag.attrs.end(), invalid)) {
      std::vector<std::string> allowed;
      for (const NameGroup& group : groups) allowed.insert(allowed.end(), group.begin(), group.end());
      std::vector<std::string> found;
      for (const HtmlAttr& attr : tag.attrs) {
        if (invalid(attr)) found.push_back(attr.key.content.str());
      }
      return error("Tag '<" + name + ">' can only have the following attributes: '" + join(allowed, "', '") +
                   "'. Found invalid attributes: " + join(found, ", ") + ".");
    }
    // Each group is one choice, so y-fill with both "name" and "y-name" fails although each is
    // allowed alone.
    for (const NameGroup& group : groups) {
      auto member = [&](const HtmlAttr& attr) { return is_rule_bound(attr, component) && in_group(group, attr.key.content); };
      if (std::count_if(tag.attrs.begin(), tag.attrs.end(), member) < 2) continue;
      std::vector<std::string> found;
      for (const HtmlAttr& attr : tag.attrs) {
        if (member(attr)) found.push_back(attr.key.content.str());
      }
      return error("Tag '<" + name + ">' must have only one of the attributes: " + join(group, ", ") +
                   ", but found multiple: " + join(found, ", ") + ".");
    }
  }
  // Stands after the allowed checks because a spread can supply a missing attribute but does not
  // excuse a wrong one.
  for (const HtmlAttr& attr : tag.attrs) {
    if (builtin_name(attr.key.content) == BuiltinName::kBind) return Unit{};  // the spread may bring any of them
  }
  const DynamicTag dynamic = dynamic_tag_kind(name);
  const bool element = dynamic == DynamicTag::kElement;
  for (const NameGroup& group : rules.required_attrs) {
    auto satisfies = [&](const std::string& option, const HtmlAttr& attr) {
      if (!is_rule_bound(attr, component)) return false;
      const auto& key = attr.key.content;
      // The rule lists "is" in lower case, while y-element takes "IS" too. These two options go
      // through the dynamic-tag tests; the others need the exact spelling.
      if (element && option == "is") return is_dynamic_is_attr(dynamic, key);
      if (element && option == "y-is") return is_dynamic_y_is_attr(dynamic, key);
      return key == option;
    };
    const bool satisfied = std::any_of(group.begin(), group.end(), [&](const std::string& option) {
      return std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const HtmlAttr& attr) { return satisfies(option, attr); });
    });
    if (satisfied) continue;
    // A group of one has no alternatives to list, hence the two messages.
    if (group.size() == 1) return error("Tag '<" + name + ">' must have a '" + group[0] + "' attribute.");
    return error("Tag '<" + name + ">' must have one of the following attributes: '" + join(group, "', '") + "'.");
  }
  return Unit{};
}

}  // namespace

ParseResult<Unit> check_client_props_directive(const HtmlStartTag& tag, const ParserContext& context) {
  const auto& name = tag.name.content;
  for (const HtmlAttr& attr : tag.attrs) {
    const auto& key = attr.key.content;
    // Compared without case first so that "$Y-Props" is recognized and gets the spelling error,
    // instead of passing as an ordinary attribute.
    const bool props = key.size() == 8 && ascii_iequals(key, "$y-props");
    const bool prefixed = key.size() == 10 && ascii_iequals(key, "y-$y-props");
    if (!props && !prefixed) continue;
    if (key != "$y-props" && key != "y-$y-props") {
      return parse_fail(context.token_error(attr.token, "Yelmo client directive names are lowercase. Write '$y-props' "
                                                        "or 'y-$y-props' instead of '" + key + "'."));
    }
    // Applies to the plain spelling only, whose value is a client expression.
    if (props && (!attr.inner_value || is_blank(attr.inner_value->content))) {
      return parse_fail(context.token_error(attr.token, "'$y-props' must have a non-empty client expression value, e.g. "
                                                        "$y-props=\"{ theme: currentTheme }\"."));
    }
    // y-element, the structural tags and HTML tags are all refused; y-component and named
    // components are accepted.
    if (!is_component_tag_name(name)) {
      return parse_fail(context.token_error(attr.token, "'" + key + "' is not supported on '<" + name + ">' (" +
                                                            line_col_text(attr.token) +
                                                            "). It is a client props directive and belongs on a Yelmo "
                                                            "component tag, including '<y-component>'."));
    }
  }
  return Unit{};
}

ParseResult<Unit> check_tag_attributes_against_rules(const HtmlStartTag& tag, const UserRuleMap& user_rules,
                                                     const ParserContext& context) {
  // The name for messages is not needed here, so no place for it is given. A tag without rules
  // passes.
  const TagRules* rules = find_tag_rules(tag.name.content, user_rules, nullptr);
  if (rules == nullptr) return Unit{};
  return check_attributes_against(tag, *rules, context);
}

ParseResult<Unit> check_key_ignore_attributes(const HtmlStartTag& tag, const ParserContext& context) {
  const auto& name = tag.name.content;
  for (const HtmlAttr& attr : tag.attrs) {
    // The kind is tested, not the spelling, so any other marker that gets this far ends in the
    // internal error below.
    if (attr.kind != HtmlAttrKind::Meta) continue;
    const auto& key = attr.key.content;
    // What each marker belongs on, after "It belongs on a plain HTML element (".
    const char* belongs = key == "#y-ignore" ? "the ignored subtree) or on a component tag (the ignored component range)."
                          : key == "#y-key"  ? "the morph pairing key) or on a component tag (the key of the child "
                                               "instance)."
                                             : nullptr;
    if (belongs != nullptr) {
      // Only structural tags are refused, since they stand for no element or component of their
      // own. HTML tags, y-element and components are accepted.
      if (!is_reserved_structural_name(name)) continue;
      return parse_fail(context.token_error(attr.token, "'" + key + "' is not supported on '<" + name + ">' (" +
                                                            line_col_text(attr.token) +
                                                            "). It belongs on a plain HTML element (" + belongs));
    }
    return parse_fail(context.token_error(
        attr.token, "Internal error: unexpected '#y-*' attribute '" + key + "' reached placement validation."));
  }
  return Unit{};
}

// Called when a tag is complete: its children have joined its body, and the top of `stack` is its
// parent. Every check comes before the first change to the parent, so a failure leaves the
// parent's elements, slots and comments as they were. The order of the checks also decides which
// error is reported for a tag that breaks several rules.
ParseResult<Unit> validate_tag_node(Node&& node, std::vector<StaticNamedSlot> attribute_slots,
                                    std::vector<OpenFrame>& stack, Template& root, bool& root_has_fill_child,
                                    const ParserContext& context) {
  // `start` and `name` refer into the node, so they may be used only until it is moved at the end.
  // `kind` is a copy and has no such limit.
  const HtmlStartTag& start = node.start_tag();
  const auto& name = start.name.content;
  const BuiltinName kind = builtin_name(name);
  std::vector<FillEntry> fills;
  // Collected once and used twice, by the slot rules and for contains_fills. The entries point
  // into this node's body.
  if (const Template* body = body_of(node)) collect_body_fills(body->elements, false, false, false, fills);
  // Comes first because the checks after it match structural names by exact spelling. A "y-FILL"
  // let through here would be treated as an unknown tag.
  if (auto r = check_tag_name_case(start.name, false, context); !r.ok()) return r;
  if (const auto* with_body = std::get_if<Node::WithBody>(node.value.get());
      with_body != nullptr && with_body->end_tag.name.content != name) {  // the same spelling passed above
    if (auto r = check_tag_name_case(with_body->end_tag.name, true, context); !r.ok()) return r;
  }
  if (kind == BuiltinName::kFill) {
    const OpenFrame* host = nullptr;
    // Looks outward past open control-flow tags, so a fill under y-if belongs to the component
    // around it. In y-Card, y-if, y-fill the host is y-Card.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (!is_control_flow_tag(it->shell().start_tag.name.content)) {
        host = &*it;
        break;
      }
    }
    // Reached when the stack is empty or holds only control flow, as for a fill at the top of a
    // template.
    if (host == nullptr) {
      return parse_fail(context.token_error(start.token, "Tag '<y-fill>' must be inside a component tag (e.g., "
                                                         "'<y-component>' or '<y-MyComp>')."));
    }
    const auto& host_name = host->shell().start_tag.name.content;
    // y-element is accepted as a host since it starts with "y-" and is not structural. A fill
    // directly inside another fill is refused, because y-fill is itself structural.
    if (is_reserved_structural_name(host_name) || !starts_with_y(host_name)) {
      return parse_fail(context.token_error(start.token, "Tag '<y-fill>' cannot be inside '<" + host_name +
                                                             ">'. It must be inside a component tag (e.g., "
                                                             "'<y-component>' or '<y-MyComp>')."));
    }
  }
  std::string_view shown;
  // One lookup serves both the attribute rules and the slot rules. `shown` is set even if no rules
  // are found, and the slot check depends on that.
  const TagRules* rules = find_tag_rules(name, *context.user_rules, &shown);
  if (auto r = check_client_props_directive(start, context); !r.ok()) return r;
  if (rules != nullptr) {
    if (auto r = check_attributes_against(start, *rules, context); !r.ok()) return r;
  }
  if (auto r = check_key_ignore_attributes(start, context); !r.ok()) return r;
  if (auto r = check_attribute_set(start, context); !r.ok()) return r;
  if (auto r = check_attribute_values(start, context); !r.ok()) return r;
  // Runs after the attribute checks. The fills it reads were validated when they joined this body,
  // so their own attributes have already been accepted.
  if (auto r = check_slot_data_binding(node, fills, rules, shown, context); !r.ok()) return r;

  Template& parent = stack.empty() ? root : stack.back().shell().body;
  // Taken by reference because accepting a fill sets it for the siblings that follow.
  bool& parent_has_fill = stack.empty() ? root_has_fill_child : stack.back().has_fill_child;
  // Attributes count as well as tags, so <p y-else> has to follow a y-if or y-elif just as
  // <y-else> does.
  const BuiltinName effective = effective_control_tag(node);
  if (const auto predecessors = continuation_predecessors(effective); !predecessors.empty()) {
    auto fail = [&](std::string_view found) {
      return parse_fail(context.token_error(start.token, "Tag '<" + std::string(builtin_name_text(effective)) +
                                                             ">' must follow one of: " + format_tag_list(predecessors) +
                                                             ". " + std::string(found)));
    };
    bool found = false;
    // Walks back to the nearest sibling that is not blank text and judges that one alone. An
    // expression, visible text or foreign part in between breaks the chain.
    for (auto sibling = parent.elements.rbegin(); sibling != parent.elements.rend(); ++sibling) {
      if (is_blank_text(*sibling)) continue;
      const auto* previous = std::get_if<Node>(&sibling->value);
      if (previous == nullptr) return fail("Found other content in between.");
      const BuiltinName previous_effective = effective_control_tag(*previous);
      const std::string_view previous_text = effective_control_text(*previous, previous_effective);
      // The sibling is judged by its highest-priority control name. After <p y-if y-for> a y-else
      // is accepted but a y-empty is not, since that paragraph acts as y-if.
      if (std::find(predecessors.begin(), predecessors.end(), previous_text) == predecessors.end()) {
        return fail("Found '<" + std::string(previous_text) + ">' instead.");
      }
      found = true;
      break;
    }
    // The loop ran out, so only blank text, or nothing at all, stands before the tag.
    if (!found) return fail("No previous tag found.");
  }
  const Node* previous_node = nullptr;
  // Grouping matters only once a fill is involved: this tag is one, or an earlier child of the
  // parent was. Other tags skip the search.
  if (kind == BuiltinName::kFill || parent_has_fill) {
    for (auto sibling = parent.elements.rbegin(); sibling != parent.elements.rend() && previous_node == nullptr;
         ++sibling) {
      // The nearest earlier tag, whatever text or expressions lie between. Those are dealt with by
      // check_fill_siblings when the enclosing component is validated.
      previous_node = std::get_if<Node>(&sibling->value);
    }
  }
  if (previous_node != nullptr) {
    const auto& previous_name = tag_name_of(*previous_node);
    const bool a = kind == BuiltinName::kFill || is_control_flow_name(kind);
    const bool b = is_fill_or_control_flow_tag(previous_name);
    // One side is a fill or control flow and the other is not: a div after a y-fill, or a y-fill
    // after a div.
    if (a != b) {
      return parse_fail(context.token_error(start.token, "Tag '<" + name + ">' cannot follow '<" + previous_name +
                                                             ">' here. '<y-fill>' (and control flow) tags must be "
                                                             "grouped together, not mixed with other tags."));
    }
    if (a && b) {
      auto mixed = [&](const Node& n) {
        const Template* body = body_of(n);
        // A control-flow tag without a body counts as unmixed, and so does a fill, whose contents
        // are free.
        return is_control_flow_name(tag_kind_of(n)) && body != nullptr && !body_has_only_fills(body->elements);
      };
      const std::string tail = "' is a sibling of '<y-fill>' but contains non-fill content. When mixed with '<y-fill>' "
                               "tags, control flow tags must contain only '<y-fill>' or other control flow tags.";
      if (mixed(node)) return parse_fail(context.token_error(start.token, "Control flow tag '<" + name + ">" + tail));
      // The earlier tag needs its own test. A y-if holding text was acceptable when it joined, as
      // no fill had been seen yet, and becomes wrong when a fill follows it. The error is
      // therefore placed at that earlier tag.
      if (mixed(*previous_node)) {
        return parse_fail(context.token_error(previous_node->start_tag().token,
                                              "Control flow tag '<" + previous_name + ">" + tail));
      }
    }
  }

  // No check can fail from this point on, so the node and the parent may now be changed.
  if (auto* with_body = std::get_if<Node::WithBody>(node.value.get())) with_body->contains_fills = !fills.empty();
  if (kind == BuiltinName::kSlot) {
    std::optional<StaticNamedSlot> slot;
    bool decided = false;
    // The last naming attribute decides, as for fills. With y-name or a spread in that place the
    // name is unknown here, and no static slot is recorded.
    for (auto it = start.attrs.rbegin(); it != start.attrs.rend() && !decided; ++it) {
      const BuiltinName key = builtin_name(it->key.content);
      if (key == BuiltinName::kYName || key == BuiltinName::kBind) {
        decided = true;
      } else if (key == BuiltinName::kName) {
        decided = true;
        if (it->inner_value) slot = StaticNamedSlot{*it->inner_value, std::nullopt};
      }
    }
    // A slot without any naming attribute is the default one. The token keeps the position of the
    // start tag and only its content is replaced.
    if (!decided) {
      Token token = start.token;
      token.content = "default";
      slot = StaticNamedSlot{std::move(token), std::nullopt};
    }
    if (slot) {
      // Three states: true for a static `required`, false when nothing says so, and nullopt when
      // it depends on an expression or a spread. Again the last attribute decides: `required`
      // followed by y-bind is nullopt, while y-bind followed by `required` is true.
      std::optional<bool> required = false;
      for (auto it = start.attrs.rbegin(); it != start.attrs.rend(); ++it) {
        const BuiltinName key = builtin_name(it->key.content);
        if (key == BuiltinName::kRequired) {
          required = true;
          break;
        }
        if (key == BuiltinName::kYRequired || key == BuiltinName::kBind) {
          required = std::nullopt;
          break;
        }
      }
      slot->required = required;
      parent.slots.push_back(std::move(*slot));
    }
  }
  // Slots found in the tag's attributes follow the tag's own slot and precede those of its body.
  for (StaticNamedSlot& s : attribute_slots) parent.slots.push_back(std::move(s));
  std::visit(
      [&](const auto& n) {
        if constexpr (std::is_same_v<std::decay_t<decltype(n)>, Node::WithBody>) {
          // Copies the slots of the body upward while the body keeps its own list. As each tag
          // does this on joining, a slot at any depth ends up in the root's list.
          parent.slots.insert(parent.slots.end(), n.body.slots.begin(), n.body.slots.end());
        }
        parent.comments.insert(parent.comments.end(), n.comments.begin(), n.comments.end());
      },
      *node.value);
  // Set only after the fill has passed, so the flag describes the earlier siblings while a tag is
  // being checked.
  if (kind == BuiltinName::kFill) parent_has_fill = true;
  // Comes last because the move takes the node that `start` and `name` refer to.
  parent.elements.emplace_back(std::move(node));
  return Unit{};
}

}  // namespace yelmo::template_parser
