/*
 * Converts text between UTF-8 and a legacy encoding through iconv descriptors that mutex-guarded
 * pools lend out. EncodeWith and DecodeWith each hold one Converter, which takes a descriptor when
 * built and gives it back when destroyed, and both run on Converter::Convert. They differ on bad
 * input: encoding gives up, decoding marks one byte and goes on.
 */
#include "core/text/converters.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace mizutori::text {
namespace {

// iconv_open's failure value.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAsciiText(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

iconv_t ConverterPool::Take() {
  {
    std::lock_guard lock(mutex_);
    // The last descriptor given back is lent first: with kept_ at 3 this lends free_[2], and slots
    // from kept_ up are stale.
    if (kept_ > 0) return free_[--kept_];
  }
  // Opened outside the lock, so a slow open holds up no other thread. A failure goes to the caller
  // as kNoConverter.
  return iconv_open(to_, from_);
}

void ConverterPool::Give(iconv_t cd) {
  // A failed open must not enter the pool, where a later Take would lend it out, nor reach
  // iconv_close.
  if (cd == kNoConverter) return;
  {
    std::lock_guard lock(mutex_);
    if (kept_ < kKept) {
      free_[kept_++] = cd;
      return;
    }
  }
  iconv_close(cd);
}

bool Converter::Opened() const { return cd_ != kNoConverter; }

int Converter::Convert(std::string_view& in, std::string& out) {
  // A pooled descriptor may carry conversion state from its last use; this call resets it.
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
    // E2BIG only means the buffer is full: src has moved on, so the loop continues with an empty
    // buffer. Output made before a real error is already in out.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      error = errno;
      break;
    }
  }
  in = std::string_view(src, srcLeft);
  return error;
}

std::optional<std::string> EncodeWith(ConverterPool& toEncoding, std::string_view utf8) {
  // ASCII is the same in every encoding here; anything else needs the
  // converter.
  Converter converter(toEncoding);
  if (!converter.Opened())
    return IsAsciiText(utf8) ? std::optional<std::string>(utf8) : std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  if (converter.Convert(utf8, out) != 0) return std::nullopt;
  return out;
}

std::string DecodeWith(ConverterPool& fromEncoding, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  Converter converter(fromEncoding);
  if (!converter.Opened()) {
    // ASCII as it is, every other byte one replacement mark: one character
    // a byte, as the browse window's offsets then count them.
    for (const char c : bytes) {
      if (static_cast<unsigned char>(c) < 0x80)
        out.push_back(c);
      else
        out.append(kReplacement);
    }
    return out;
  }
  while (!bytes.empty()) {
    // For code page 932 bytes 41 81, Convert appends "A" and stops at 81, which becomes one mark;
    // nothing is left and the loop ends.
    if (converter.Convert(bytes, out) == 0) break;
    // An undecodable or truncated sequence: mark one byte and go on after it.
    out.append(kReplacement);
    bytes.remove_prefix(1);
  }
  return out;
}

namespace {

bool ShortOfRoomNow() {
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EMFILE || errno == ENFILE || errno == ENOMEM;
  ::close(fd);
  constexpr std::size_t kModuleRoom = std::size_t{4} << 20;
  void* room = ::mmap(nullptr, kModuleRoom, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return true;
  ::munmap(room, kModuleRoom);
  return false;
}

}  // namespace

bool PairAvailable(ConverterPool& to, ConverterPool& from, bool* shortOfRoom) {
  int error = 0;
  bool opened = false;
  for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
    // Still held while the other direction opens, so success means both descriptors existed at
    // once.
    const Converter there(to);
    error = errno;
    if (!there.Opened()) continue;
    const Converter back(from);
    error = errno;
    opened = back.Opened();
  }
  if (shortOfRoom)
    *shortOfRoom =
        !opened && (error == ENOMEM || error == EMFILE || error == ENFILE || ShortOfRoomNow());
  return opened;
}

}  // namespace mizutori::text
