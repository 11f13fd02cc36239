#include "execution/ABProgressSink.h"

#include "app/ABApp.h"

void ABProgressSink::CountStatus(std::string_view key, std::int64_t first, std::int64_t second) {
  Status(App().Language()->Text(key, {std::to_string(first), std::to_string(second)}));
}
