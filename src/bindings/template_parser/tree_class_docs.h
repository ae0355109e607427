// Docstrings of the template tree classes and their properties. A class with a constructor opens
// with its text signature and "\n--\n\n", from which the interpreter derives __text_signature__.
#pragma once

namespace yelmo::bindings::tree_docs {

// The interpreter recognises the signature only when the text opens with the class's own name and
// a parenthesis, so `Token(` has to match the kName of TokenClass. The parameter names repeat the
// order of the field table in tree_classes.cpp and must be changed together with it.
inline constexpr const char kToken[] =
    "Token(content, start_index, end_index, line_col)\n--\n\n"
    "Represents a section in the template string.\n\n"
    "The section may represent anything from variable references, Python expressions,\n"
    "entire components or tags, plain text, or even comments.";

inline constexpr const char kComment[] =
    "Comment(token, value)\n--\n\n"
    "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n"
    "- `{# ... #}` comments are NOT included in the output.\n"
    "- `<!-- ... -->` comments ARE included in the output, and treated as text.";

inline constexpr const char kText[] = "Text(token)\n--\n\nRepresents plain text in a template";

inline constexpr const char kExpr[] =
    "Expr(token, value, used_variables, comments)\n--\n\nRepresents a template expression `{{ ... }}`";

// The defaults shown here are plain text. They belong to the two fields marked kDefaulted in the
// record's table, and a change to one side does not reach the other.
inline constexpr const char kForeignSourcePart[] =
    "ForeignSourcePart(token, provider, ordinal=0, may_control_body=False)\n--\n\n"
    "Original source owned by an installed external template provider.";

// There is no signature line because this class has no constructor; its members are read as class
// attributes.
inline constexpr const char kHtmlAttrKind[] = "The kind of HTML attribute, determining how it should be processed";

// `...` stands for a default that is not spelled out. It keeps the line valid Python syntax, which
// `inspect` needs in order to parse it.
inline constexpr const char kHtmlAttr[] =
    "HtmlAttr(token, key, value, inner_value, quote_char, kind, comments, used_variables, "
    "fill_data_pattern=None, foreign_parts=...)\n--\n\n"
    "Represents an HTML attribute\n\n"
    "Attributes can be:\n"
    "- Key-value pairs: `key=\"value\"`, `key='value'`, `key=value`\n"
    "- Boolean attributes: `disabled` (no value)";

// None of the four parameters has a default, so Python code has to pass `whole` and `rest` even
// when they are None.
inline constexpr const char kFillDataPattern[] =
    "FillDataPattern(token, whole, fields, rest)\n--\n\nParsed binding form for a `<y-fill>` `data` attribute.";

inline constexpr const char kFillDataField[] =
    "FillDataField(source, target)\n--\n\nOne source-to-target field in a `<y-fill data=\"{ ... }\">` binding.";

inline constexpr const char kHtmlStartTag[] =
    "HtmlStartTag(token, name, attrs, is_self_closing, comments, foreign_parts=...)\n--\n\n"
    "Represents an HTML tag (start tag, or self-closing tag)";

inline constexpr const char kHtmlEndTag[] = "HtmlEndTag(token, name, comments)\n--\n\nRepresents an HTML end tag";

// Node itself cannot be constructed, so no signature is given; the two variant texts below carry
// one each.
inline constexpr const char kNode[] =
    "Represents a node in the template tree (AST version)\n\n"
    "A node can be:\n"
    "- An HTML element: `<div>...</div>`, `<img/>`\n"
    "- A component: `<y-MyComp>...</y-MyComp>`, `<y-img/>`";

// Nothing follows the separator, so the variant exposes a signature and an empty docstring.
// `contains_fills` is a constructor parameter although the repr leaves it out.
inline constexpr const char kNodeWithBody[] =
    "Node_WithBody(start_tag, end_tag, body, used_variables, introduced_variables, comments, contains_fills)\n--\n\n";
inline constexpr const char kNodeSelfClosing[] =
    "Node_SelfClosing(start_tag, used_variables, introduced_variables, comments, contains_fills)\n--\n\n";

inline constexpr const char kTemplateElement[] = "Represents a single element in a template";

inline constexpr const char kTemplate[] =
    "Template(elements, comments, used_variables, slots)\n--\n\nRepresents a complete parsed template";

inline constexpr const char kStaticNamedSlot[] =
    "StaticNamedSlot(token, required)\n--\n\n"
    "Represents a slot WITH KNOWN NAME, defined by a `<y-slot>` tag\n\n"
    "At runtime, this will be used to validate whether the slots defined in the template\n"
    "match the slots defined on the component.\n\n"
    "E.g. if we had Python component:\n"
    "```py\n"
    "class Table(Component):\n"
    "    class Slots:\n"
    "        foo: str\n"
    "        bar: str\n"
    "```\n\n"
    "And the template contained:\n\n"
    "```html\n"
    "<y-table>\n"
    "  <y-slot name=\"foo\">\n"
    "    ...\n"
    "  </y-slot>\n"
    "  <y-slot name=\"fee\">\n"
    "    ...\n"
    "  </y-slot>\n"
    "</y-table>\n"
    "```\n\n"
    "Then we can infer, and raise as an error, that the component declared the slot \"bar\",\n"
    "that \"bar\" is missing, and that there is \"fee\" instead.";

// There are three states, so a plain truth test in Python merges two of them: None (unknown) and
// False (not required) are both falsy. Code that cares has to compare with `is None` first.
inline constexpr const char kStaticNamedSlotRequired[] =
    "Whether this slot is required\n"
    "- `None`: unknown (no explicit `required` attribute, but has `y-bind` or `y-required`)\n"
    "- `Some(true)`: required (has `required` attribute)\n"
    "- `Some(false)`: not required (no `required` attribute, nor `y-bind`, nor `y-required`)";

// The example lists the same group as allowed and as required. The first permits at most one of
// `id` and `y-id`, the second demands at least one, so together they mean exactly one; `id="test"`
// meets both.
inline constexpr const char kTagRules[] =
    "TagRules(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., "
    "slot_data_fields=...)\n--\n\n"
    "Attribute validation rules for special tags\n\n"
    "Used to define custom attribute validation rules for user-defined tags.\n\n"
    "# Examples\n\n"
    "```python\n"
    "rules = {\n"
    "    \"my-tag\": TagRules(\n"
    "        allowed_attrs=[[\"id\", \"y-id\"]],\n"
    "        required_attrs=[[\"id\", \"y-id\"]],\n"
    "        allowed_slots=[\"default\"],\n"
    "        required_slots=[\"default\"],\n"
    "        slot_data_fields={},\n"
    "    ),\n"
    "}\n"
    "template = parse_template('<my-tag id=\"test\"></my-tag>', user_rules=rules)\n"
    "```";

// None and `[]` are opposites here: the first lifts the restriction, the second forbids every
// attribute. With the last example, `name` plus `data` is accepted, while `name` plus `y-name`
// breaks the first group.
inline constexpr const char kTagRulesAllowedAttrs[] =
    "Allowed attributes. List of lists where inner lists mean \"one of\" (mutually exclusive).\n"
    "- If `None`, any attributes allowed.\n"
    "- `[]`: no attributes allowed.\n"
    "- `[[\"y-name\", \"name\"]]`: the tag may have either `y-name` or `name`, but not both.\n"
    "- `[[\"y-name\", \"name\"], [\"data\"]]`: the tag may have either `y-name` or `name`,\n"
    "  and also `data`.";

// This list sets only a lower bound. Giving both `id` and `y-id` satisfies `[["id", "y-id"]]`;
// ruling that out takes the same group in `allowed_attrs`.
inline constexpr const char kTagRulesRequiredAttrs[] =
    "Required attributes. List of lists where inner lists mean \"one of\"\n"
    "(at least one from each inner list must be present).\n"
    "- If `[]`, no attributes required.\n"
    "- `[[\"id\", \"y-id\"]]`: at least one of `id` or `y-id` must be present.\n"
    "- `[[\"id\", \"y-id\", \"y-bind\"], [\"data\"]]`: one of `id`, `y-id` or `y-bind` must be present,\n"
    "  and `data` as well.";

inline constexpr const char kTagRulesAllowedSlots[] =
    "Allowed slot names (for `<y-fill>` tags).\n"
    "- If `None`, any slot names allowed.\n"
    "- `[]`: no slots allowed (component cannot have fills).\n"
    "- `[\"default\", \"footer\"]`: only the `default` and `footer` slots are allowed.";

inline constexpr const char kTagRulesRequiredSlots[] =
    "Required slot names.\n"
    "- If `[]`, no slots required.\n"
    "- `[\"default\"]`: the default slot must be present, either as an explicit\n"
    "  `<y-fill name=\"default\">` or as body content.\n"
    "- `[\"default\", \"footer\"]`: both slots must be present.";

// A missing key and an empty list differ: `{}` leaves the default slot's data unchecked, while
// `{"default": []}` makes any explicitly named field in its binding an error.
inline constexpr const char kTagRulesSlotDataFields[] =
    "Statically known slot-data fields, keyed by slot name.\n"
    "- A missing slot key means its data shape is unknown and is not checked.\n"
    "- A present key with an empty list means the slot has a known empty shape.\n"
    "- Explicit fields in a direct `<y-fill>` data binding must belong to the\n"
    "  effective statically named slot's list.";

// Half-open means that a span from 3 to 7 covers bytes 3, 4, 5 and 6. The offsets count UTF-8
// bytes and not Python characters, so after one `é` they are already one ahead of the str index.
inline constexpr const char kForeignSpan[] =
    "ForeignSpan(start_byte, end_byte, provider, ordinal=0, may_control_body=False)\n--\n\n"
    "One half-open UTF-8 byte range whose syntax belongs to an external\ntemplate provider.";

inline constexpr const char kParseOptions[] =
    "ParseOptions(foreign_spans=..., source_offset=0, root_source=None)\n--\n\n"
    "Optional parser inputs. The default is exactly the pre-interop parser.";

// No signature line, since Python code cannot construct this class. For an empty range
// `start_index` equals `end_index`, so slicing the source with them gives nothing, and the
// position has to be read from the start alone.
inline constexpr const char kParseDiagnostic[] =
    "Machine-readable details for one template parse failure.\n\n"
    "Indices are half-open UTF-8 byte offsets in the complete template source.\n"
    "A position error of the grammar runtime has an empty range, and line and column\n"
    "values are 1-based, matching the grammar runtime's rendered diagnostics.";

}  // namespace yelmo::bindings::tree_docs
