#include "cli/terminaltext.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "core/text/displaytext.h"

namespace mizutori {
namespace {

bool IsUtf8Name(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8";
}

// U+0080 to U+009F as UTF-8 are C2 80 to C2 9F.
std::string WithoutC1Controls(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (static_cast<unsigned char>(text[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Bytes of the UTF-8 character that starts with `lead`.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

TerminalText::TerminalText(std::string_view codeset, SearchedForms forms)
    : forms_(std::move(forms)), utf8_(IsUtf8Name(codeset)) {
  if (utf8_) return;
  converter_ = ::iconv_open(std::string(codeset).c_str(), "UTF-8");
  // iconv_open's failure is the pointer of value -1.
  canConvert_ = converter_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

TerminalText::~TerminalText() {
  if (canConvert_) ::iconv_close(converter_);
}

std::string TerminalText::operator()(const HitRecord& hit) {
  std::string text = WithoutC1Controls(EntryDisplayText(hit.Entry, hit.PathEnd, forms_));
  return utf8_ ? text : FromUtf8(text);
}

std::string TerminalText::FromUtf8(std::string_view utf8) {
  std::string out;
  // One character at a time, so that one the terminal cannot show costs
  // only itself.
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length =
        std::min(Utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
    std::string character(utf8.substr(at, length));
    at += length;
    if (length == 1) {
      out += character;  // ASCII, which every terminal encoding reads alike
      continue;
    }
    char buffer[16];
    char* in = character.data();
    std::size_t inLeft = character.size();
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    if (canConvert_ &&
        ::iconv(converter_, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) {
      out.append(buffer, sizeof buffer - toLeft);
    } else {
      if (canConvert_) ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    }
  }
  return out;
}

}  // namespace mizutori
