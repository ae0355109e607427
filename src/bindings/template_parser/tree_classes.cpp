// The template tree classes and parser inputs of `template_parser`, described by tables for the
// generic value-class mechanism (bindings/runtime/value_class.h): one field table per record
// (names, property docstrings, constructor defaults), one small description per Python class,
// and the few class-specific pieces (Token's raw repr, the union families, HtmlAttrKind).
#include "bindings/template_parser/tree_classes.h"

#include "bindings/runtime/recursion_guard.h"
#include "bindings/runtime/value_class.h"
#include "bindings/template_parser/tree_class_docs.h"
#include "bindings/template_parser/tree_objects.h"

namespace yelmo::bindings {

using template_parser::Comment;
using template_parser::Expr;
using template_parser::FillDataField;
using template_parser::FillDataPattern;
using template_parser::ForeignSourcePart;
using template_parser::ForeignSpan;
using template_parser::HtmlAttr;
using template_parser::HtmlAttrKind;
using template_parser::HtmlEndTag;
using template_parser::HtmlStartTag;
using template_parser::Node;
using template_parser::ParseDiagnostic;
using template_parser::ParseOptions;
using template_parser::StaticNamedSlot;
using template_parser::TagRules;
using template_parser::Template;
using template_parser::TemplateElement;
using template_parser::Text;
using template_parser::Token;

// A token's text is a str; one made from Python owns a copy of the str's bytes.
template <>
struct Value<template_parser::TokenText> {
  using TokenText = template_parser::TokenText;
  // Accepts a str only, through a view that is copied into the TokenText at the end. The length
  // check has to come first, because token sizes are limited to 32 bits.
  static PyResult<TokenText> from_py(PyObject* value) {
    auto view = extract_text_view(value);
    if (!view.ok()) return fail(std::move(view).error());
    // The limit is inclusive: a text of exactly 4294967295 bytes still passes, one byte more
    // raises OverflowError.
    if (view.value().size() > UINT32_MAX) return fail(PyExc_OverflowError, "token content longer than 4 GiB");
    return TokenText(view.value());
  }
  // Reading `content` builds a new str from the stored bytes, so two reads give equal strings but
  // not necessarily the same object.
  static PyResult<PyRef> to_py(TokenText&& value) { return new_str(value.view()); }
  static void debug_fmt(std::string& out, const TokenText& value) { support::append_debug_text(out, value.view()); }
};

// A rarely filled member kept in a heap box shows in Python exactly as the std::optional it
// stands for: None when empty, the value otherwise.
template <typename T>
struct Value<template_parser::OptionalIndirect<T>> : MaybeValue<template_parser::OptionalIndirect<T>, T> {};

// ---------------------------------------------------------------------------------------------
// Field tables, in declared order (also the order of parameters, repr, debug form and equality)

template <>
struct RecordInfo<Token> {
  static constexpr const char* kName = "Token";
  // Each row ties a Python name to a member pointer, and the member's C++ type selects the Value
  // conversion used for it. Moving a row changes the positional parameters of the constructor, so
  // the signature text in tree_class_docs.h has to move with it.
  static constexpr auto kFields = std::tuple{
      Field{"content", &Token::content, "String content of the token"},
      Field{"start_index", &Token::start_index, "Start index in the original input string"},
      Field{"end_index", &Token::end_index, "End index in the original input string"},
      Field{"line_col", &Token::line_col, "Line and column number"},
  };
};

template <>
struct RecordInfo<Comment> {
  static constexpr const char* kName = "Comment";
  static constexpr auto kFields = std::tuple{
      Field{"token", &Comment::token,
            "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters"},
      Field{"value", &Comment::value, "Token for the comment text (without the delimiters)"},
  };
};

template <>
struct RecordInfo<Text> {
  static constexpr const char* kName = "Text";
  static constexpr auto kFields = std::tuple{
      Field{"token", &Text::token, "Token containing the text content and position information"},
  };
};

template <>
struct RecordInfo<Expr> {
  static constexpr const char* kName = "Expr";
  static constexpr auto kFields = std::tuple{
      Field{"token", &Expr::token, "Token containing the entire expression span including `{{ }}` delimiters"},
      Field{"value", &Expr::value, "A single value inside the expression with optional filters"},
      Field{"used_variables", &Expr::used_variables, "Variables that are used from the outside context"},
      Field{"comments", &Expr::comments, "Comments found in the original source"},
  };
};

template <>
struct RecordInfo<ForeignSourcePart> {
  static constexpr const char* kName = "ForeignSourcePart";
  // The third place of a row is the property's docstring and the fourth its flags, so a field
  // without a docstring needs the explicit nullptr before kDefaulted.
  static constexpr auto kFields = std::tuple{
      Field{"token", &ForeignSourcePart::token},
      Field{"provider", &ForeignSourcePart::provider},
      Field{"ordinal", &ForeignSourcePart::ordinal, nullptr, kDefaulted},
      Field{"may_control_body", &ForeignSourcePart::may_control_body, nullptr, kDefaulted},
  };
};

template <>
struct RecordInfo<FillDataField> {
  static constexpr const char* kName = "FillDataField";
  static constexpr auto kFields = std::tuple{
      Field{"source", &FillDataField::source, "Slot-data key read by this field."},
      Field{"target", &FillDataField::target, "Template variable introduced for the field value."},
  };
};

template <>
struct RecordInfo<FillDataPattern> {
  static constexpr const char* kName = "FillDataPattern";
  // A whole-record binding such as `data="data"` fills `whole` and leaves `fields` empty. A
  // binding that selects fields uses `fields` instead, with `rest` naming the variable that takes
  // what was not selected.
  static constexpr auto kFields = std::tuple{
      Field{"token", &FillDataPattern::token, "Token containing the complete binding expression."},
      Field{"whole", &FillDataPattern::whole, "Variable receiving the whole slot-data record, for `data=\"data\"`."},
      Field{"fields", &FillDataPattern::fields, "Selected fields, empty for a whole-record binding."},
      Field{"rest", &FillDataPattern::rest, "Variable receiving unselected fields after `**`, when present."},
  };
};

template <>
struct RecordInfo<HtmlAttr> {
  static constexpr const char* kName = "HtmlAttr";
  // The two defaulted fields stand last because a Python signature cannot have a required
  // parameter after an optional one. A call with the first eight arguments is therefore complete.
  // For `key="value"`, `value` includes the quotes and `inner_value` does not.
  static constexpr auto kFields = std::tuple{
      Field{"token", &HtmlAttr::token, "Token containing the entire attribute span"},
      Field{"key", &HtmlAttr::key, "The attribute key/name"},
      Field{"value", &HtmlAttr::value, "The attribute value with quotes (None for boolean attributes)"},
      Field{"inner_value", &HtmlAttr::inner_value, "The attribute value without quotes (None for boolean attributes)"},
      Field{"quote_char", &HtmlAttr::quote_char, "Whether the value is quoted, e.g. `key=\"value\"` or `key='value'`"},
      Field{"kind", &HtmlAttr::kind, "The kind of attribute, determining how it should be processed"},
      Field{"comments", &HtmlAttr::comments, "All comments found in the attribute"},
      Field{"used_variables", &HtmlAttr::used_variables, "All variables used in the attribute"},
      Field{"fill_data_pattern", &HtmlAttr::fill_data_pattern,
            "Parsed binding for a direct `<y-fill data=\"...\">` attribute.", kDefaulted},
      Field{"foreign_parts", &HtmlAttr::foreign_parts,
            "Foreign source ranges wholly contained in this attribute's value.\n"
            "Empty attributes retain the legacy representation.",
            kDefaulted},
  };
};

template <>
struct RecordInfo<HtmlStartTag> {
  static constexpr const char* kName = "HtmlStartTag";
  // Foreign source in a tag is split between two places: ranges between attributes are kept here,
  // ranges within a value on that HtmlAttr. Code that wants all of them for one tag has to read
  // both.
  static constexpr auto kFields = std::tuple{
      Field{"token", &HtmlStartTag::token,
            "Token containing the entire tag span including `<`, `>`, and `/` delimiters"},
      Field{"name", &HtmlStartTag::name, "The name of the tag"},
      Field{"attrs", &HtmlStartTag::attrs, "The attributes of the tag"},
      Field{"is_self_closing", &HtmlStartTag::is_self_closing, "Whether the tag is self-closing"},
      Field{"comments", &HtmlStartTag::comments, "All comments found in the tag"},
      Field{"foreign_parts", &HtmlStartTag::foreign_parts,
            "Foreign source ranges between attributes. Foreign ranges inside\n"
            "attribute values live on the corresponding `HtmlAttr`.",
            kDefaulted},
  };
};

template <>
struct RecordInfo<HtmlEndTag> {
  static constexpr const char* kName = "HtmlEndTag";
  static constexpr auto kFields = std::tuple{
      Field{"token", &HtmlEndTag::token,
            "Token containing the entire tag span including `<`, `>`, and `/` delimiters"},
      Field{"name", &HtmlEndTag::name, "The name of the tag"},
      Field{"comments", &HtmlEndTag::comments, "All comments found in the tag"},
  };
};

// The node variants print without `contains_fills` in their own repr, with it in debug forms.
template <>
struct RecordInfo<Node::WithBody> {
  // This short name is the one used in debug forms. The Python type name and the repr name of the
  // same variant are set separately in NodeVariantClass.
  static constexpr const char* kName = "WithBody";
  static constexpr auto kFields = std::tuple{
      Field{"start_tag", &Node::WithBody::start_tag},
      Field{"end_tag", &Node::WithBody::end_tag},
      Field{"body", &Node::WithBody::body},
      Field{"used_variables", &Node::WithBody::used_variables},
      Field{"introduced_variables", &Node::WithBody::introduced_variables},
      Field{"comments", &Node::WithBody::comments},
      Field{"contains_fills", &Node::WithBody::contains_fills, nullptr, kNotInRepr},
  };
};

template <>
struct RecordInfo<Node::SelfClosing> {
  static constexpr const char* kName = "SelfClosing";
  // The same fields as WithBody without `end_tag` and `body`, in the same relative order, so
  // positional arguments after `start_tag` mean different things for the two variants.
  static constexpr auto kFields = std::tuple{
      Field{"start_tag", &Node::SelfClosing::start_tag},
      Field{"used_variables", &Node::SelfClosing::used_variables},
      Field{"introduced_variables", &Node::SelfClosing::introduced_variables},
      Field{"comments", &Node::SelfClosing::comments},
      Field{"contains_fills", &Node::SelfClosing::contains_fills, nullptr, kNotInRepr},
  };
};

template <>
struct RecordInfo<Template> {
  static constexpr const char* kName = "Template";
  // `comments` and `slots` are marked kNoneIsEmpty but not kDefaulted, so a constructor call still
  // has to pass something for them. `comments` is also kept out of the repr.
  static constexpr auto kFields = std::tuple{
      Field{"elements", &Template::elements, "The elements in the template"},
      Field{"comments", &Template::comments, "All comments found in the template at any nesting level.",
            kNoneIsEmpty | kNotInRepr},
      Field{"used_variables", &Template::used_variables,
            "Context variables that this Template needs (used variables from all tags and expressions)"},
      Field{"slots", &Template::slots,
            "All slots defined by `<y-slot>` tags (with static names) found in the template (at any nesting level)",
            kNoneIsEmpty},
  };
};

template <>
struct RecordInfo<StaticNamedSlot> {
  static constexpr const char* kName = "StaticNamedSlot";
  static constexpr auto kFields = std::tuple{
      Field{"token", &StaticNamedSlot::token,
            "Token containing the slot name (from the `name` attribute's inner value)"},
      Field{"required", &StaticNamedSlot::required, tree_docs::kStaticNamedSlotRequired},
  };
};

template <>
struct RecordInfo<TagRules> {
  static constexpr const char* kName = "TagRules";
  // Every field is defaulted, so `TagRules()` is a complete call and Python code can name just the
  // rules it wants to set.
  static constexpr auto kFields = std::tuple{
      Field{"allowed_attrs", &TagRules::allowed_attrs, tree_docs::kTagRulesAllowedAttrs, kDefaulted},
      Field{"required_attrs", &TagRules::required_attrs, tree_docs::kTagRulesRequiredAttrs, kDefaulted},
      Field{"allowed_slots", &TagRules::allowed_slots, tree_docs::kTagRulesAllowedSlots, kDefaulted},
      Field{"required_slots", &TagRules::required_slots, tree_docs::kTagRulesRequiredSlots, kDefaulted},
      Field{"slot_data_fields", &TagRules::slot_data_fields, tree_docs::kTagRulesSlotDataFields, kDefaulted},
  };
};

template <>
struct RecordInfo<ForeignSpan> {
  static constexpr const char* kName = "ForeignSpan";
  // ForeignSpanClass::kOrder refers to these rows by position: 0 and 1 are the offsets, 2 the
  // provider, 3 the ordinal and 4 the flag. Adding or moving a row means updating that array too.
  static constexpr auto kFields = std::tuple{
      Field{"start_byte", &ForeignSpan::start_byte, nullptr, kStrictInt},
      Field{"end_byte", &ForeignSpan::end_byte, nullptr, kStrictInt},
      Field{"provider", &ForeignSpan::provider},
      Field{"ordinal", &ForeignSpan::ordinal, nullptr, kDefaulted},
      Field{"may_control_body", &ForeignSpan::may_control_body, nullptr, kDefaulted},
  };
};

template <>
struct RecordInfo<ParseOptions> {
  static constexpr const char* kName = "ParseOptions";
  // `source_offset` and `root_source` belong together. If the input begins at byte 40 of the outer
  // source, the offset is 40, and byte 5 of the input is byte 45 of the outer source.
  static constexpr auto kFields = std::tuple{
      Field{"foreign_spans", &ParseOptions::foreign_spans, nullptr, kDefaulted},
      Field{"source_offset", &ParseOptions::source_offset, "Absolute byte origin of `input` inside `root_source`.",
            kDefaulted},
      Field{"root_source", &ParseOptions::root_source, "Original outer source for a projected nested parse.",
            kDefaulted},
  };
};

template <>
struct RecordInfo<ParseDiagnostic> {
  static constexpr const char* kName = "ParseDiagnostic";
  // parse_failure builds the exception from `message` and attaches this record to it. The text is
  // left out of the repr here, while the six position fields can all be absent when the failure
  // has no source position.
  static constexpr auto kFields = std::tuple{
      Field{"code", &ParseDiagnostic::code, "Stable identifier for the broad failure category."},
      Field{"message", &ParseDiagnostic::message, "The same rendered text carried by the Python exception.",
            kNotInRepr},
      Field{"start_index", &ParseDiagnostic::start_index,
            "Inclusive UTF-8 byte offset, when the parser has a source position."},
      Field{"end_index", &ParseDiagnostic::end_index,
            "Exclusive UTF-8 byte offset, when the parser has a source position."},
      Field{"start_line", &ParseDiagnostic::start_line, "1-based start line, when the parser has a source position."},
      Field{"start_column", &ParseDiagnostic::start_column,
            "1-based start column, when the parser has a source position."},
      Field{"end_line", &ParseDiagnostic::end_line, "1-based end line, when the parser has a source position."},
      Field{"end_column", &ParseDiagnostic::end_column, "1-based end column, when the parser has a source position."},
  };
};

// ---------------------------------------------------------------------------------------------
// Class descriptions

namespace {

// Bundles the compile-time choices that the value-class mechanism reads from a class description.
// A description derives from it and adds at least kName and kDoc; further members such as `repr`,
// `extend`, `kOrder` or `check` appear only where a class differs from the general behaviour.
template <typename R, Equality E, bool BorrowFlag, bool Constructible>
struct Plain {
  using Record = R;
  static constexpr Equality kEquality = E;
  static constexpr bool kBorrowFlag = BorrowFlag;
  static constexpr bool kConstructible = Constructible;
};
// A tree value: borrow flag, field-wise equality, a constructor.
template <typename R>
using TreeValue = Plain<R, Equality::kFields, true, true>;
// A parser input: borrow flag, identity equality and hash, a constructor.
template <typename R>
using InputValue = Plain<R, Equality::kIdentity, true, true>;
using DiagnosticValue = Plain<ParseDiagnostic, Equality::kIdentity, false, false>;

// For classes that need only a name and a docstring. BASE has to be free of commas outside
// parentheses, because the preprocessor would split `Plain<R, E, true, true>` into several
// arguments; that is why one-argument aliases and DiagnosticValue are passed. Classes with extra
// members are written out as structs.
#define YELMO_TREE_CLASS(CLASS, BASE, NAME, DOC) \
  struct CLASS : BASE {                         \
    static constexpr const char* kName = NAME;  \
    static constexpr const char* kDoc = DOC;    \
  }

// Written out rather than made by the macro because it supplies its own repr, which shows the
// content without escaping.
struct TokenClass : TreeValue<Token> {
  static constexpr const char* kName = "Token";
  static constexpr const char* kDoc = tree_docs::kToken;
  static std::string repr(const Token& token);
};
YELMO_TREE_CLASS(CommentClass, TreeValue<Comment>, "Comment", tree_docs::kComment);
YELMO_TREE_CLASS(TextClass, TreeValue<Text>, "Text", tree_docs::kText);
YELMO_TREE_CLASS(ExprClass, TreeValue<Expr>, "Expr", tree_docs::kExpr);
YELMO_TREE_CLASS(ForeignSourcePartClass, TreeValue<ForeignSourcePart>, "ForeignSourcePart",
                 tree_docs::kForeignSourcePart);
YELMO_TREE_CLASS(HtmlAttrClass, TreeValue<HtmlAttr>, "HtmlAttr", tree_docs::kHtmlAttr);
YELMO_TREE_CLASS(FillDataFieldClass, TreeValue<FillDataField>, "FillDataField", tree_docs::kFillDataField);
YELMO_TREE_CLASS(FillDataPatternClass, TreeValue<FillDataPattern>, "FillDataPattern", tree_docs::kFillDataPattern);
YELMO_TREE_CLASS(HtmlStartTagClass, TreeValue<HtmlStartTag>, "HtmlStartTag", tree_docs::kHtmlStartTag);
YELMO_TREE_CLASS(HtmlEndTagClass, TreeValue<HtmlEndTag>, "HtmlEndTag", tree_docs::kHtmlEndTag);
YELMO_TREE_CLASS(StaticNamedSlotClass, TreeValue<StaticNamedSlot>, "StaticNamedSlot", tree_docs::kStaticNamedSlot);
YELMO_TREE_CLASS(TemplateClass, TreeValue<Template>, "Template", tree_docs::kTemplate);
// With identity equality `TagRules() == TagRules()` is False, and changing a rule's contents does
// not disturb a dict or set that holds it.
YELMO_TREE_CLASS(TagRulesClass, InputValue<TagRules>, "TagRules", tree_docs::kTagRules);
YELMO_TREE_CLASS(ParseOptionsClass, InputValue<ParseOptions>, "ParseOptions", tree_docs::kParseOptions);
// Python code receives these objects from the parser, for example through the attribute that
// parse_failure sets, and cannot make one itself.
YELMO_TREE_CLASS(ParseDiagnosticClass, DiagnosticValue, "ParseDiagnostic", tree_docs::kParseDiagnostic);
#undef YELMO_TREE_CLASS

// Differs from InputValue only in having no borrow flag, so the base is spelled out. Because of
// kOrder, a call with both a wrong `provider` and a wrong `start_byte` reports the provider,
// although the offset is the first parameter.
struct ForeignSpanClass : Plain<ForeignSpan, Equality::kIdentity, false, true> {
  static constexpr const char* kName = "ForeignSpan";
  static constexpr const char* kDoc = tree_docs::kForeignSpan;
  // The provider, ordinal and flag are converted before the two offsets.
  static constexpr std::array<size_t, 5> kOrder{2, 3, 4, 0, 1};
};

// An enumeration: no constructor, the four members as class attributes, int(), member equality.
struct HtmlAttrKindClass : Plain<HtmlAttrKind, Equality::kFields, true, false> {
  static constexpr const char* kName = "HtmlAttrKind";
  static constexpr const char* kDoc = tree_docs::kHtmlAttrKind;
  static std::string repr(HtmlAttrKind kind);
  static void extend(ClassSpec& spec);
};

// The Node union: the base class holds the repr and `name`, the variants are class attributes.
struct NodeClass : Plain<Node, Equality::kIdentity, false, false> {
  static constexpr const char* kName = "Node";
  static constexpr const char* kDoc = tree_docs::kNode;
  // The variant classes name this one as their Base, and CPython refuses to derive from a type
  // that does not allow subclassing, so their creation depends on this flag.
  static constexpr bool kSubclassable = true;
  static std::string repr(const Node& node);
  static void extend(ClassSpec& spec);
};

// One template describes both variants. The stored record is still a whole Node, so a variant
// object can be used wherever a Node is expected; View selects the alternative whose field table
// supplies the constructor parameters and properties.
template <typename V>
struct NodeVariantClass : Plain<Node, Equality::kIdentity, false, true> {
  using View = V;
  using Base = NodeClass;
  // A variant goes by three names: `Node_WithBody` is the Python type name, `Node::WithBody` opens
  // the repr, and plain `WithBody` from RecordInfo opens the debug form. The type name also has to
  // match the start of the docstring's signature.
  static constexpr const char* kName =
      std::is_same_v<V, Node::WithBody> ? "Node_WithBody" : "Node_SelfClosing";
  static constexpr const char* kDoc =
      std::is_same_v<V, Node::WithBody> ? tree_docs::kNodeWithBody : tree_docs::kNodeSelfClosing;
  static constexpr const char* kReprName =
      std::is_same_v<V, Node::WithBody> ? "Node::WithBody" : "Node::SelfClosing";
  // A body may not nest deeper than the tree operations can recurse.
  static PyResult<Unit> check(const V& node) {
    if constexpr (std::is_same_v<V, Node::WithBody>) {
      // The new node adds a level on top of its body, hence `>=`. If the limit were 100, a body of
      // depth 99 would be accepted and one of depth 100 refused. Checking at construction stops
      // Python code from building a deeper tree one node at a time.
      if (template_parser::node_body_depth(node.body) >= template_parser::kMaxNodeDepth) {
        return fail(PyExc_ValueError, "node bodies nest more than " +
                                          std::to_string(template_parser::kMaxNodeDepth) + " levels deep");
      }
    }
    // A self-closing node has no body and so cannot add to the nesting; for it the check is just
    // this line.
    return Unit{};
  }
};

// The TemplateElement union: each variant holds one value, seen as the one-item tuple `_0`.
struct TemplateElementClass : Plain<TemplateElement, Equality::kIdentity, false, false> {
  static constexpr const char* kName = "TemplateElement";
  static constexpr const char* kDoc = tree_docs::kTemplateElement;
  // Needed for the same reason as in NodeClass: the four ElementVariantClass types derive from
  // this one.
  static constexpr bool kSubclassable = true;
  static std::string repr(const TemplateElement& element);
  static void extend(ClassSpec& spec);
};

// Variant names by alternative, in the union's order.
template <typename A>
struct ElementVariant;
// The primary template is declared but not defined, so an alternative added to the union without
// its own specialisation stops the build where debug_fmt and the repr visit it, instead of
// printing a wrong name.
template <>
struct ElementVariant<Node> {
  static constexpr const char* kMember = "Node";
  static constexpr const char* kName = "TemplateElement_Node";
  static constexpr const char* kDoc = "TemplateElement_Node(_0)\n--\n\n";
};
template <>
struct ElementVariant<Expr> {
  static constexpr const char* kMember = "Expr";
  static constexpr const char* kName = "TemplateElement_Expr";
  static constexpr const char* kDoc = "TemplateElement_Expr(_0)\n--\n\n";
};
template <>
struct ElementVariant<Text> {
  static constexpr const char* kMember = "Text";
  static constexpr const char* kName = "TemplateElement_Text";
  static constexpr const char* kDoc = "TemplateElement_Text(_0)\n--\n\n";
};
// The one variant whose member name differs from its record's name, so the debug form reads
// `Foreign(ForeignSourcePart { ... })`.
template <>
struct ElementVariant<ForeignSourcePart> {
  static constexpr const char* kMember = "Foreign";
  static constexpr const char* kName = "TemplateElement_Foreign";
  static constexpr const char* kDoc = "TemplateElement_Foreign(_0)\n--\n\n";
};

// Takes its kName and kDoc from ElementVariant<A> and its switches from Plain. The record is the
// whole TemplateElement, while the Value alias names the type held by this variant.
template <typename A>
struct ElementVariantClass : Plain<TemplateElement, Equality::kIdentity, false, true>, ElementVariant<A> {
  using Value = A;
  using Base = TemplateElementClass;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Debug forms that are not the plain record form (declared before any use instantiates Value)

// An enumeration value prints as its member's name.
template <>
struct Value<HtmlAttrKind> : BoxedValue<HtmlAttrKind> {
  // Writes the bare member name, such as `Static`; the `HtmlAttrKind::` prefix belongs to the repr
  // alone.
  static void debug_fmt(std::string& out, HtmlAttrKind kind) { out += template_parser::html_attr_kind_name(kind); }
};
// A node prints as its variant's record form: "WithBody { ... }" or "SelfClosing { ... }".
template <>
struct Value<Node> : BoxedValue<Node> {
  // Only declared at this point. Printing a node reaches further nodes through its body and the
  // elements in it, so both specialisations have to be known before either definition is compiled.
  static void debug_fmt(std::string& out, const Node& node);
};
// An element prints as its variant's name and the value's form: "Text(Text { ... })".
template <>
struct Value<TemplateElement> : BoxedValue<TemplateElement> {
  static void debug_fmt(std::string& out, const TemplateElement& element);
};

// ---------------------------------------------------------------------------------------------
// Which class boxes which record

template <> struct PyClass<Token> : BoxedBy<TokenClass> {};
template <> struct PyClass<Comment> : BoxedBy<CommentClass> {};
template <> struct PyClass<Text> : BoxedBy<TextClass> {};
template <> struct PyClass<Expr> : BoxedBy<ExprClass> {};
template <> struct PyClass<ForeignSourcePart> : BoxedBy<ForeignSourcePartClass> {};
template <> struct PyClass<HtmlAttrKind> : BoxedBy<HtmlAttrKindClass> {};
template <> struct PyClass<HtmlAttr> : BoxedBy<HtmlAttrClass> {};
template <> struct PyClass<FillDataField> : BoxedBy<FillDataFieldClass> {};
template <> struct PyClass<FillDataPattern> : BoxedBy<FillDataPatternClass> {};
template <> struct PyClass<HtmlStartTag> : BoxedBy<HtmlStartTagClass> {};
template <> struct PyClass<HtmlEndTag> : BoxedBy<HtmlEndTagClass> {};
template <> struct PyClass<StaticNamedSlot> : BoxedBy<StaticNamedSlotClass> {};
template <> struct PyClass<Template> : BoxedBy<TemplateClass> {};
template <> struct PyClass<TagRules> : BoxedBy<TagRulesClass> {};
template <> struct PyClass<ForeignSpan> : BoxedBy<ForeignSpanClass> {};
template <> struct PyClass<ParseOptions> : BoxedBy<ParseOptionsClass> {};
template <> struct PyClass<ParseDiagnostic> : BoxedBy<ParseDiagnosticClass> {};

// A Node has no single Python class, so the class is chosen for each value from the alternative it
// holds. Python code therefore sees a Node_WithBody or Node_SelfClosing, and `isinstance(x, Node)`
// holds for both through the base class.
template <>
struct PyClass<Node> : BoxedBy<NodeClass> {
  static TypeCell& cell_for(const Node& node) {
    // The final return takes anything that is not WithBody as SelfClosing, so a third alternative
    // would need its own test here.
    if (std::holds_alternative<Node::WithBody>(*node.value)) return cell_of<NodeVariantClass<Node::WithBody>>();
    return cell_of<NodeVariantClass<Node::SelfClosing>>();
  }
};

template <>
struct PyClass<TemplateElement> : BoxedBy<TemplateElementClass> {
  static TypeCell& cell_for(const TemplateElement& element) {
    // The lambda spells out `TypeCell&` because a deduced return type would drop the reference and
    // try to return the cell by value.
    return std::visit(
        [](const auto& value) -> TypeCell& {
          // `decltype(value)` is a const reference, so it is stripped to the plain alternative
          // type that the class template is instantiated with.
          return cell_of<ElementVariantClass<std::remove_cvref_t<decltype(value)>>>();
        },
        element.value);
  }
};

// ---------------------------------------------------------------------------------------------
// Class-specific pieces

// The debug form nests once per node body. A level that cannot be entered (the stack is running
// short) writes nothing and leaves RecursionError pending, which the repr that started the walk
// raises; every later level sees it and writes nothing either.
void Value<Node>::debug_fmt(std::string& out, const Node& node) {
  // Tested before the guard is entered, so that the first error stays the pending one and the
  // remaining siblings of a failed node are skipped cheaply.
  if (PyErr_Occurred() != nullptr) return;
  RecursionGuard nesting(" while getting the repr of an object");
  if (!nesting.entered()) return;
  // The guard is a local object, so the level stays counted until debug_record has written all the
  // fields, including the nested body, and is released on return.
  std::visit([&](const auto& variant) { debug_record(out, variant); }, *node.value);
}

// Needs no recursion guard of its own: an element can nest further only through a Node, and
// Value<Node> counts that level.
void Value<TemplateElement>::debug_fmt(std::string& out, const TemplateElement& element) {
  std::visit(
      [&](const auto& value) {
        using A = std::remove_cvref_t<decltype(value)>;
        out += ElementVariant<A>::kMember;
        out.push_back('(');
        // When the value is a node that could not be entered, nothing is added between the
        // parentheses. The incomplete `Node()` does no harm, since the pending RecursionError
        // replaces the text.
        Value<A>::debug_fmt(out, value);
        out.push_back(')');
      },
      element.value);
}


namespace {

// Token prints its content raw between single quotes, unlike its debug form.
std::string TokenClass::repr(const Token& token) {
  // The fields are listed by hand and not taken from the field table, so a field added to
  // RecordInfo<Token> has to be added here as well. Content is copied as it stands: the text
  // `it's` gives `content='it's'`, and a newline breaks the line.
  std::string out = "Token(content='";
  out += token.content;
  out += "', start_index=";
  support::append_debug_unsigned(out, token.start_index);
  out += ", end_index=";
  support::append_debug_unsigned(out, token.end_index);
  out += ", line_col=";
  // Uses the pair's own debug form, so the position looks the same here as inside the debug form
  // of a larger record.
  Value<std::pair<uint32_t, uint32_t>>::debug_fmt(out, token.line_col);
  out.push_back(')');
  return out;
}

std::string HtmlAttrKindClass::repr(HtmlAttrKind kind) {
  return std::string("HtmlAttrKind::") + template_parser::html_attr_kind_name(kind);
}

// Class attributes are registered as plain function pointers that cannot carry a value, so the
// member is a template argument and each one gets a function of its own.
template <HtmlAttrKind K>
PyResult<PyRef> html_attr_kind_member() {
  return boxed_into_object<HtmlAttrKind>(K);
}

// Backs `int(kind)`. It is called from C, where no C++ exception may escape, so the body runs
// inside trap_object and the function is noexcept.
PyObject* html_attr_kind_int(PyObject* self) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    auto kind = share_box<HtmlAttrKind>(self);
    if (!kind.ok()) return fail(std::move(kind).error());
    // The number is the enumerator's underlying value, so reordering the members in the parser's
    // enum would change what Python code sees.
    return new_u64(static_cast<unsigned>(*kind.value()));
  });
}

void HtmlAttrKindClass::extend(ClassSpec& spec) {
  // Type slots store their functions as `void*`, hence the cast; the real signature has to be the
  // one CPython expects for `nb_int`, taking one object and returning one.
  spec.slots.push_back({Py_nb_int, reinterpret_cast<void*>(&html_attr_kind_int)});
  // What is stored is the function and not the member itself, because a member is an instance of
  // the very class that this specification is still describing.
  spec.class_attrs.push_back({"Static", &html_attr_kind_member<HtmlAttrKind::Static>});
  spec.class_attrs.push_back({"Expression", &html_attr_kind_member<HtmlAttrKind::Expression>});
  spec.class_attrs.push_back({"Template", &html_attr_kind_member<HtmlAttrKind::Template>});
  spec.class_attrs.push_back({"Meta", &html_attr_kind_member<HtmlAttrKind::Meta>});
}

// "Node::WithBody(start_tag=..., ...)": the union and variant names, `contains_fills` left out.
std::string NodeClass::repr(const Node& node) {
  // Chooses the name and the field table from the held alternative, so the repr of a node names
  // the variant and not only the union.
  return std::visit(
      [](const auto& variant) {
        using V = std::remove_cvref_t<decltype(variant)>;
        return fields_repr(NodeVariantClass<V>::kReprName, variant);
      },
      *node.value);
}

// Getter for `name`, taken from the start tag, which both variants have; this is why one getter on
// the base class serves both. The second parameter is the closure pointer of the getset protocol
// and is not used.
PyObject* node_name(PyObject* self, void*) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    auto node = share_box<Node>(self);
    if (!node.ok()) return fail(std::move(node).error());
    return new_str(node.value()->start_tag().name.content);
  });
}

void NodeClass::extend(ClassSpec& spec) {
  // The null setter makes the attribute read-only, so assigning to `name` raises AttributeError.
  // The last null is the closure handed to the getter.
  spec.getset.push_back({"name", &node_name, nullptr, "Get the name of the node", nullptr});
  // Lets Python code write `Node.WithBody(...)` or test against `Node.WithBody`. The variant types
  // derive from Node, so they can be created only once Node exists; the specification therefore
  // holds functions that supply them later.
  spec.class_attrs.push_back({"WithBody", &variant_type_attribute<NodeVariantClass<Node::WithBody>>});
  spec.class_attrs.push_back({"SelfClosing", &variant_type_attribute<NodeVariantClass<Node::SelfClosing>>});
}

// "TemplateElement::Text(Text { ... })".
std::string TemplateElementClass::repr(const TemplateElement& element) {
  std::string out = "TemplateElement::";
  // Returns normally even if a deep node has left RecursionError pending. The text is then
  // incomplete, and the caller of this function is the one that has to notice the error.
  Value<TemplateElement>::debug_fmt(out, element);
  return out;
}

void TemplateElementClass::extend(ClassSpec& spec) {
  // These names are written separately from ElementVariant's kMember, so a renamed variant has to
  // be changed in both places to keep the attribute and the printed form alike.
  spec.class_attrs.push_back({"Node", &variant_type_attribute<ElementVariantClass<Node>>});
  spec.class_attrs.push_back({"Expr", &variant_type_attribute<ElementVariantClass<Expr>>});
  spec.class_attrs.push_back({"Text", &variant_type_attribute<ElementVariantClass<Text>>});
  spec.class_attrs.push_back({"Foreign", &variant_type_attribute<ElementVariantClass<ForeignSourcePart>>});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The conversions other bindings use (tree_objects.h), for every boxed record

template <typename R>
PyResult<PyRef> into_py_object(R record) {
  // The record is taken by value and moved into the new object. A caller that is done with its
  // record can move it in and avoid copying a whole tree.
  return boxed_into_object<R>(std::move(record));
}

// Gives the caller a record of its own, which is what extract_user_rules relies on when it stores
// rules in a map that does not refer back to the Python objects.
template <typename R>
PyResult<R> extract_clone(PyObject* object) {
  return boxed_extract_clone<R>(object);
}

// Shares the record held by the Python object instead of copying it, which suits callers that only
// read a large tree.
template <typename R>
PyResult<SharedRecord<R>> extract_ref(PyObject* object) {
  return boxed_extract_ref<R>(object);
}

// The three templates are defined in this source file, so other files can link only to the
// instantiations made here. A record that is missing from the list compiles in its callers and
// then fails at link time.
#define YELMO_TREE_CONVERSIONS(R)                         \
  template PyResult<PyRef> into_py_object<R>(R);          \
  template PyResult<R> extract_clone<R>(PyObject*);       \
  template PyResult<SharedRecord<R>> extract_ref<R>(PyObject*);
YELMO_TREE_CONVERSIONS(Token)
YELMO_TREE_CONVERSIONS(Comment)
YELMO_TREE_CONVERSIONS(Text)
YELMO_TREE_CONVERSIONS(Expr)
YELMO_TREE_CONVERSIONS(ForeignSourcePart)
YELMO_TREE_CONVERSIONS(HtmlAttrKind)
YELMO_TREE_CONVERSIONS(HtmlAttr)
YELMO_TREE_CONVERSIONS(FillDataField)
YELMO_TREE_CONVERSIONS(FillDataPattern)
YELMO_TREE_CONVERSIONS(HtmlStartTag)
YELMO_TREE_CONVERSIONS(HtmlEndTag)
YELMO_TREE_CONVERSIONS(Node)
YELMO_TREE_CONVERSIONS(TemplateElement)
YELMO_TREE_CONVERSIONS(StaticNamedSlot)
YELMO_TREE_CONVERSIONS(Template)
YELMO_TREE_CONVERSIONS(TagRules)
YELMO_TREE_CONVERSIONS(ForeignSpan)
YELMO_TREE_CONVERSIONS(ParseOptions)
YELMO_TREE_CONVERSIONS(ParseDiagnostic)
#undef YELMO_TREE_CONVERSIONS

// ---------------------------------------------------------------------------------------------

std::span<const SurfaceItem> template_tree_classes() {
  // The order is the one in which the classes are handed to the module. The variant classes are
  // not listed because they are reached as attributes of Node and TemplateElement. The array size
  // is written out and has to be changed with the rows.
  static const std::array<SurfaceItem, 19> items = {
      SurfaceItem::of(cell_of<ParseDiagnosticClass>()),
      SurfaceItem::of(cell_of<TokenClass>()),
      SurfaceItem::of(cell_of<CommentClass>()),
      SurfaceItem::of(cell_of<HtmlAttrKindClass>()),
      SurfaceItem::of(cell_of<FillDataFieldClass>()),
      SurfaceItem::of(cell_of<FillDataPatternClass>()),
      SurfaceItem::of(cell_of<HtmlAttrClass>()),
      SurfaceItem::of(cell_of<HtmlStartTagClass>()),
      SurfaceItem::of(cell_of<HtmlEndTagClass>()),
      SurfaceItem::of(cell_of<ExprClass>()),
      SurfaceItem::of(cell_of<TextClass>()),
      SurfaceItem::of(cell_of<ForeignSourcePartClass>()),
      SurfaceItem::of(cell_of<NodeClass>()),
      SurfaceItem::of(cell_of<TemplateElementClass>()),
      SurfaceItem::of(cell_of<StaticNamedSlotClass>()),
      SurfaceItem::of(cell_of<TemplateClass>()),
      SurfaceItem::of(cell_of<TagRulesClass>()),
      SurfaceItem::of(cell_of<ForeignSpanClass>()),
      SurfaceItem::of(cell_of<ParseOptionsClass>()),
  };
  // The span refers to the static array, so callers may keep it after the call.
  return items;
}

}  // namespace yelmo::bindings
