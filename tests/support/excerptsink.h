#pragma once
// An excerpt sink that keeps what the loader gives the browse window.

#include <string>
#include <string_view>
#include <vector>

#include "core/excerpt/excerpt.h"

namespace mizutori::test {

struct RecordingExcerptSink : ExcerptSink {
  std::vector<std::string> lines;
  std::vector<std::string> messages;
  bool AppendLine(std::string_view line) override {
    lines.emplace_back(line);
    return true;
  }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

}  // namespace mizutori::test
