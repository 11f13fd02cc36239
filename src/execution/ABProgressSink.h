#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "execution/ABStatusTexts.h"

// What a long operation shows while it runs: the progress sheet's message, status line, bar and
// its Cancel button. The worker thread calls Maximum, Progress, Status and Canceled; the window
// that starts the work sets the Message and the first Status before the worker starts. Every
// implementation must accept these calls from any thread and must never make the caller wait for
// the user interface.
class ABProgressSink {
 public:
  virtual ~ABProgressSink() = default;

  // The text naming what is being done ("Loading "x.csv"...").
  virtual void Message(const std::string& text) = 0;
  // The status line ("Loaded 3 of 10 records").
  virtual void Status(const std::string& text) = 0;
  // The status line as the text of `key` in the worker's `texts` with the two numbers as
  // placeholders 1 and 2. Workers report every step this way, so a sink that shows the status only
  // at display rate can keep the numbers and build the text when it looks. `key` must be a string
  // literal. By default the text is built at once.
  virtual void CountStatus(const ABStatusTexts& texts, std::string_view key, std::int64_t first,
                           std::int64_t second);
  // The bar's value, from 0 to the maximum.
  virtual void Progress(std::int64_t value) = 0;
  // The bar's maximum; 0 makes the bar show activity without a measure.
  virtual void Maximum(std::int64_t value) = 0;
  // Whether the user pressed Cancel; once true it stays true.
  virtual bool Canceled() const = 0;
};
