#pragma once
// The search text as given on the command line, in the encoding of the
// locale, taken to UTF-8, the form the run is given.

#include <optional>
#include <string>
#include <string_view>

namespace mizutori {

struct ArgumentEncoding {
  // The name said in messages: the locale's codeset, UTF-8 in the C locale.
  std::string Name;
  // What iconv converts from; empty where the text is UTF-8 already.
  std::string From;
};

// The encoding a search text given under a locale whose codeset is
// `codeset` (nl_langinfo(CODESET)) is read in: UTF-8 under a UTF-8 locale and
// under the C locale, whose ASCII would refuse any Japanese text; code page
// 932 under a Shift-JIS locale, what terminals there send, since glibc's
// SHIFT_JIS refuses its extensions (① is 0x87 0x40) and takes 0x5C for the
// yen sign; otherwise the codeset itself.
ArgumentEncoding ArgumentEncodingOf(std::string_view codeset);

// `text` in UTF-8; nullopt when it is not valid in `encoding`, or when this
// system cannot convert from it (`convertible` false then). Throws bad_alloc
// where memory or descriptors run out.
std::optional<std::string> ArgumentToUtf8(std::string_view text, const ArgumentEncoding& encoding,
                                          bool& convertible);

}  // namespace mizutori
