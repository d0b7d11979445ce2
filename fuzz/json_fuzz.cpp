// The strict JSON reader on any bytes: with and without the options that outside documents use.
// A document that reads must write back and read again to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto strict = quarn::parse_json(text);
  auto lenient = quarn::parse_json_with_repeats(text, {.allow_bom = true, .max_depth = 128});
  if (strict) {
    auto again = quarn::parse_json(quarn::to_compact(*strict));
    if (!again || *again != *strict) std::abort();
    (void)quarn::to_pretty(*strict);
    (void)quarn::describe_json(*strict);
  }
  if (lenient) (void)quarn::to_compact(lenient->value);
  return 0;
}
