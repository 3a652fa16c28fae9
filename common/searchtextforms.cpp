/*
 * Turns a UTF-8 search text into its CP932 and UTF-8 byte forms, or nullopt when the input is not
 * valid UTF-8.
 */
#include "common/searchtextforms.h"

#include <algorithm>

#include "common/cp932.h"
#include "common/displaytext.h"

namespace mizutori {

std::optional<SearchTextForms> SearchTextFormsOf(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  std::optional<std::string> cp932 = Utf8ToCp932(utf8);
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII text has the same bytes in both encodings, so the second form stays empty.
  if (ascii) return SearchTextForms{cp932.value_or(std::string(utf8)), std::string()};
  return SearchTextForms{cp932.value_or(std::string()), std::string(utf8)};
}

}  // namespace mizutori
