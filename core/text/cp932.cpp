#include "core/text/cp932.h"

#include <iconv.h>

#include <cerrno>

namespace mizutori {
namespace {

// iconv_open's failure value.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

// One conversion descriptor per direction and thread, opened on first use.
// The C library may have no converter for code page 932 (a static build, a
// system without its converter modules); then Opened() is false.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Opened()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Opened() const { return cd_ != kNoConverter; }

  // Converts as much as it can; on return `in` points at the first byte that
  // did not convert (or at the end). Returns the errno that stopped it, 0
  // when everything converted.
  int Convert(std::string_view& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    int error = 0;
    while (srcLeft > 0) {
      char buffer[1024];
      char* dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
        error = errno;
        break;
      }
    }
    in = std::string_view(src, srcLeft);
    return error;
  }

 private:
  iconv_t cd_;
};

Converter& ToCp932() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& FromCp932() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool Cp932Available() { return ToCp932().Opened() && FromCp932().Opened(); }

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  // ASCII is the same in both; anything else needs the converter.
  if (!ToCp932().Opened()) return IsAscii(utf8) ? std::optional<std::string>(utf8) : std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  if (ToCp932().Convert(utf8, out) != 0) return std::nullopt;
  return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(cp932.size() + cp932.size() / 2);
  if (!FromCp932().Opened()) {
    // ASCII as it is, every other byte one replacement mark: one character
    // a byte, as the browse window's offsets then count them.
    for (const char c : cp932) {
      if (static_cast<unsigned char>(c) < 0x80)
        out.push_back(c);
      else
        out.append(kReplacement);
    }
    return out;
  }
  while (!cp932.empty()) {
    if (FromCp932().Convert(cp932, out) == 0) break;
    // An undecodable or truncated sequence: mark one byte and go on after it.
    out.append(kReplacement);
    cp932.remove_prefix(1);
  }
  return out;
}

}  // namespace mizutori
