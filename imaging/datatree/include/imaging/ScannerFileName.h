#pragma once

#include <string>
#include <string_view>

// A TWAIN source's product name as the scanner file name the lists give it:
// no separators, colons or "..", one character for one, so the first 24
// characters of either name stand for the same characters of the other.
std::string ProductNameAsFileName(std::string_view productName);
