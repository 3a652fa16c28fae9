#pragma once
// The file-name filter: the leading and trailing characters a file's name
// must have to be scanned.

#include <string>
#include <string_view>
#include <vector>

namespace mizutori {

// True when a file named `name` may be scanned as far as its leading
// (trailing) characters are concerned: none of `texts` is given, or one
// given text equals that many leading (trailing) characters of the name,
// upper and lower case alike.
bool LeadingFilterPasses(std::string_view name, const std::vector<std::string>& texts);
bool TrailingFilterPasses(std::string_view name, const std::vector<std::string>& texts);

}  // namespace mizutori
