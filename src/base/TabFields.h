#pragma once

#include <string>
#include <string_view>

// The fields of the tab-separated lines that journals and caches keep: a tab, a line break or a
// backslash inside a field is written as \t, \n, \r or \\ so that every line splits back.
namespace tabfields {

std::string Escaped(std::string_view text);
std::string Unescaped(std::string_view text);

}  // namespace tabfields
