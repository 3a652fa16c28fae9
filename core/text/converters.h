#pragma once
// The C library's converters between UTF-8 and the legacy encodings files
// hold (code page 932, EUC-JP): one pool of descriptors per direction and
// encoding, shared by every thread.

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace mizutori::text {

// The conversion descriptors of one direction, shared by every thread: a
// few kept open in a small pool, each lent to one caller at a time. A pool
// is set up at compile time and has no destructor, so taking a converter
// never registers anything with the C library (a per-thread object would,
// and that registration can fail and abort under memory pressure); the
// descriptors still kept at exit go with the process. The C library may have
// no converter for the encoding (a static build, a system without its
// converter modules); then a lent converter is not Opened().
class ConverterPool {
 public:
  constexpr ConverterPool(const char* to, const char* from) : to_(to), from_(from) {}

  iconv_t Take();
  void Give(iconv_t cd);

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

// One descriptor lent from a pool for the length of one conversion.
class Converter {
 public:
  explicit Converter(ConverterPool& pool) : pool_(pool), cd_(pool.Take()) {}
  ~Converter() { pool_.Give(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Opened() const;

  // Converts as much as it can; on return `in` points at the first byte that
  // did not convert (or at the end). Returns the errno that stopped it, 0
  // when everything converted: EILSEQ for bytes that do not convert, EINVAL
  // for a sequence cut short by the end of `in`.
  int Convert(std::string_view& in, std::string& out);

 private:
  ConverterPool& pool_;
  iconv_t cd_;
};

// Whether both directions of an encoding can be had: each tried twice, as
// memory short for a moment may be there the next. The library loads a
// converter's module, a file it opens and maps, and says only that it has
// no converter when it cannot (nor does it try again in this process):
// `shortOfRoom` (when given) says whether that was for want of
// descriptors or memory, when neither a descriptor nor a few megabytes can
// be had now.
bool PairAvailable(ConverterPool& to, ConverterPool& from, bool* shortOfRoom);

// UTF-8 text to bytes of the pool's encoding; nullopt when the text holds a
// character the encoding cannot hold, or is not valid UTF-8. Without the
// converter only ASCII converts, as itself.
std::optional<std::string> EncodeWith(ConverterPool& toEncoding, std::string_view utf8);

// Bytes of the pool's encoding to UTF-8. Bytes that do not decode (a lone
// lead byte, an undefined code) each become U+FFFD; this never fails.
// Without the converter every byte from 0x80 up becomes U+FFFD.
std::string DecodeWith(ConverterPool& fromEncoding, std::string_view bytes);

}  // namespace mizutori::text
