// The diagnostic JSON of one I18nError: the text that I18nCompileError carries as
// `diagnostic_json`. One compact object of the record's nine members in declared order, absent
// optional values written as null and "related" always present.
#pragma once

#include <string>

#include "i18n/i18n_error.h"

namespace yelmo::i18n {

// Cannot fail: the canonical writer takes every UTF-8 text the record holds.
std::string i18n_error_diagnostic_json(const I18nError& error);

}  // namespace yelmo::i18n
