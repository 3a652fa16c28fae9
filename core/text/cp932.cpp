/*
 * Binds the shared pool functions to code page 932, with one pool for each direction; IsAscii
 * alone needs no converter.
 */
#include "core/text/cp932.h"

#include <cstddef>

#include "core/text/converters.h"

namespace mizutori {
namespace {

using text::ConverterPool;

// constinit makes the pools ready before any dynamic initializer runs, so start-up order does not
// matter.
constinit ConverterPool toCp932("CP932", "UTF-8");
constinit ConverterPool fromCp932("UTF-8", "CP932");

}  // namespace

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool Cp932Available(bool* shortOfRoom) {
  return text::PairAvailable(toCp932, fromCp932, shortOfRoom);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  return text::EncodeWith(toCp932, utf8);
}

std::string Cp932ToUtf8(std::string_view cp932) { return text::DecodeWith(fromCp932, cp932); }

}  // namespace mizutori
