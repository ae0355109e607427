// Message references (message_ref.h).
#include "i18n/compiler/message_ref.h"

namespace yelmo::i18n::compiler {

// Converts parsed message references into MessageRef values that own their strings, and writes
// them as text: `a` with attribute `b` gives "a.b", without one just "a".
std::string format_reference_id(const MessageRef& reference) {
  if (!reference.attribute.has_value()) return reference.message_id;
  return reference.message_id + "." + *reference.attribute;
}

MessageRef message_ref_of(const fluent::MessageReference& reference) {
  MessageRef result{std::string(reference.id.name.view()), std::nullopt};
  if (reference.attribute.has_value()) result.attribute = std::string(reference.attribute->name.view());
  return result;
}

}  // namespace yelmo::i18n::compiler
