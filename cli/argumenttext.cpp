#include "cli/argumenttext.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "core/text/displaytext.h"

namespace mizutori {

ArgumentEncoding ArgumentEncodingOf(std::string_view codeset) {
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset.empty()) return {"UTF-8", {}};
  if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J")
    return {std::string(codeset), "CP932"};
  return {std::string(codeset), std::string(codeset)};
}

std::optional<std::string> ArgumentToUtf8(std::string_view text, const ArgumentEncoding& encoding,
                                          bool& convertible) {
  convertible = true;
  if (encoding.From.empty()) {
    if (!IsValidUtf8(text)) return std::nullopt;
    return std::string(text);
  }
  const iconv_t converter = ::iconv_open("UTF-8", encoding.From.c_str());
  // iconv_open's failure is the pointer of all ones; asked of the pointer's
  // bits rather than made into a pointer.
  if (reinterpret_cast<std::intptr_t>(converter) == -1) {
    if (errno == ENOMEM || errno == EMFILE || errno == ENFILE) throw std::bad_alloc();
    convertible = false;
    return std::nullopt;
  }
  // A byte of the Japanese encodings gives at most three of UTF-8 (a
  // half-width katakana of Shift-JIS); other encodings may ask for more room.
  std::string utf8(text.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t written = 0;
  bool whole = true;
  // The text, then the shift state back to the start, as a whole text ends.
  for (bool flushing = false;;) {
    char* out = utf8.data() + written;
    std::size_t outLeft = utf8.size() - written;
    const std::size_t done = flushing ? ::iconv(converter, nullptr, nullptr, &out, &outLeft)
                                      : ::iconv(converter, &in, &inLeft, &out, &outLeft);
    written = utf8.size() - outLeft;
    if (done != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;
    } else if (errno == E2BIG) {
      utf8.resize(utf8.size() * 2);
    } else {
      whole = false;  // EILSEQ, or EINVAL: the text ends inside a character
      break;
    }
  }
  ::iconv_close(converter);
  if (!whole) return std::nullopt;
  utf8.resize(written);
  return utf8;
}

}  // namespace mizutori
