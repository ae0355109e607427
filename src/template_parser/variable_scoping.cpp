// The introduced-variable scoping check: a tag may not introduce a name twice, nor a name the
// template reads from its caller or an enclosing tag has introduced. Names compare in NFKC form.
#include <algorithm>

#include "template_parser/parser_context.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

std::string shadowing_message(const TokenText& name, const std::string& label) {
  return "Cannot define variable '" + name + "' in " + label +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

bool in_scope(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end,
              const std::string& name) {
  return std::find(begin, end, name) != end;
}

}  // namespace

ParseResult<Unit> check_variable_shadowing(const std::vector<TemplateElement>& elements,
                                           const std::set<std::string>& taken, const std::vector<std::string>& scope,
                                           const ParserContext& context) {
  // Bodies are walked with a work list, so the depth of the tree never reaches the machine
  // stack. `visible` is the scope list of the innermost open body: the given scope, then the names
  // of each enclosing node; a frame remembers its length to cut it back when the body ends.
  struct Frame {
    const std::vector<TemplateElement>* elements;
    size_t next;
    size_t scope_size;
  };
  std::vector<std::string> visible = scope;
  std::vector<Frame> frames{{&elements, 0, visible.size()}};
  std::set<std::string> own;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == frame.elements->size()) {
      frames.pop_back();
      if (!frames.empty()) visible.resize(frames.back().scope_size);
      continue;
    }
    const TemplateElement& element = (*frame.elements)[frame.next++];
    const auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) continue;
    const size_t outer_size = frame.scope_size;
    visible.resize(outer_size);
    const HtmlStartTag& start_tag = node->start_tag();
    const auto& tag = start_tag.name.content;
    const std::vector<Token>& introduced =
        std::visit([](const auto& n) -> const std::vector<Token>& { return n.introduced_variables; }, *node->value);
    if (!introduced.empty()) own.clear();
    for (const Token& variable : introduced) {
      std::string name = nfkc_name(variable.content);
      if (own.count(name) != 0) {
        return parse_fail(context.token_error(variable, "Cannot define variable '" + variable.content +
                                                            "' more than once in tag '<" + tag +
                                                            ">'. Use a distinct name for each binding."));
      }
      own.insert(name);
      if (taken.count(name) != 0 || in_scope(visible.begin(), visible.begin() + static_cast<ptrdiff_t>(outer_size), name)) {
        return parse_fail(context.token_error(variable, shadowing_message(variable.content, "tag '<" + tag + ">'")));
      }
      visible.push_back(std::move(name));
    }
    if (!context.variable_cache->empty()) {
      bool loop_host = false;
      if (!introduced.empty()) {
        const BuiltinName tag_name = builtin_name(tag);
        loop_host = tag_name != BuiltinName::kFill && tag_name != BuiltinName::kFor &&
                    std::any_of(start_tag.attrs.begin(), start_tag.attrs.end(), [](const HtmlAttr& attr) {
                      return builtin_name(attr.key.content) == BuiltinName::kFor;
                    });
      }
      for (const HtmlAttr& attr : start_tag.attrs) {
        auto entry = context.variable_cache->find({attr.token.start_index, attr.token.end_index});
        if (entry == context.variable_cache->end()) continue;
        const bool control_key = is_control_flow_name(builtin_name(attr.key.content));
        const size_t chosen = loop_host && !control_key ? visible.size() : outer_size;
        for (const Token& variable : entry->second) {
          const std::string name = nfkc_name(variable.content);
          if (taken.count(name) != 0 ||
              in_scope(visible.begin(), visible.begin() + static_cast<ptrdiff_t>(chosen), name)) {
            return parse_fail(
                context.token_error(variable, shadowing_message(variable.content, "nested template attribute")));
          }
        }
      }
    }
    if (const auto* with_body = std::get_if<Node::WithBody>(node->value.get())) {
      frames.push_back(Frame{&with_body->body.elements, 0, visible.size()});
    }
  }
  return Unit{};
}

}  // namespace yelmo::template_parser
