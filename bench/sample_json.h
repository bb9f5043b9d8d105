// The JSON texts the benchmarks work on: a pull response as the notification server sends
// it, a large mixed document, and a text-heavy and a number-heavy document of the shapes
// that JSON libraries are commonly measured on. All are made in memory, deterministically.
//
// Thread safety: plain functions without state.
#ifndef TARVIK_BENCH_SAMPLE_JSON_H
#define TARVIK_BENCH_SAMPLE_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/notification_store.h"

namespace tarvik_bench {

// A message element as a server sends it: a 19-digit id, texts with escapes and non-ASCII
// letters, URLs and a small "ext" object. first_id + index gives the id.
tarvik_test::MessageElement sample_message(uint64_t first_id, std::size_t index);

// The body of a pull response carrying count sample messages, nothing more waiting.
std::string pull_response(std::size_t count);

// An array of mixed records (objects, arrays, integers, doubles, literals, escaped texts)
// of at least min_bytes bytes of compact JSON.
std::string large_document(std::size_t min_bytes);

// A text-heavy document shaped like twitter.json: a search result of count statuses, each
// with its user and entities, mostly Japanese texts in UTF-8, URLs written with "\/".
std::string text_heavy_document(std::size_t count);

// A number-heavy document shaped like canada.json: one polygon feature whose rings hold at
// least points coordinate pairs, each number written with up to 17 significant digits.
std::string number_heavy_document(std::size_t points);

}  // namespace tarvik_bench

#endif
