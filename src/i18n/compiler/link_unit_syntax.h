// The JSON form of the Fluent syntax tree that link units carry in place of catalog sources: a
// parsed catalog ({"digest","messages","terms"}) with its messages and terms written node by node,
// every text as [text, start, end] with its byte range in the source it was parsed from. Writing a
// tree read back from this form gives the same bytes again, which the link-unit revision relies on.
//
// Written form: compact, "type" first where a node has one, null for an absent optional member.
// Reading: members in any order; a member written as null may be left out; unknown members are
// skipped; an expression object with "selector" and "variants" is a select expression, any other
// node of a union is chosen by its "type" (in the array form, by a leading type string). Only the
// texts and identifiers carry positions; the spans of the other nodes of a read tree are derived
// from the texts inside them. A read tree nests placeables and call arguments no deeper than the
// Fluent parser allows, so every walk that handles parsed trees handles read ones too.
#pragma once

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/json_records.h"
#include "support/byte_buffer.h"

namespace yelmo::i18n::compiler {

void write_fluent_message(const fluent::Message& message, support::ByteBuffer& out);
void write_fluent_term(const fluent::Term& term, support::ByteBuffer& out);
void write_parsed_catalog(const ParsedCatalog& parsed, support::ByteBuffer& out);

// One Text: an array of exactly a string and two unsigned numbers start and end; a range that is
// reversed or whose length is not the string's byte length is "invalid compiled Fluent source
// range". The text gets a buffer of its own standing at offset start.
JsonResult<fluent::Text> parsed_source_text_deserialize(JsonReader& reader);

JsonResult<fluent::Message> fluent_message_deserialize(JsonReader& reader);
JsonResult<fluent::Term> fluent_term_deserialize(JsonReader& reader);
JsonResult<ParsedCatalog> read_parsed_catalog(JsonReader& reader);

// True when every text of the catalog (identifiers, text elements, literals, variant keys, comment
// lines) lies within `source` with both ends on character boundaries. The reader checks each
// text on its own; this ties a read catalog to the source (or layout) that later stages place
// their positions in, so a crafted unit cannot point between the bytes of a character.
bool texts_fit_source(const ParsedCatalog& parsed, std::string_view source);

}  // namespace yelmo::i18n::compiler
