#pragma once

#include <string>
#include <string_view>

// Text for the terminal with the control characters a user's data may carry (escape sequences in
// a group or file name) written out as \xHH or \uHHHH, so that they cannot move the cursor, set
// the window's title or change colours. Line breaks and tabs stay.
std::string TerminalText(std::string_view text);
