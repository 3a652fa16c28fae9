#pragma once
// A typed search text in the forms a file may hold it in: code page 932
// bytes, UTF-8 bytes and EUC-JP bytes. A line holds the text when it holds
// any form.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mizutori {

struct SearchTextForms {
  SearchTextForms() = default;
  // A text given by its code page 932 bytes alone, as an ASCII text is.
  SearchTextForms(std::string cp932, std::string utf8 = std::string(),
                  std::string eucjp = std::string())
      : Cp932(std::move(cp932)), Utf8(std::move(utf8)), EucJp(std::move(eucjp)) {}

  // Code page 932 bytes; empty when code page 932 cannot hold the text.
  std::string Cp932;
  // UTF-8 bytes; empty when the text is ASCII, whose one form is Cp932.
  std::string Utf8;
  // EUC-JP bytes (glibc's EUC-JP-MS, see core/text/eucjp.h); empty when the
  // text is ASCII or EUC-JP cannot hold it.
  std::string EucJp;

  // Nothing to look for: the text was empty.
  bool Empty() const { return Cp932.empty() && Utf8.empty() && EucJp.empty(); }
};

// The forms of `utf8`; nullopt when it is not valid UTF-8, so that no form
// can hold it. A non-ASCII text always has its UTF-8 form.
std::optional<SearchTextForms> SearchTextFormsOf(std::string_view utf8);

}  // namespace mizutori
