#pragma once
// How the bytes of a file's line are shown. Most text on this system is
// UTF-8, older Japanese text is code page 932 or EUC-JP. A line is shown as
// UTF-8 when its bytes are valid UTF-8 and hold a non-ASCII byte (Shift-JIS
// and EUC-JP Japanese are practically never valid UTF-8); otherwise as
// EUC-JP when it holds the search text's EUC-JP form and not its code page
// 932 form and is valid EUC-JP (the bytes alone cannot tell the two apart:
// most EUC-JP pairs are code page 932 text too); otherwise as code page 932.
// Lines are cut after 255 bytes, often inside a character: a UTF-8 or
// EUC-JP sequence cut short at the very end still counts and is shown as
// one replacement mark.
// The line and paragraph separators U+2028 and U+2029 are shown as the
// symbol for newline U+2424, so that a line stays one line in every view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mizutori {

enum class LineEncoding { kCp932, kUtf8, kEucJp };

// What the encoding of a line depends on beside its bytes: the search
// text's code page 932 and EUC-JP forms, found as the line test finds them.
// Without an EUC-JP form no line is shown as EUC-JP.
struct SearchedForms {
  std::string Cp932;
  std::string EucJp;
  bool CaseSensitive = false;
};

// The encoding in which `bytes` are shown.
LineEncoding LineEncodingOf(std::string_view bytes, const SearchedForms& forms = {});

// The encoding in which a browse window shows a line around a hit line shown
// in `hitLine`: as UTF-8 when it is non-ASCII valid UTF-8, else as the hit
// line when that is EUC-JP (the lines of an EUC-JP file seldom hold the
// search text), else as code page 932. For a hit line of code page 932 or
// UTF-8 this is the rule of LineEncodingOf without forms.
LineEncoding ExcerptLineEncoding(std::string_view bytes, LineEncoding hitLine);

// True when `bytes` are whole, valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view bytes);

// The text shown for `bytes`, as UTF-8. Never fails: bytes that do not decode
// become replacement marks.
std::string LineDisplayText(std::string_view bytes, const SearchedForms& forms = {});

// One character of the shown text and what it stands for.
struct DisplayChar {
  std::uint8_t Bytes = 0;  // bytes of the line
  std::uint8_t Units = 0;  // UTF-16 code units of the shown text (1 or 2)
};

// The shown text with the characters it is made of, in order, so that byte
// offsets into the line can be turned into positions of a view that counts
// characters. Text is exactly LineDisplayText(bytes) for the line's
// encoding; the Bytes of Chars add up to bytes.size().
struct DisplayLine {
  std::string Text;
  LineEncoding Encoding = LineEncoding::kCp932;
  std::vector<DisplayChar> Chars;
};

DisplayLine LineDisplay(std::string_view bytes, const SearchedForms& forms = {});
// The same for `bytes` decoded as `encoding`, whatever they are.
DisplayLine LineDisplayAs(std::string_view bytes, LineEncoding encoding);

// The text shown for a file name or a path, as UTF-8. Each piece between
// slashes is shown as UTF-8 when it is valid UTF-8 (a piece cut short at the
// very end counts), else decoded from code page 932 when it decodes whole
// (names unpacked from archives made on Windows), else decoded from EUC-JP
// when it decodes whole (names made on Unix systems of old), else as UTF-8
// with a replacement mark for every byte that does not decode. A piece that
// decodes whole both ways is taken as EUC-JP when that reading holds a kana
// (its bytes A4 or A5 and one more), which as code page 932 reads as a
// half-width "､" or "･" before each kana, as no name written so holds; as
// code page 932 otherwise. Only the text shown: the path that opens the
// file stays its bytes.
std::string FileNameDisplayText(std::string_view bytes);

// A results entry on one line, as UTF-8: its first `pathEnd` bytes (number
// and path) as a file name, the rest as a line (its encoding by `forms`), and the control
// characters as their pictures (U+2400 and on, U+2421 for DEL), TAB included.
std::string EntryDisplayText(std::string_view entry, std::size_t pathEnd,
                             const SearchedForms& forms = {});

// A results entry as a row of the results list shows it: as
// EntryDisplayText, but a TAB of the line is the spaces up to the line's
// next tab stop, every 8 columns from the line's first character (after the
// "Line" number), a wide character taking two. A TAB of a file name stays
// its picture: a name has no tab stops, and a blank would read as a space of
// the name. The line separators U+2028 and U+2029 of a name are shown as
// U+2424, as they are in a line.
std::string EntryRowText(std::string_view entry, std::size_t pathEnd,
                         const SearchedForms& forms = {});

// A results entry as it is copied and saved: as EntryRowText, but every TAB
// is a TAB. The other control characters stay pictures: an ESC would act on
// the terminal it is pasted into, a NUL cuts the text short for many
// programs, and a line end in a file name would split one entry in two.
std::string EntryCopyText(std::string_view entry, std::size_t pathEnd,
                          const SearchedForms& forms = {});

// `utf8` for a window caption, which is one line: every control character
// as its picture, TAB included, and U+2028 and U+2029 as U+2424.
std::string CaptionText(std::string_view utf8);

}  // namespace mizutori
