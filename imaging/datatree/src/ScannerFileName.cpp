/*
 * Makes a file name of a product name by putting underscores for separators, colons and paired
 * dots: "a/b..1" becomes "a_b__1".
 */
#include "imaging/ScannerFileName.h"

std::string ProductNameAsFileName(std::string_view productName)
{
    std::string name;
    for (const char c : productName) {
        const bool separator = c == '/' || c == '\\' || c == ':';
        if (c == '.' && !name.empty() && name.back() == '.') {
            name.back() = '_';
            name.push_back('_');
            continue;
        }
        name.push_back(separator ? '_' : c);
    }
    return name;
}
