#pragma once
// The worker's sink: what a scan on a worker reports, recorded for the run
// to replay, and handed over as the run waits for it, as it grows large and
// at the end.

#include <string>
#include <string_view>

#include "core/pool/scanjob.h"
#include "core/pool/scanpool.h"

namespace mizutori {

class ScanPool::Recorder : public ScanSink {
 public:
  Recorder(ScanPool& pool, ScanJob& job) : pool_(pool), job_(job) {}

  void Status(unsigned line) override {
    reports_.push_back({pool::ReportKind::kStatus, 0, 0, line});
  }
  bool EventPoint() override;
  bool CaseSensitive() override { return job_.caseSensitive_; }
  ScanResult Hit(unsigned line, std::string_view text) override;

  void Finish(ScanResult result) { Publish(true, result); }

 private:
  void Publish(bool finished, ScanResult result = srDone);

  ScanPool& pool_;
  ScanJob& job_;
  pool::ReportList reports_;
  std::string text_;
  int hits_ = 0;
  unsigned blocks_ = 0;
};

}  // namespace mizutori
