#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

// One HTTP GET through libcurl with a time-out over the whole transfer. Run blocks, so callers
// with a user interface run it on a worker thread; Cancel from any other thread makes it return
// at once. Only http and https are fetched, also across redirects.
class ABHttpFetch final {
 public:
  // What came back.
  struct Reply {
    // The HTTP status of the last response; 0 when no response arrived.
    long Status = 0;
    std::string Body;
    // The transfer's error (a CURLcode); 0 when there was none.
    int Error = 0;
    std::string ErrorText;
    bool Canceled = false;

    // A complete response with a 2xx status.
    bool Succeeded() const { return Error == 0 && Status >= 200 && Status < 300; }
    // Some response arrived (of any status).
    bool Received() const { return Status != 0; }
  };

  // A larger body is refused: the files fetched are a few bytes.
  static constexpr std::size_t kMaximumBody = 64 * 1024;

  explicit ABHttpFetch(std::string address, std::chrono::milliseconds timeout,
                       std::string userAgent = {});
  ~ABHttpFetch();
  ABHttpFetch(const ABHttpFetch&) = delete;
  ABHttpFetch& operator=(const ABHttpFetch&) = delete;

  // Runs the request to its end, time-out or cancel; once.
  Reply Run();
  // Any thread, before or during Run: Run returns as soon as it can, with Canceled set.
  void Cancel();

 private:
  std::string mAddress;
  std::chrono::milliseconds mTimeout;
  std::string mUserAgent;
  void* mMulti = nullptr;
  std::atomic<bool> mCanceled{false};
};
