// The introduced-variable scoping check: a tag may not introduce a name twice, nor a name the
// template reads from its caller or an enclosing tag has introduced. Names compare in NFKC form.
//
// The facts the check needs are recorded while the element loop meets each start tag, and only
// for the tags that introduce names or hold template-valued attributes; the check at the end of
// the parse replays those records in document order instead of walking the finished tree.
#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_set>

#include "support/utf8.h"
#include "template_parser/parser_internal.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

std::string shadowing_message(const TokenText& name, const std::string& label) {
  return "Cannot define variable '" + name + "' in " + label +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

// The position of the first name equal to an earlier one, or the number of names when all differ.
size_t first_repeated(std::span<const std::string> names) {
  constexpr size_t kScanned = 8;  // a tag mostly binds one or two names: compared in place
  if (names.size() <= kScanned) {
    for (size_t i = 1; i < names.size(); ++i) {
      if (std::find(names.begin(), names.begin() + static_cast<ptrdiff_t>(i), names[i]) != names.begin() + static_cast<ptrdiff_t>(i)) {
        return i;
      }
    }
    return names.size();
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!seen.insert(names[i]).second) return i;
  }
  return names.size();
}

}  // namespace

size_t ScopeRecords::add(const HtmlStartTag& tag, const std::vector<Token>& introduced, size_t enclosing,
                         const ParserContext& context) {
  const size_t attrs_begin = attrs_.size();
  if (!context.variable_cache->empty()) {
    for (const HtmlAttr& attr : tag.attrs) {
      auto entry = context.variable_cache->find({attr.token.start_index, attr.token.end_index});
      if (entry == context.variable_cache->end()) continue;
      const size_t begin = tokens_.size();
      for (const Token& variable : entry->second) push_name(variable);
      attrs_.push_back(CachedAttr{begin, tokens_.size(), is_control_flow_name(builtin_name(attr.key.content))});
    }
  }
  if (introduced.empty() && attrs_.size() == attrs_begin) return enclosing;
  // The attribute names were pushed first; the introduced ones follow them in the pools.
  const size_t first = tokens_.size();
  for (const Token& variable : introduced) push_name(variable);
  bool loop_host = false;
  if (!introduced.empty()) {
    const BuiltinName tag_name = builtin_name(tag.name.content);
    loop_host = tag_name != BuiltinName::kFill && tag_name != BuiltinName::kFor &&
                std::any_of(tag.attrs.begin(), tag.attrs.end(), [](const HtmlAttr& attr) {
                  return builtin_name(attr.key.content) == BuiltinName::kFor;
                });
  }
  const std::span<const std::string> own(names_.data() + first, introduced.size());
  records_.push_back(Record{enclosing, tag.name.content, first, tokens_.size(), first + first_repeated(own), attrs_begin,
                            attrs_.size(), loop_host});
  return records_.size() - 1;
}

void ScopeRecords::push_name(const Token& variable) {
  tokens_.push_back(variable);
  names_.push_back(nfkc_name(variable.content));
}

ParseResult<Unit> ScopeRecords::check(const std::vector<Token>& used, const ParserContext& context) const {
  if (records_.empty()) return Unit{};
  // Which recorded names the template reads from its caller: the recorded names, sorted, are
  // marked by one pass over the used variables (each non-ASCII spelling normalised once).
  std::vector<std::string_view> recorded(names_.begin(), names_.end());
  std::sort(recorded.begin(), recorded.end());
  recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
  std::vector<char> read(recorded.size(), 0);
  auto mark = [&](std::string_view name) {
    auto it = std::lower_bound(recorded.begin(), recorded.end(), name);
    if (it != recorded.end() && *it == name) read[static_cast<size_t>(it - recorded.begin())] = 1;
  };
  std::unordered_set<std::string_view> normalised;
  for (const Token& t : used) {
    const std::string_view spelling = t.content;
    if (support::is_ascii(spelling)) {
      mark(spelling);
    } else if (normalised.insert(spelling).second) {
      mark(nfkc_name(spelling));
    }
  }
  auto taken = [&](size_t i) {
    auto it = std::lower_bound(recorded.begin(), recorded.end(), std::string_view(names_[i]));
    return read[static_cast<size_t>(it - recorded.begin())] != 0;
  };

  // `visible` holds the names of the enclosing records, outermost first; `chain` the records whose
  // names it holds, each with the length `visible` had before them.
  std::vector<std::string_view> visible;
  std::vector<std::pair<size_t, size_t>> chain;
  auto in_scope = [&visible](size_t end, std::string_view name) {
    return std::find(visible.begin(), visible.begin() + static_cast<ptrdiff_t>(end), name) !=
           visible.begin() + static_cast<ptrdiff_t>(end);
  };
  for (size_t r = 0; r < records_.size(); ++r) {
    const Record& record = records_[r];
    while (!chain.empty() && chain.back().first != record.enclosing) {
      visible.resize(chain.back().second);
      chain.pop_back();
    }
    const size_t outer_size = visible.size();
    for (size_t i = record.first; i < record.introduced_end; ++i) {
      const Token& variable = tokens_[i];
      if (i == record.first_repeat) {
        return parse_fail(context.token_error(variable, "Cannot define variable '" + variable.content +
                                                            "' more than once in tag '<" + record.tag +
                                                            ">'. Use a distinct name for each binding."));
      }
      if (taken(i) || in_scope(outer_size, names_[i])) {
        return parse_fail(
            context.token_error(variable, shadowing_message(variable.content, "tag '<" + record.tag + ">'")));
      }
      visible.push_back(names_[i]);
    }
    for (size_t a = record.attrs_begin; a < record.attrs_end; ++a) {
      const CachedAttr& attr = attrs_[a];
      const size_t chosen = record.loop_host && !attr.control_key ? visible.size() : outer_size;
      for (size_t i = attr.begin; i < attr.end; ++i) {
        if (taken(i) || in_scope(chosen, names_[i])) {
          return parse_fail(
              context.token_error(tokens_[i], shadowing_message(tokens_[i].content, "nested template attribute")));
        }
      }
    }
    chain.emplace_back(r, outer_size);
  }
  return Unit{};
}

}  // namespace yelmo::template_parser
