/*
 * Builds the count status text at once and passes it to Status; without texts the status becomes
 * empty.
 */
#include "execution/ABProgressSink.h"

void ABProgressSink::CountStatus(const ABStatusTexts& texts, std::string_view key,
                                 std::int64_t first, std::int64_t second) {
  Status(texts ? texts(key, {std::to_string(first), std::to_string(second)}) : std::string());
}
