#pragma once
// How the bytes of a file's line are shown. Most text on this system is
// UTF-8, older Japanese text is code page 932; a line is shown as UTF-8 when
// its bytes are valid UTF-8 and hold a non-ASCII byte (Shift-JIS Japanese is
// practically never valid UTF-8), and as code page 932 otherwise. Lines are
// cut after 255 bytes, often inside a character: a UTF-8 sequence cut short
// at the very end still counts as UTF-8 and is shown as one replacement mark.
// The line and paragraph separators U+2028 and U+2029 are shown as the
// symbol for newline U+2424, so that a line stays one line in every view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mizutori {

enum class LineEncoding { kCp932, kUtf8 };

// The encoding in which `bytes` are shown.
LineEncoding LineEncodingOf(std::string_view bytes);

// True when `bytes` are whole, valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view bytes);

// The text shown for `bytes`, as UTF-8. Never fails: bytes that do not decode
// become replacement marks.
std::string LineDisplayText(std::string_view bytes);

// One character of the shown text and what it stands for.
struct DisplayChar {
  std::uint8_t Bytes = 0;  // bytes of the line
  std::uint8_t Units = 0;  // UTF-16 code units of the shown text (1 or 2)
};

// The shown text with the characters it is made of, in order, so that byte
// offsets into the line can be turned into positions of a view that counts
// characters. Text is exactly LineDisplayText(bytes); the Bytes of Chars add
// up to bytes.size().
struct DisplayLine {
  std::string Text;
  LineEncoding Encoding = LineEncoding::kCp932;
  std::vector<DisplayChar> Chars;
};

DisplayLine LineDisplay(std::string_view bytes);

// The text shown for a file name or a path, as UTF-8. Each piece between
// slashes is shown as UTF-8 when it is valid UTF-8 (a piece cut short at the
// very end counts), else decoded from code page 932 when it decodes whole
// (names unpacked from archives made on Windows), else as UTF-8 with a
// replacement mark for every byte that does not decode. Only the text
// shown: the path that opens the file stays its bytes.
std::string FileNameDisplayText(std::string_view bytes);

// A results entry as the results window shows it, as UTF-8: its first
// `pathEnd` bytes (number and path) as a file name, the rest as a line, and
// the control characters as their pictures (U+2400 and on, U+2421 for DEL).
std::string EntryDisplayText(std::string_view entry, std::size_t pathEnd);

}  // namespace mizutori
