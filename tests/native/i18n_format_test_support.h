// Shared fixtures of the formatting and input-parsing units: a registry with one profile of each
// shape the tables use, and helpers that read a Result as text or as its error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "i18n/format/model_bridge.h"
#include "support/result.h"

namespace yelmo::i18n::format::testing {

inline FormatRegistrySpec test_registry() {
  FormatRegistrySpec registry;
  registry.number["plain"] = NumberProfile{};
  registry.number["sci"] = NumberProfile{NumberInputProfile{NumberNotation::kDecimalOrScientific}};
  registry.percent["pct"] = PercentProfile{PercentInputProfile{PercentAffix::kRequired}};
  registry.percent["bare"] = PercentProfile{PercentInputProfile{PercentAffix::kOmit}};
  registry.currency["money"] = EmptyProfile{};
  return registry;
}

// "ok:<text>" or "<code>: <message>", so one table column holds both outcomes.
template <typename T>
std::string outcome(const support::Result<T, I18nError>& result) {
  if (result.ok()) return "ok:" + std::string(result.value());
  return std::string(result.error().code) + ": " + result.error().message;
}

}  // namespace yelmo::i18n::format::testing
