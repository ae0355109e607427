// Writing the browser parser artifact (browser_parser_artifact.h). Both maps are written once and
// spliced into the semantic array and into the document, so the revision covers exactly the
// bytes the document carries.
#include "i18n/compiler/browser_parser_artifact.h"

#include <utility>

#include "i18n/format/format_locale.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/percent_input.h"
#include "i18n/profiles.h"
#include "support/byte_buffer.h"
#include "support/json_writer.h"
#include "support/sha256.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {
namespace {

using format::NumberParserSymbols;
using support::ByteBuffer;
using support::JsonArrayWriter;
using support::JsonObjectWriter;

// The number record; `numbering_system` is not carried.
void write_number_record(const NumberParserSymbols& symbols, NumberNotation notation, ByteBuffer& out) {
  // The revision is a digest of these bytes, so moving a member changes the revision of artifacts
  // with number or percent profiles, even though the JSON would mean the same.
  JsonObjectWriter record = JsonObjectWriter::open(out);
  support::json_write_string(record.member("decimal"), symbols.decimal);
  JsonArrayWriter digits(record.member("digits"));
  // Each digit becomes a string of its own because it may lie outside ASCII: U+0661 is written as
  // the two bytes D9 A1.
  for (char32_t digit : symbols.digits) {
    std::string text;
    support::append_utf8(text, digit);
    support::json_write_string(digits.item(), text);
  }
  digits.close();
  support::json_write_string(record.member("grouping"), symbols.grouping);
  support::json_write_string(record.member("minus_prefix"), symbols.minus_prefix);
  support::json_write_string(record.member("minus_suffix"), symbols.minus_suffix);
  // This helper receives the record itself rather than a member's buffer, so it writes its own
  // member name; its place in the sequence counts like that of the lines around it.
  write_number_notation(record, notation);
  support::json_write_string(record.member("plus_prefix"), symbols.plus_prefix);
  support::json_write_string(record.member("plus_suffix"), symbols.plus_suffix);
  support::json_write_unsigned(record.member("primary_group"), symbols.primary_group);
  support::json_write_unsigned(record.member("secondary_group"), symbols.secondary_group);
  record.close();
}

void write_percent_record(const format::PercentParserData& data, PercentAffix affix, ByteBuffer& out) {
  JsonObjectWriter record = JsonObjectWriter::open(out);
  write_percent_affix(record, affix);
  // The notation is fixed to decimal: a percent profile contributes its affix policy and nothing
  // about notation.
  write_number_record(data.symbols, NumberNotation::kDecimal, record.member("numbers"));
  JsonArrayWriter patterns(record.member("patterns"));
  for (const format::PercentPattern& pattern : data.patterns) {
    JsonObjectWriter item = JsonObjectWriter::open(patterns.item());
    support::json_write_bool(item.member("negative"), pattern.negative);
    support::json_write_string(item.member("prefix"), pattern.prefix);
    support::json_write_string(item.member("suffix"), pattern.suffix);
    item.close();
  }
  patterns.close();
  record.close();
}

}  // namespace

// Writes each map into its own local buffer first and assembles the document only after every
// profile has loaded, so an early return drops the half-written map and no partial text escapes.
I18nResult<std::string> build_browser_parser_artifact(const FormatRegistrySpec& formats,
                                                      std::string_view formats_revision, std::string_view locale) {
  auto parsed = format::parse_format_locale(locale);
  if (!parsed.ok()) return support::unexpected(std::move(parsed).error());

  ByteBuffer numbers;
  JsonObjectWriter number_map = JsonObjectWriter::open(numbers);
  // The parsed locale is used only to load symbols; the profile name becomes the member name, and
  // the notation comes from the registry, not from locale data.
  for (const auto& [name, profile] : formats.number) {
    auto symbols = format::load_number_parser_symbols(*parsed, name);
    if (!symbols.ok()) return support::unexpected(std::move(symbols).error());
    write_number_record(*symbols, profile.input.notation, number_map.member(name));
  }
  number_map.close();

  ByteBuffer percents;
  JsonObjectWriter percent_map = JsonObjectWriter::open(percents);
  // Runs after the number loop, so when profiles of both kinds would fail, the number profile's
  // error is the one returned.
  for (const auto& [name, profile] : formats.percent) {
    auto data = format::load_percent_parser_data(*parsed, name);
    if (!data.ok()) return support::unexpected(std::move(data).error());
    write_percent_record(*data, profile.input.affix, percent_map.member(name));
  }
  percent_map.close();

  ByteBuffer semantic;
  JsonArrayWriter array(semantic);
  support::json_write_unsigned(array.item(), kBrowserParserSchemaVersion);
  // The text is written as passed, not as parsed, so "en-us" and "en-US" give different revisions
  // even where their symbols are the same.
  support::json_write_string(array.item(), locale);
  support::json_write_string(array.item(), formats_revision);
  // The finished JSON text is appended as it stands; writing it as a string would quote and escape
  // the whole map.
  array.item().append(numbers.view());
  array.item().append(percents.view());
  array.close();
  const std::string revision = support::sha256_hex(semantic.view());

  ByteBuffer out(semantic.size() + 128);
  JsonObjectWriter document = JsonObjectWriter::open(out);
  // The document lists its members by name while the array above starts with the schema version.
  // The two orders are independent, but a value that changes in one must change in the other for
  // the revision to stay meaningful.
  support::json_write_string(document.member("formats_revision"), formats_revision);
  support::json_write_string(document.member("locale"), locale);
  document.member("number").append(numbers.view());
  document.member("percent").append(percents.view());
  support::json_write_string(document.member("revision"), revision);
  support::json_write_unsigned(document.member("schema_version"), kBrowserParserSchemaVersion);
  document.close();
  return std::string(out.view());
}

}  // namespace yelmo::i18n::compiler
