// The file-name filter against its plain rule: a row passes when none of its
// texts is given, or when one given text equals, ignoring the case of a-z,
// as many bytes of the name's start (end) as it has.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run/session.h"
#include "core/scan/filefilter.h"

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool PlainRow(const std::string& name, const std::vector<std::string>& texts, bool leading) {
  bool given = false;
  for (const std::string& t : texts) {
    if (t.empty()) continue;
    given = true;
    if (t.size() > name.size()) continue;
    const std::string piece =
        leading ? name.substr(0, t.size()) : name.substr(name.size() - t.size());
    if (SameIgnoringCase(piece, t)) return true;
  }
  return !given;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string name = input.ConsumeRandomLengthString(64);
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) texts.push_back(input.ConsumeRandomLengthString(16));
  if (mizutori::LeadingFilterPasses(name, texts) != PlainRow(name, texts, true)) std::abort();
  if (mizutori::TrailingFilterPasses(name, texts) != PlainRow(name, texts, false)) std::abort();
  return 0;
}
