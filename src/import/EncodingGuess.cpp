#include "import/EncodingGuess.h"

#include "base/Utf8.h"

TextEncoding GuessEncoding(std::string_view bytes) {
  return utf8::IsValid(bytes) ? TextEncoding::Utf8 : TextEncoding::WindowsLatin1;
}
