/*
 * Runs one blocking HTTP GET with a libcurl easy handle driven through a multi handle, so that
 * another thread can interrupt the wait. The constructor sets up libcurl once per process and
 * makes the multi handle. Run builds a fresh easy handle, collects the body through Collect into a
 * Transfer, polls until the transfer ends, and turns the outcome into a Reply. Cancel sets an
 * atomic flag that Run checks on each pass and wakes Run's poll.
 */
#include "app/ABHttpFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

namespace {

void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string body;
  bool tooLarge = false;
};

// libcurl's write callback, where a chunk is size times count bytes. With the limit of 65,536
// bytes, a body of 65,000 plus a chunk of 1,000 gives 66,000, so the chunk is refused and tooLarge
// is set. A body of exactly 65,536 is still accepted, since the test is greater-than.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer.body.size() + bytes > ABHttpFetch::kMaximumBody) {
    transfer.tooLarge = true;
    // Fewer bytes than given ends the transfer with CURLE_WRITE_ERROR.
    return 0;
  }
  transfer.body.append(data, bytes);
  return bytes;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

ABHttpFetch::ABHttpFetch(std::string address, std::chrono::milliseconds timeout,
                         std::string userAgent)
    : mAddress(std::move(address)), mTimeout(timeout), mUserAgent(std::move(userAgent)) {
  InitializeCurl();
  // Made here, so that Cancel can wake a Run that has only just begun.
  mMulti = curl_multi_init();
}

ABHttpFetch::~ABHttpFetch() {
  curl_multi_cleanup(static_cast<CURLM*>(mMulti));
}

// The release store pairs with Run's acquire load. The wakeup ends a curl_multi_poll already in
// progress, so the flag is read at once rather than after the one-second wait.
void ABHttpFetch::Cancel() {
  mCanceled.store(true, std::memory_order_release);
  if (mMulti) {
    curl_multi_wakeup(static_cast<CURLM*>(mMulti));
  }
}

ABHttpFetch::Reply ABHttpFetch::Run() {
  Reply reply;
  auto* multi = static_cast<CURLM*>(mMulti);
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!multi || !easy) {
    reply.Error = CURLE_FAILED_INIT;
    reply.ErrorText = curl_easy_strerror(CURLE_FAILED_INIT);
    return reply;
  }
  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, mAddress.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(mTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(mTimeout.count()));
  // Signals would reach the whole program; this runs on a worker thread.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
  if (!mUserAgent.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERAGENT, mUserAgent.c_str());
  }

  curl_multi_add_handle(multi, handle);
  CURLcode result = CURLE_OK;
  bool finished = false;
  while (!finished) {
    if (mCanceled.load(std::memory_order_acquire)) {
      reply.Canceled = true;
      break;
    }
    int running = 0;
    // A failing multi call has no CURLcode of its own, so it is reported as a receive error.
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
        result = message->data.result;
        finished = true;
      }
    }
    // When no transfer runs any more but no done message was read, result stays CURLE_OK.
    if (finished || running == 0) {
      finished = true;
      break;
    }
    // The transfer's own time-out ends it; the poll only waits for sockets or a Cancel.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.Status);
  // The easy handle leaves the multi handle here, before the unique_ptr cleans it up on return.
  curl_multi_remove_handle(multi, handle);

  if (reply.Canceled) {
    reply.Error = CURLE_ABORTED_BY_CALLBACK;
    reply.ErrorText = "cancelled";
  } else if (result != CURLE_OK) {
    reply.Error = result;
    // A refused body shows up in libcurl only as a write error, so tooLarge is checked first to
    // name the real cause.
    reply.ErrorText = transfer.tooLarge ? "the reply is too large"
                      : errorBuffer[0]  ? std::string(errorBuffer)
                                        : std::string(curl_easy_strerror(result));
  }
  reply.Body = std::move(transfer.body);
  return reply;
}
