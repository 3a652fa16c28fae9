#pragma once
// File contents are code page 932 (Shift-JIS) bytes. These two functions are
// the only place where they meet Unicode: typed search texts go in, lines
// shown in windows come out.

#include <optional>
#include <string>
#include <string_view>

namespace mizutori {

// True when every byte is below 0x80: ASCII, which code page 932, UTF-8
// and the file system's encoding all read alike.
bool IsAscii(std::string_view bytes);

// False when this system's C library cannot convert code page 932 (the
// conversions below then pass ASCII through and nothing else), or could
// not open its converter for want of descriptors or memory: `shortOfRoom`
// (when given) says which.
bool Cp932Available(bool* shortOfRoom = nullptr);

// UTF-8 text to code page 932 bytes; nullopt when the text holds a character
// that code page 932 cannot hold, or is not valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// Code page 932 bytes to UTF-8. Bytes that do not decode (a lone lead byte,
// an undefined code) each become U+FFFD; this never fails. Without the
// converter every byte from 0x80 up becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

}  // namespace mizutori
