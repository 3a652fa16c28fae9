#include "core/text/cp932.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "core/text/converters.h"

namespace mizutori {
namespace {

using text::Converter;
using text::ConverterPool;

constinit ConverterPool toCp932("CP932", "UTF-8");
constinit ConverterPool fromCp932("UTF-8", "CP932");

}  // namespace

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

namespace {

// The library loads the converter's module, a file it opens and maps, and
// says only that it has no converter when it cannot (nor does it try again
// in this process): where neither a descriptor nor a few megabytes can be
// had now, the converter is taken as there but out of reach.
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

bool Cp932Available(bool* shortOfRoom) {
  // Tried again once: memory short for a moment may be there the next.
  int error = 0;
  bool opened = false;
  for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
    const Converter to(toCp932);
    error = errno;
    if (!to.Opened()) continue;
    const Converter from(fromCp932);
    error = errno;
    opened = from.Opened();
  }
  if (shortOfRoom)
    *shortOfRoom =
        !opened && (error == ENOMEM || error == EMFILE || error == ENFILE || ShortOfRoomNow());
  return opened;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  return text::EncodeWith(toCp932, utf8);
}

std::string Cp932ToUtf8(std::string_view cp932) { return text::DecodeWith(fromCp932, cp932); }

}  // namespace mizutori
