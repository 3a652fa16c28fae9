#pragma once
// File contents in EUC-JP, the encoding of Japanese text written on Unix
// systems. The variant is glibc's "EUC-JP-MS": JIS X 0208, JIS X 0212 (three
// bytes after 0x8F), half-width katakana (two bytes after 0x8E), and the NEC
// and IBM extensions that code page 932 holds (①, Ⅰ, ㈱, 髙), so that a text
// code page 932 can hold has an EUC-JP form too. Where Unicode has two
// characters for one of JIS X 0208 (～ U+FF5E and 〜 U+301C, － and −, ￢ and
// ¬) it takes both to the JIS X 0208 bytes that such files hold, where plain
// "EUC-JP" takes ～ to a JIS X 0212 code that practically no file holds and
// has no form at all for ① or ∑.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mizutori {

// UTF-8 text to EUC-JP bytes; nullopt when the text holds a character that
// EUC-JP cannot hold, or is not valid UTF-8. Without the C library's
// converter only ASCII converts.
std::optional<std::string> Utf8ToEucJp(std::string_view utf8);

// As Cp932Available, for EUC-JP.
bool EucJpAvailable(bool* shortOfRoom = nullptr);

// EUC-JP bytes to UTF-8. Bytes that do not decode each become U+FFFD; this
// never fails.
std::string EucJpToUtf8(std::string_view eucjp);

// Bytes of the EUC-JP character that starts with `lead`: three after 0x8F
// (JIS X 0212 and IBM's extensions), two after 0x8E (half-width katakana) or
// from 0xA1 up, one for ASCII; 0 for a byte no character starts with.
std::size_t EucJpCharLength(unsigned char lead);

// True when `bytes` decode whole as EUC-JP (ASCII included); with
// `cutShortCounts` a sequence that is right so far but cut short by the end
// of `bytes` counts, as in a line cut after its 255th byte.
bool IsValidEucJp(std::string_view bytes, bool cutShortCounts = false);

}  // namespace mizutori
