#include "core/text/displaytext.h"

#include <algorithm>

#include "core/text/cp932.h"

namespace mizutori {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Shown for U+2028 and U+2029, which the views would take as line breaks:
// every line of a file stays one line of the list and of a browse window.
constexpr std::string_view kNewlineSymbol = "\xE2\x90\xA4";  // U+2424

enum class Utf8Kind { kValid, kInvalid, kCutShort };

struct Utf8Step {
  Utf8Kind Kind;
  std::size_t Length;  // bytes of the sequence; for kCutShort the bytes left
};

bool Continuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return b >= low && b <= high;
}

// The UTF-8 sequence that starts at `at`, by the strict rules: no overlong
// forms, no surrogates, nothing above U+10FFFF. A sequence that is right so
// far but runs into the end of `s` is cut short.
Utf8Step StepAt(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return {Utf8Kind::kValid, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Utf8Kind::kInvalid, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= s.size()) return {Utf8Kind::kCutShort, s.size() - at};
    const auto b = static_cast<unsigned char>(s[at + i]);
    if (!(i == 1 ? Continuation(b, low, high) : Continuation(b))) return {Utf8Kind::kInvalid, 1};
  }
  return {Utf8Kind::kValid, length};
}

// One character of code page 932 text as the decoder takes it: a single
// byte, else a pair, else one undecodable byte shown as a replacement mark.
std::size_t Cp932CharAt(std::string_view line, std::size_t at, std::string& shown) {
  const auto b = static_cast<unsigned char>(line[at]);
  if (b < 0x80) {  // code page 932 reads ASCII as it is
    shown.assign(1, static_cast<char>(b));
    return 1;
  }
  shown = Cp932ToUtf8(line.substr(at, 1));
  if (shown != kReplacement) return 1;
  if (at + 1 < line.size()) {
    std::string pair = Cp932ToUtf8(line.substr(at, 2));
    if (pair.find(kReplacement) == std::string::npos) {
      shown = std::move(pair);
      return 2;
    }
  }
  shown.assign(kReplacement);
  return 1;
}

// What the views show for one UTF-8 step of a line.
std::string_view ShownUtf8(std::string_view bytes, const Utf8Step& step, std::size_t at) {
  if (step.Kind == Utf8Kind::kCutShort) return kReplacement;
  const std::string_view character = bytes.substr(at, step.Length);
  if (character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9") return kNewlineSymbol;
  return character;
}

// UTF-16 code units of one UTF-8 encoded character.
std::uint8_t Utf16Units(std::string_view character) {
  return static_cast<unsigned char>(character.front()) >= 0xF0 ? 2 : 1;
}

}  // namespace

LineEncoding LineEncodingOf(std::string_view bytes) {
  bool nonAscii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = StepAt(bytes, at);
    if (step.Kind == Utf8Kind::kInvalid) return LineEncoding::kCp932;
    if (step.Kind == Utf8Kind::kCutShort) break;
    if (step.Length > 1) nonAscii = true;
    at += step.Length;
  }
  return nonAscii ? LineEncoding::kUtf8 : LineEncoding::kCp932;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = StepAt(bytes, at);
    if (step.Kind != Utf8Kind::kValid) return false;
    at += step.Length;
  }
  return true;
}

std::string LineDisplayText(std::string_view bytes) {
  // Both encodings read ASCII as it is, and most lines are.
  if (IsAscii(bytes)) return std::string(bytes);
  if (LineEncodingOf(bytes) == LineEncoding::kCp932) return Cp932ToUtf8(bytes);
  std::string text;
  text.reserve(bytes.size() + kReplacement.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = StepAt(bytes, at);
    text.append(ShownUtf8(bytes, step, at));
    at += step.Length;
  }
  return text;
}

DisplayLine LineDisplay(std::string_view bytes) {
  DisplayLine line;
  line.Encoding = LineEncodingOf(bytes);
  line.Text.reserve(bytes.size() + bytes.size() / 2);
  line.Chars.reserve(bytes.size());
  if (line.Encoding == LineEncoding::kUtf8) {
    for (std::size_t at = 0; at < bytes.size();) {
      const Utf8Step step = StepAt(bytes, at);
      const std::string_view shown = ShownUtf8(bytes, step, at);
      line.Text.append(shown);
      line.Chars.push_back({static_cast<std::uint8_t>(step.Length), Utf16Units(shown)});
      at += step.Length;
    }
    return line;
  }
  std::string shown;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = Cp932CharAt(bytes, at, shown);
    line.Text.append(shown);
    line.Chars.push_back({static_cast<std::uint8_t>(length), Utf16Units(shown)});
    at += length;
  }
  return line;
}

namespace {

// One piece of a path, between slashes.
void AppendNamePiece(std::string_view piece, std::string& text) {
  bool utf8 = true;
  for (std::size_t at = 0; at < piece.size() && utf8;) {
    const Utf8Step step = StepAt(piece, at);
    utf8 = step.Kind != Utf8Kind::kInvalid;
    at += step.Length;
  }
  if (!utf8) {
    std::string decoded = Cp932ToUtf8(piece);
    if (decoded.find(kReplacement) == std::string::npos) {
      text += decoded;
      return;
    }
  }
  for (std::size_t at = 0; at < piece.size();) {
    const Utf8Step step = StepAt(piece, at);
    text.append(step.Kind == Utf8Kind::kValid ? piece.substr(at, step.Length) : kReplacement);
    at += step.Length;
  }
}

}  // namespace

std::string FileNameDisplayText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t start = 0;;) {
    const std::size_t slash = bytes.find('/', start);
    AppendNamePiece(bytes.substr(start, slash - start), text);
    if (slash == std::string_view::npos) break;
    text += '/';
    start = slash + 1;
  }
  return text;
}

std::string EntryDisplayText(std::string_view entry, std::size_t pathEnd) {
  pathEnd = std::min(pathEnd, entry.size());
  const std::string shown =
      FileNameDisplayText(entry.substr(0, pathEnd)) + LineDisplayText(entry.substr(pathEnd));
  std::string text;
  text.reserve(shown.size());
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      text += "\xE2\x90";
      text += static_cast<char>(0x80 + b);
    } else if (b == 0x7F) {
      text += "\xE2\x90\xA1";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace mizutori
