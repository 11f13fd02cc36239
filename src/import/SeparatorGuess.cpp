#include "import/SeparatorGuess.h"

std::optional<char> GuessSeparator(std::string_view) {
  return std::nullopt;
}
