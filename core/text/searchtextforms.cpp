/*
 * Turns a search text into the byte strings to look for, checking its UTF-8 before any conversion.
 */
#include "core/text/searchtextforms.h"

#include "core/text/cp932.h"
#include "core/text/displaytext.h"
#include "core/text/eucjp.h"

namespace mizutori {

std::optional<SearchTextForms> SearchTextFormsOf(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  std::optional<std::string> cp932 = Utf8ToCp932(utf8);
  // If the conversion gives nothing, the ASCII bytes themselves serve, so a non-empty text never
  // ends up Empty().
  if (IsAscii(utf8)) return SearchTextForms{cp932.value_or(std::string(utf8)), std::string()};
  return SearchTextForms{cp932.value_or(std::string()), std::string(utf8),
                         Utf8ToEucJp(utf8).value_or(std::string())};
}

}  // namespace mizutori
