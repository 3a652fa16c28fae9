#pragma once
// A file scanned ahead: its record as the worker makes it and the run takes
// it. Shared by the workers' side and the run's side of the pool alone.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/pool/tuning.h"
#include "core/scan/scanresult.h"
#include "core/text/textfile.h"

namespace mizutori {
namespace pool {

// What a scan reported, in its order.
enum class ReportKind : std::uint8_t { kStatus, kEvent, kHit };

struct Report {
  ReportKind kind;
  std::uint16_t textLength;  // kHit: bytes of the line text
  std::uint32_t textAt;      // kHit: where the text starts in the job's text
  unsigned line;             // kStatus, kHit
};

// Reports in their order, the first few in place.
class ReportList {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Report& operator[](std::size_t i) const {
    return i < kInPlace ? inPlace_[i] : more_[i - kInPlace];
  }
  void push_back(const Report& report) {
    if (size_ < kInPlace)
      inPlace_[size_] = report;
    else
      more_.push_back(report);
    ++size_;
  }
  // Appends `other`, its hit texts now `textBase` bytes further on.
  void Append(const ReportList& other, std::uint32_t textBase) {
    for (std::size_t i = 0; i < other.size_; ++i) {
      Report report = other[i];
      report.textAt += textBase;
      push_back(report);
    }
  }
  void clear() {
    size_ = 0;
    more_.clear();
  }
  // Keeps the first `size` reports; takes no memory.
  void Truncate(std::size_t size) {
    if (size >= size_) return;
    if (size > kInPlace)
      more_.resize(size - kInPlace);
    else
      more_.clear();
    size_ = size;
  }
  // Empties the list and gives its memory back.
  void Release() {
    size_ = 0;
    more_ = {};
  }
  // Moves the reports to `into`, whose own (none, or those already acted
  // on) are dropped, the room of its list kept here; only the reports
  // there are copied.
  void MoveTo(ReportList& into) noexcept {
    const std::size_t inPlace = size_ < kInPlace ? size_ : kInPlace;
    for (std::size_t i = 0; i < inPlace; ++i) into.inPlace_[i] = inPlace_[i];
    into.size_ = size_;
    into.more_.swap(more_);
    more_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kInPlace = tuning::kReportsInPlace;
  std::size_t size_ = 0;
  std::vector<Report> more_;
  std::array<Report, kInPlace> inPlace_;
};

inline std::size_t BytesOf(std::size_t reports, std::size_t text) {
  return reports * sizeof(Report) + text;
}

}  // namespace pool

class ScanJob {
 public:
  ScanJob(std::shared_ptr<const OpenDir> dir, std::string name, bool caseSensitive)
      : dir_(std::move(dir)), name_(std::move(name)), caseSensitive_(caseSensitive) {}
  const std::string& Name() const { return name_; }

 private:
  friend class ScanPool;
  // The run's, as it handed the file over; the worker only reads them.
  const std::shared_ptr<const OpenDir> dir_;
  const std::string name_;
  const bool caseSensitive_;
  // The run's: it took the file before any worker began it, and reads it
  // itself when the file's turn comes.
  bool runReads_ = false;
  // The run's: its worker showed nothing of it for a while, nor waited for
  // the disk, and the run reads it itself.
  bool runTakesOver_ = false;

  // What the worker writes and the run then reads, close together: each
  // line of it is a miss for the run on every file.
  std::atomic<bool> dropped_{false};
  // Set by whichever begins the file first, a worker or the run; the other
  // leaves it alone.
  std::atomic<bool> claimed_{false};
  // Set when the record grew or is complete, cleared by the run as it takes
  // it: lets the run look without the lock.
  std::atomic<bool> ready_{false};
  // Set once the run takes the file next: its worker then hands over every
  // report as it makes it, and never waits for the budget. Kept with the
  // file, so that making a file the head writes nothing every worker reads.
  std::atomic<bool> head_{false};
  // The run's wait for the record: how many times it grew or completed,
  // and whether the run sleeps on that count. A word rather than a
  // condition: letting a condition go costs the run a locked write on a
  // line its worker last touched, for every file (busy, paired: /usr/share
  // x0.93, /usr/include x0.95).
  std::atomic<bool> runWaits_{false};
  std::atomic<std::uint32_t> grown_{0};
  // The file's size as its worker opened it; -1 until then. The run reads a
  // file again itself only where that costs little.
  std::atomic<long long> openedSize_{-1};

  std::mutex mutex_;  // what follows
  bool finished_ = false;
  bool lost_ = false;  // the worker could not finish its record
  // The worker could not open the file for want of descriptors: not a
  // result; the run opens it itself.
  bool givenBack_ = false;
  ScanResult outcome_ = srDone;
  // What reports_ and text_ hold; read unlocked by the worker's wait for
  // room.
  std::atomic<std::size_t> bytes_{0};
  std::size_t counted_ = 0;  // of bytes_, what the budget counts
  std::string text_;
  pool::ReportList reports_;  // recorded, not yet taken by the run
};

}  // namespace mizutori
