#include "core/text/cp932.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <type_traits>

namespace mizutori {
namespace {

// iconv_open's failure value.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

// The conversion descriptors of one direction, shared by every thread: a
// few kept open in a small pool, each lent to one caller at a time. The pool
// is set up at compile time and has no destructor, so taking a converter
// never registers anything with the C library (a per-thread object would,
// and that registration can fail and abort under memory pressure); the
// descriptors still kept at exit go with the process. The C library may have
// no converter for code page 932 (a static build, a system without its
// converter modules); then a lent converter is not Opened().
class ConverterPool {
 public:
  constexpr ConverterPool(const char* to, const char* from) : to_(to), from_(from) {}

  iconv_t Take() {
    {
      std::lock_guard lock(mutex_);
      if (kept_ > 0) return free_[--kept_];
    }
    return iconv_open(to_, from_);
  }

  void Give(iconv_t cd) {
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

 private:
  // As many as threads convert at once in a search (its workers build the
  // entry texts of hits); one more caller than that opens its own.
  static constexpr std::size_t kKept = 16;

  const char* to_;
  const char* from_;
  std::mutex mutex_;
  iconv_t free_[kKept] = {};  // guarded by mutex_
  std::size_t kept_ = 0;      // guarded by mutex_
};

static_assert(std::is_trivially_destructible_v<ConverterPool>, "nothing to register at exit");

constinit ConverterPool toCp932("CP932", "UTF-8");
constinit ConverterPool fromCp932("UTF-8", "CP932");

// One descriptor lent from a pool for the length of one conversion.
class Converter {
 public:
  explicit Converter(ConverterPool& pool) : pool_(pool), cd_(pool.Take()) {}
  ~Converter() { pool_.Give(cd_); }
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
  ConverterPool& pool_;
  iconv_t cd_;
};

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
  // ASCII is the same in both; anything else needs the converter.
  Converter converter(toCp932);
  if (!converter.Opened()) return IsAscii(utf8) ? std::optional<std::string>(utf8) : std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  if (converter.Convert(utf8, out) != 0) return std::nullopt;
  return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(cp932.size() + cp932.size() / 2);
  Converter converter(fromCp932);
  if (!converter.Opened()) {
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
    if (converter.Convert(cp932, out) == 0) break;
    // An undecodable or truncated sequence: mark one byte and go on after it.
    out.append(kReplacement);
    cp932.remove_prefix(1);
  }
  return out;
}

}  // namespace mizutori
