#pragma once

#include <string_view>

#include "import/TextEncoding.h"

// The encoding in which bytes read cleanly: Utf16 when their zero bytes show UTF-16 without a
// byte-order mark (TextDecoder::LooksLikeUtf16); Utf8 when they are valid UTF-8 (plain ASCII
// included), or UTF-8 with a few damaged sequences among many sound ones; else the one of Windows
// Latin 1, Mac OS Roman and ISO Latin 1 whose characters make the most plausible words. ISO Latin 1
// only when no byte lies in 0x80-0x9F, where it has control characters only.
TextEncoding GuessEncoding(std::string_view bytes);
