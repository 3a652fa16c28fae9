#include "core/text/eucjp.h"

#include "core/text/converters.h"

namespace mizutori {
namespace {

using text::Converter;
using text::ConverterPool;

// EUC-JP-MS, as eucjp.h says why.
constinit ConverterPool toEucJp("EUC-JP-MS", "UTF-8");
constinit ConverterPool fromEucJp("UTF-8", "EUC-JP-MS");

bool IsAsciiOnly(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool EucJpAvailable(bool* shortOfRoom) {
  return text::PairAvailable(toEucJp, fromEucJp, shortOfRoom);
}

std::optional<std::string> Utf8ToEucJp(std::string_view utf8) {
  return text::EncodeWith(toEucJp, utf8);
}

std::string EucJpToUtf8(std::string_view eucjp) { return text::DecodeWith(fromEucJp, eucjp); }

std::size_t EucJpCharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead == 0x8F) return 3;
  if (lead == 0x8E || (lead >= 0xA1 && lead <= 0xFE)) return 2;
  return 0;
}

bool IsValidEucJp(std::string_view bytes, bool cutShortCounts) {
  // The shape first: the converter also takes the bytes 0x80 to 0x8D for
  // C1 controls, which no text holds.
  std::size_t whole = bytes.size();
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = EucJpCharLength(lead);
    if (length == 0) return false;
    const unsigned char last = lead == 0x8E ? 0xDF : 0xFE;
    for (std::size_t i = 1; i < length && at + i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[at + i]);
      if (b < 0xA1 || b > last) return false;
    }
    if (at + length > bytes.size()) {
      if (!cutShortCounts) return false;
      whole = at;
      break;
    }
    at += length;
  }
  // Then the codes: a character of the right shape may be undefined.
  Converter converter(fromEucJp);
  if (!converter.Opened()) return IsAsciiOnly(bytes.substr(0, whole));
  std::string out;
  out.reserve(whole * 2);
  std::string_view rest = bytes.substr(0, whole);
  return converter.Convert(rest, out) == 0;
}

}  // namespace mizutori
