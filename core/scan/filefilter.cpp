#include "core/scan/filefilter.h"

#include "core/text/casefold.h"

namespace mizutori {

// A row passes when none of its texts is given, or when one given text
// equals the piece of the name that `piece` takes for it. A text longer than
// the name gets the whole name, which differs in length and never matches.
namespace {

template <typename Piece>
bool RowPasses(const std::vector<std::string>& texts, Piece piece) {
  bool anyGiven = false;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    anyGiven = true;
    if (EqualsIgnoreCase(piece(text.size()), text)) return true;
  }
  return !anyGiven;
}

}  // namespace

bool LeadingFilterPasses(std::string_view name, const std::vector<std::string>& texts) {
  return RowPasses(texts, [name](std::size_t length) { return name.substr(0, length); });
}

bool TrailingFilterPasses(std::string_view name, const std::vector<std::string>& texts) {
  return RowPasses(texts, [name](std::size_t length) {
    return length >= name.size() ? name : name.substr(name.size() - length);
  });
}

}  // namespace mizutori
