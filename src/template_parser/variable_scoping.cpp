// The introduced-variable scoping check: a tag may not introduce a name twice, nor a name the
// template reads from its caller or an enclosing tag has introduced. Names compare in NFKC form.
#include <algorithm>

#include "template_parser/parser_context.h"

namespace yelmo::template_parser {
namespace {

std::string shadowing_message(const std::string& name, const std::string& label) {
  return "Cannot define variable '" + name + "' in " + label +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

bool in_scope(const std::vector<std::string>& scope, const std::string& name) {
  return std::find(scope.begin(), scope.end(), name) != scope.end();
}

}  // namespace

ParseResult<Unit> check_variable_shadowing(const std::vector<TemplateElement>& elements,
                                           const std::set<std::string>& taken, const std::vector<std::string>& scope,
                                           const ParserContext& context) {
  for (const TemplateElement& element : elements) {
    const auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) continue;
    const HtmlStartTag& start_tag = node->start_tag();
    const std::string& tag = start_tag.name.content;
    const std::string label = "tag '<" + tag + ">'";
    const std::vector<Token>& introduced =
        std::visit([](const auto& n) -> const std::vector<Token>& { return n.introduced_variables; }, node->value);
    std::set<std::string> own;
    std::vector<std::string> inner_scope = scope;
    for (const Token& variable : introduced) {
      std::string name = nfkc_name(variable.content);
      if (own.count(name) != 0) {
        return parse_fail(context.token_error(variable, "Cannot define variable '" + variable.content +
                                                            "' more than once in " + label +
                                                            ". Use a distinct name for each binding."));
      }
      own.insert(name);
      if (taken.count(name) != 0 || in_scope(scope, name)) {
        return parse_fail(context.token_error(variable, shadowing_message(variable.content, label)));
      }
      inner_scope.push_back(std::move(name));
    }
    bool has_y_for = false;
    for (const HtmlAttr& attr : start_tag.attrs) has_y_for = has_y_for || attr.key.content == "y-for";
    const bool loop_host = tag != "y-fill" && tag != "y-for" && !introduced.empty() && has_y_for;
    for (const HtmlAttr& attr : start_tag.attrs) {
      auto entry = context.variable_cache->find({attr.token.start_index, attr.token.end_index});
      if (entry == context.variable_cache->end()) continue;
      const std::string& key = attr.key.content;
      const bool control_key = key == "y-if" || key == "y-elif" || key == "y-else" || key == "y-for" || key == "y-empty";
      const std::vector<std::string>& chosen = loop_host && !control_key ? inner_scope : scope;
      for (const Token& variable : entry->second) {
        const std::string name = nfkc_name(variable.content);
        if (taken.count(name) != 0 || in_scope(chosen, name)) {
          return parse_fail(context.token_error(variable, shadowing_message(variable.content, "nested template attribute")));
        }
      }
    }
    if (const auto* with_body = std::get_if<Node::WithBody>(&node->value)) {
      if (auto r = check_variable_shadowing(with_body->body.elements, taken, inner_scope, context); !r.ok()) return r;
    }
  }
  return Unit{};
}

}  // namespace yelmo::template_parser
