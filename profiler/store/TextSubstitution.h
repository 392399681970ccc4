#pragma once

#include <string>
#include <string_view>

// The profile builder's texts with "%1", "%2" and "%3" filled in; any other
// "%" stays as it is.
void SubstituteArgs1(std::string& result, std::string_view text, std::string_view arg1);
void SubstituteArgs2(std::string& result, std::string_view text, std::string_view arg1, std::string_view arg2);
void SubstituteArgs3(std::string& result, std::string_view text, std::string_view arg1, std::string_view arg2,
                     std::string_view arg3);
