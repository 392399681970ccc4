#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twain_dsm {

// A product name that fits a TW_STR32 (33 characters), holds no path
// separator, drive colon, wildcard or "..", and differs from every name
// already taken ("<name> (2)", ...).
std::string MakeProductName(std::string_view wanted, const std::vector<std::string>& taken);

}
