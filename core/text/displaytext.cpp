#include "core/text/displaytext.h"

#include <algorithm>
#include <utility>

#include "core/text/casefold.h"
#include "core/text/cp932.h"
#include "core/text/eucjp.h"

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

// One character of EUC-JP text: a character that decodes, else the rest of
// the line when it is a sequence the line's end cuts short (one mark, as for
// UTF-8), else one undecodable byte shown as a replacement mark.
std::size_t EucJpCharAt(std::string_view line, std::size_t at, std::string& shown) {
  const auto b = static_cast<unsigned char>(line[at]);
  if (b < 0x80) {
    shown.assign(1, static_cast<char>(b));
    return 1;
  }
  const std::size_t length = EucJpCharLength(b);
  if (length > 0 && at + length <= line.size()) {
    shown = EucJpToUtf8(line.substr(at, length));
    if (shown.find(kReplacement) == std::string::npos) return length;
  } else if (length > 0 && IsValidEucJp(line.substr(at), true)) {
    shown.assign(kReplacement);
    return line.size() - at;
  }
  shown.assign(kReplacement);
  return 1;
}

// True when `line` holds `form` (not empty) by the line test.
bool Holds(std::string_view line, std::string_view form, bool caseSensitive) {
  return !form.empty() && FindInLine(line, form, caseSensitive) != std::string_view::npos;
}

// What the views show for one UTF-8 step of a line.
std::string_view ShownUtf8(std::string_view bytes, const Utf8Step& step, std::size_t at) {
  if (step.Kind != Utf8Kind::kValid) return kReplacement;
  const std::string_view character = bytes.substr(at, step.Length);
  if (character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9") return kNewlineSymbol;
  return character;
}

// U+2400 and on for the C0 controls, U+2421 for DEL.
void AppendControlPicture(unsigned char control, std::string& text) {
  if (control == 0x7F) {
    text += "\xE2\x90\xA1";
    return;
  }
  text += "\xE2\x90";
  text += static_cast<char>(0x80 + control);
}

// UTF-16 code units of one UTF-8 encoded character.
std::uint8_t Utf16Units(std::string_view character) {
  return static_cast<unsigned char>(character.front()) >= 0xF0 ? 2 : 1;
}

}  // namespace

namespace {

// Non-ASCII UTF-8, a sequence cut short at the end included.
bool ShownAsUtf8(std::string_view bytes) {
  bool nonAscii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = StepAt(bytes, at);
    if (step.Kind == Utf8Kind::kInvalid) return false;
    if (step.Kind == Utf8Kind::kCutShort) break;
    if (step.Length > 1) nonAscii = true;
    at += step.Length;
  }
  return nonAscii;
}

}  // namespace

LineEncoding LineEncodingOf(std::string_view bytes, const SearchedForms& forms) {
  if (ShownAsUtf8(bytes)) return LineEncoding::kUtf8;
  if (Holds(bytes, forms.EucJp, forms.CaseSensitive) &&
      !Holds(bytes, forms.Cp932, forms.CaseSensitive) && IsValidEucJp(bytes, true))
    return LineEncoding::kEucJp;
  return LineEncoding::kCp932;
}

LineEncoding ExcerptLineEncoding(std::string_view bytes, LineEncoding hitLine) {
  if (ShownAsUtf8(bytes)) return LineEncoding::kUtf8;
  return hitLine == LineEncoding::kEucJp ? LineEncoding::kEucJp : LineEncoding::kCp932;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = StepAt(bytes, at);
    if (step.Kind != Utf8Kind::kValid) return false;
    at += step.Length;
  }
  return true;
}

std::string LineDisplayText(std::string_view bytes, const SearchedForms& forms) {
  // Every encoding reads ASCII as it is, and most lines are.
  if (IsAscii(bytes)) return std::string(bytes);
  const LineEncoding encoding = LineEncodingOf(bytes, forms);
  if (encoding == LineEncoding::kCp932) return Cp932ToUtf8(bytes);
  if (encoding == LineEncoding::kEucJp) return LineDisplayAs(bytes, encoding).Text;
  std::string text;
  text.reserve(bytes.size() + kReplacement.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = StepAt(bytes, at);
    text.append(ShownUtf8(bytes, step, at));
    at += step.Length;
  }
  return text;
}

DisplayLine LineDisplay(std::string_view bytes, const SearchedForms& forms) {
  return LineDisplayAs(bytes, LineEncodingOf(bytes, forms));
}

DisplayLine LineDisplayAs(std::string_view bytes, LineEncoding encoding) {
  DisplayLine line;
  line.Encoding = encoding;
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
    const std::size_t length = line.Encoding == LineEncoding::kEucJp
                                   ? EucJpCharAt(bytes, at, shown)
                                   : Cp932CharAt(bytes, at, shown);
    line.Text.append(shown);
    line.Chars.push_back({static_cast<std::uint8_t>(length), Utf16Units(shown)});
    at += length;
  }
  return line;
}

namespace {

// True when valid EUC-JP `piece` holds a hiragana or katakana (rows 4
// and 5 of JIS X 0208).
bool HoldsEucJpKana(std::string_view piece) {
  for (std::size_t at = 0; at < piece.size();) {
    const auto lead = static_cast<unsigned char>(piece[at]);
    if (lead == 0xA4 || lead == 0xA5) return true;
    at += std::max<std::size_t>(1, EucJpCharLength(lead));
  }
  return false;
}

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
    const bool cp932 = decoded.find(kReplacement) == std::string::npos;
    const bool eucJp = IsValidEucJp(piece);
    if (eucJp && (!cp932 || HoldsEucJpKana(piece))) {
      text += EucJpToUtf8(piece);
      return;
    }
    if (cp932) {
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

std::string EntryDisplayText(std::string_view entry, std::size_t pathEnd,
                             const SearchedForms& forms) {
  pathEnd = std::min(pathEnd, entry.size());
  const std::string shown =
      FileNameDisplayText(entry.substr(0, pathEnd)) + LineDisplayText(entry.substr(pathEnd), forms);
  std::string text;
  text.reserve(shown.size());
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      AppendControlPicture(b, text);
    } else {
      text += c;
    }
  }
  return text;
}

namespace {

enum class TabShown { kPicture, kTab, kToTabStop };

constexpr std::size_t kTabStop = 8;

// Appends shown text (UTF-8) as one line: control characters as their
// pictures, U+2028 and U+2029 as U+2424, TAB as `tab` says (for kToTabStop
// the caller has taken the TABs out).
void AppendOneLine(std::string_view shown, TabShown tab, std::string& text) {
  for (std::size_t at = 0; at < shown.size();) {
    const auto b = static_cast<unsigned char>(shown[at]);
    const std::string_view three = shown.substr(at, 3);
    if (b == '\t' && tab == TabShown::kTab) {
      text += '\t';
    } else if (b < 0x20 || b == 0x7F) {
      AppendControlPicture(b, text);
    } else if (three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9") {
      text += kNewlineSymbol;
      at += 3;
      continue;
    } else {
      text += shown[at];
    }
    ++at;
  }
}

// Columns a UTF-8 character takes where tab stops are counted: two for the
// wide characters of East Asian text, as a terminal or an editor gives them.
std::size_t Utf8Columns(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character.front());
  if (lead < 0x80) return 1;
  char32_t c = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
  for (const char next : character.substr(1))
    c = (c << 6) | (static_cast<unsigned char>(next) & 0x3F);
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
  };
  for (const auto& [first, last] : kWide)
    if (c >= first && c <= last) return 2;
  return 1;
}

// Appends a line of a file with its TABs as the spaces up to the next tab
// stop. A code page 932 character takes as many columns as it has bytes, as
// the editors that wrote such files count them; half-width katakana one. An
// EUC-JP character takes the columns of the character it shows: its bytes
// are not its width (half-width katakana has two, JIS X 0212 three).
void AppendLineToTabStops(std::string_view bytes, const SearchedForms& forms, std::string& text) {
  if (IsAscii(bytes)) {
    std::size_t column = 0;
    for (const char c : bytes) {
      if (c == '\t') {
        const std::size_t spaces = kTabStop - column % kTabStop;
        text.append(spaces, ' ');
        column += spaces;
      } else {
        AppendOneLine(std::string_view(&c, 1), TabShown::kPicture, text);
        ++column;
      }
    }
    return;
  }
  const DisplayLine line = LineDisplay(bytes, forms);
  const std::string_view shownText = line.Text;
  std::size_t column = 0;
  std::size_t at = 0;
  for (const DisplayChar& c : line.Chars) {
    const std::size_t length = StepAt(shownText, at).Length;
    const std::string_view shown = shownText.substr(at, length);
    at += length;
    if (shown == "\t") {
      const std::size_t spaces = kTabStop - column % kTabStop;
      text.append(spaces, ' ');
      column += spaces;
      continue;
    }
    AppendOneLine(shown, TabShown::kPicture, text);
    column += line.Encoding == LineEncoding::kCp932 ? c.Bytes : Utf8Columns(shown);
  }
}

// Where the line's own text begins in an entry: past the ": Line", its
// number and ": " after the path.
std::size_t LineStartOf(std::string_view entry, std::size_t pathEnd) {
  constexpr std::string_view kLabel = ": Line";
  if (entry.substr(pathEnd, kLabel.size()) != kLabel) return pathEnd;
  std::size_t at = pathEnd + kLabel.size();
  while (at < entry.size() && entry[at] >= '0' && entry[at] <= '9') ++at;
  if (entry.substr(at, 2) == ": ") at += 2;
  return at;
}

std::string EntryText(std::string_view entry, std::size_t pathEnd, const SearchedForms& forms,
                      TabShown lineTab) {
  pathEnd = std::min(pathEnd, entry.size());
  const std::size_t lineStart = LineStartOf(entry, pathEnd);
  const std::string_view line = entry.substr(lineStart);
  std::string text;
  text.reserve(entry.size() + entry.size() / 2);
  AppendOneLine(FileNameDisplayText(entry.substr(0, pathEnd)),
                lineTab == TabShown::kTab ? TabShown::kTab : TabShown::kPicture, text);
  AppendOneLine(entry.substr(pathEnd, lineStart - pathEnd), TabShown::kPicture, text);
  // Most lines hold no TAB: no columns to count.
  if (lineTab == TabShown::kToTabStop && line.find('\t') != std::string_view::npos)
    AppendLineToTabStops(line, forms, text);
  else
    AppendOneLine(LineDisplayText(line, forms), lineTab, text);
  return text;
}

}  // namespace

std::string EntryRowText(std::string_view entry, std::size_t pathEnd, const SearchedForms& forms) {
  return EntryText(entry, pathEnd, forms, TabShown::kToTabStop);
}

std::string EntryCopyText(std::string_view entry, std::size_t pathEnd, const SearchedForms& forms) {
  return EntryText(entry, pathEnd, forms, TabShown::kTab);
}

std::string CaptionText(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  AppendOneLine(utf8, TabShown::kPicture, text);
  return text;
}

}  // namespace mizutori
