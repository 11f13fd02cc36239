/*
 * A WebDAV client over libcurl's multi interface that finds a CardDAV address book and uploads,
 * lists, reads and deletes its cards. Open walks discovery by PROPFIND through the well-known
 * address, the principal and the home set, and ends by choosing or creating an address book.
 * Requests run in a fixed pool of slots with one easy handle each. Perform waits for a single
 * reply, while Put and the DELETEs of Delete only start their transfers, and Pump drives the multi
 * handle until a condition holds, sending each finished transfer to Complete. Finished PUTs feed
 * mCreated and undeleted cards feed mKept, which Rollback and Delete use. Errors become KeyedText
 * in mLastError, and a cancel flag set from any thread stops pumping except while rolling back.
 */
#include "addressbook/store/ABCardDavClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

namespace {

constexpr const char* kDav = "DAV:";
constexpr const char* kCardDav = "urn:ietf:params:xml:ns:carddav";
constexpr int kMaximumRedirects = 5;
// The server's own words in a message are cut here: some servers answer with a whole page.
constexpr std::size_t kServerTextLimit = 300;

// curl_global_init must run only once per process, and before any other libcurl call.
void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drops the prefix: "d:href" gives "href".
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI of an element, from the xmlns declarations of it and its ancestors.
std::string_view NamespaceOf(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node at = node; at; at = at.parent()) {
    if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
      return declared.value();
    }
  }
  return {};
}

// Elements are matched by namespace URI and local name, since servers choose their own prefixes.
bool Is(const pugi::xml_node& node, std::string_view space, std::string_view local) {
  return node.type() == pugi::node_element && LocalName(node) == local &&
         NamespaceOf(node) == space;
}

// Only direct children are searched, and the first match wins.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view space, std::string_view local) {
  for (pugi::xml_node child : node.children()) {
    if (Is(child, space, local)) {
      return child;
    }
  }
  return {};
}

std::string Trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// One resource of a multistatus reply with the properties the server found for it.
struct DavResource {
  std::string Href;
  std::vector<pugi::xml_node> Props;

  // Each successful prop block is searched in turn; the first block holding the property wins.
  pugi::xml_node Property(std::string_view space, std::string_view local) const {
    for (const pugi::xml_node& prop : Props) {
      if (pugi::xml_node found = Child(prop, space, local)) {
        return found;
      }
    }
    return {};
  }
  bool HasType(std::string_view space, std::string_view local) const {
    // A resource without resourcetype has no type, so the check fails.
    return Child(Property(kDav, "resourcetype"), space, local);
  }
  // The first href inside a property such as current-user-principal.
  std::string HrefOf(std::string_view space, std::string_view local) const {
    return Trimmed(Child(Property(space, local), kDav, "href").text().get());
  }
};

// The resources of a 207 reply; none when it is not a multistatus document.
std::optional<std::vector<DavResource>> ParseMultistatus(pugi::xml_document& document,
                                                         const std::string& body) {
  if (!document.load_buffer(body.data(), body.size())) {
    return std::nullopt;
  }
  const pugi::xml_node root = document.document_element();
  if (!Is(root, kDav, "multistatus")) {
    return std::nullopt;
  }
  std::vector<DavResource> resources;
  for (pugi::xml_node response : root.children()) {
    if (!Is(response, kDav, "response")) {
      continue;
    }
    DavResource resource;
    resource.Href = Trimmed(Child(response, kDav, "href").text().get());
    for (pugi::xml_node propstat : response.children()) {
      if (!Is(propstat, kDav, "propstat")) {
        continue;
      }
      const std::string status = Child(propstat, kDav, "status").text().get();
      if (status.find(" 200") != std::string::npos) {
        resource.Props.push_back(Child(propstat, kDav, "prop"));
      }
    }
    resources.push_back(std::move(resource));
  }
  return resources;
}

// The readable text of a server's error reply: the text of its XML or HTML without the tags.
std::string ServerText(const std::string& body) {
  std::string text;
  bool inTag = false;
  for (char c : body) {
    if (c == '<') {
      inTag = true;
      text += ' ';
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      text += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
  }
  std::string collapsed;
  for (char c : text) {
    if (c != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) {
      collapsed += c;
    }
  }
  collapsed = Trimmed(collapsed);
  if (collapsed.size() > kServerTextLimit) {
    collapsed.resize(kServerTextLimit);
    collapsed += "…";
  }
  return collapsed;
}

// The libcurl-allocated string is copied and freed; a part that is absent or fails gives an empty
// string.
std::string Part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
    return {};
  }
  std::string result = value;
  curl_free(value);
  return result;
}

// "http://host:port" of an address, the part a redirect must keep.
std::string Origin(const std::string& address) {
  CURLU* url = curl_url();
  std::string origin;
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
    origin = Part(url, CURLUPART_SCHEME) + "://" + Part(url, CURLUPART_HOST);
    char* port = nullptr;
    if (curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
      origin += ":" + std::string(port);
      curl_free(port);
    }
  }
  curl_url_cleanup(url);
  return origin;
}

std::string PathOf(const std::string& address) {
  CURLU* url = curl_url();
  std::string path;
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
    path = Part(url, CURLUPART_PATH);
  }
  curl_url_cleanup(url);
  return path;
}

// Collection addresses get a trailing '/', so card names can be appended directly; an empty
// address becomes "/".
std::string WithSlash(std::string address) {
  if (address.empty() || address.back() != '/') {
    address += '/';
  }
  return address;
}

// The last segment of a collection's path, unescaped: "contacts" of "/user/contacts/".
std::string LastSegment(const std::string& href) {
  std::string path = href;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  path = path.substr(path.rfind('/') + 1);
  int length = 0;
  char* plain = curl_easy_unescape(nullptr, path.c_str(), static_cast<int>(path.size()), &length);
  if (plain != nullptr) {
    path.assign(plain, static_cast<std::size_t>(length));
    curl_free(plain);
  }
  return path;
}

// A case-insensitive comparison of ASCII letters only; strings of different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Asks for the four properties that Discover and ChooseBook read, in one request per step.
const char* const kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>"
    "</d:prop></d:propfind>\n";

}  // namespace

// Renamed allows only one renamed retry per card, so a second 412 ends the upload.
struct ABCardDavClient::Request {
  std::string Method;
  std::string Url;
  std::string Body;
  std::vector<std::string> Headers;
  // A PUT: the record it holds, the card's name and its renamer.
  std::string Label;
  std::string Name;
  Renamer Rename;
  bool Renamed = false;
  // A DELETE of Rollback or Delete: the card it removes.
  std::optional<Created> Card;
};

// Status stays 0 when no HTTP reply arrived; Error holds the libcurl code.
struct ABCardDavClient::Response {
  long Status = 0;
  std::string Body;
  std::string ETag;
  std::string Location;
  int Error = 0;
  std::string ErrorText;
  unsigned long AuthAvailable = 0;
};

// Waited separates a request whose reply Perform collects from uploads and deletes whose results
// Complete records itself.
struct ABCardDavClient::Slot {
  CURL* Easy = nullptr;
  curl_slist* Headers = nullptr;
  Request Current;
  Response Reply;
  bool Busy = false;
  // Its reply is taken by Perform, not handled on completion.
  bool Waited = false;
  // Where the header callback puts the ETag and Location of the reply.
  std::pair<std::string*, std::string*> HeaderTargets;
  // libcurl writes its detailed message here; the buffer must be CURL_ERROR_SIZE bytes.
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// Returning the full size lets the transfer continue; any other value would make libcurl abort it.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Header names are compared ignoring case. "ETag: \"abc\"\r\n" gives "\"abc\"", with the quotes
// kept so the value can be sent back verbatim in If-Match.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto& headers = *static_cast<std::pair<std::string*, std::string*>*>(user);
  std::string_view line(data, size * count);
  const auto value = [&line](std::string_view name) -> std::optional<std::string> {
    if (line.size() > name.size() && SameName(line.substr(0, name.size()), name)) {
      return Trimmed(line.substr(name.size()));
    }
    return std::nullopt;
  };
  if (line.starts_with("HTTP/")) {
    // A new response (after a 401 or a redirect): only its own headers count.
    headers.first->clear();
    headers.second->clear();
  } else if (auto etag = value("etag:")) {
    *headers.first = *etag;
  } else if (auto location = value("location:")) {
    *headers.second = *location;
  }
  return size * count;
}

}  // namespace

// At least one slot exists even if InFlight was 0. Allowing HTTP/2 multiplexing and up to InFlight
// connections per host lets the slots' uploads share a connection.
ABCardDavClient::ABCardDavClient(Options options) : mOptions(std::move(options)) {
  InitializeCurl();
  mOptions.InFlight = std::max<std::size_t>(mOptions.InFlight, 1);
  auto* multi = curl_multi_init();
  mMulti = multi;
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(mOptions.InFlight));
  for (std::size_t i = 0; i < mOptions.InFlight; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->Easy = curl_easy_init();
    mSlots.push_back(std::move(slot));
  }
}

// A handle still attached to the multi handle must be removed before it is cleaned up.
ABCardDavClient::~ABCardDavClient() {
  auto* multi = static_cast<CURLM*>(mMulti);
  for (auto& slot : mSlots) {
    if (slot->Busy) {
      curl_multi_remove_handle(multi, slot->Easy);
    }
    curl_easy_cleanup(slot->Easy);
    curl_slist_free_all(slot->Headers);
  }
  curl_multi_cleanup(multi);
}

// The atomic flag is read by Pump, and the wakeup ends a curl_multi_poll wait at once instead of
// after its timeout.
void ABCardDavClient::Cancel() {
  mCanceled.store(true, std::memory_order_release);
  curl_multi_wakeup(static_cast<CURLM*>(mMulti));
}

std::string ABCardDavClient::Resolve(const std::string& base, const std::string& href) const {
  CURLU* url = curl_url();
  std::string resolved = href;
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, href.c_str(), 0) == CURLUE_OK) {
    resolved = Part(url, CURLUPART_URL);
  }
  curl_url_cleanup(url);
  return resolved;
}

// The first idle slot wins, or null when all are busy, which Pump conditions wait on.
ABCardDavClient::Slot* ABCardDavClient::FreeSlot() {
  for (auto& slot : mSlots) {
    if (!slot->Busy) {
      return slot.get();
    }
  }
  return nullptr;
}

bool ABCardDavClient::Start(Slot& slot, Request request) {
  CURL* easy = slot.Easy;
  // Reset keeps the connection cache and the Digest state of the handle.
  curl_easy_reset(easy);
  curl_slist_free_all(slot.Headers);
  slot.Headers = nullptr;
  // The request is moved into the slot first, so the URL, body and header strings given to libcurl
  // below stay alive as long as the slot holds that request.
  slot.Current = std::move(request);
  slot.Reply = Response{};
  slot.ErrorBuffer[0] = '\0';
  const Request& current = slot.Current;
  for (const std::string& header : current.Headers) {
    slot.Headers = curl_slist_append(slot.Headers, header.c_str());
  }
  // Radicale waits a second on every "Expect: 100-continue".
  slot.Headers = curl_slist_append(slot.Headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_URL, current.Url.c_str());
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, current.Method.c_str());
  // The method is a custom request; DELETE sets no body.
  if (current.Method == "DELETE") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  } else if (!current.Body.empty() || current.Method != "GET") {
    // POSTFIELDS keeps a pointer rather than a copy, which is safe here only because the body
    // stays in slot.Current until the slot's next Start. Every method except GET gets a body, even
    // an empty one, so PROPFIND, PUT and MKCOL always send one.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, current.Body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(current.Body.size()));
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, slot.Headers);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // HTTP/2 is used over TLS where the server offers it, and HTTP/1.1 otherwise.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // PIPEWAIT lets a new transfer wait to share an existing connection rather than open another.
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(mOptions.Timeout.count()));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(mOptions.Timeout.count()));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quillbrook");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, slot.ErrorBuffer);
  if (!mOptions.CaFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, mOptions.CaFile.c_str());
  }
  if (!mOptions.User.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, mOptions.User.c_str());
  }
  // Once Authenticate has obtained a password it is used; until then, a .netrc entry may supply
  // one.
  if (mPassword) {
    curl_easy_setopt(easy, CURLOPT_PASSWORD, mPassword->c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
  }
  // Before any PROPFIND has learned the scheme, Basic or Digest is allowed and libcurl picks after
  // a 401; afterwards, only the learned scheme is sent.
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH,
                   mAuthScheme != 0 ? mAuthScheme : (CURLAUTH_BASIC | CURLAUTH_DIGEST));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &slot.Reply.Body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, CollectHeader);
  slot.HeaderTargets = {&slot.Reply.ETag, &slot.Reply.Location};
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &slot.HeaderTargets);
  slot.Busy = true;
  // If the handle cannot be added, the slot is freed again and the caller sees false.
  if (curl_multi_add_handle(static_cast<CURLM*>(mMulti), easy) != CURLM_OK) {
    slot.Busy = false;
    return false;
  }
  return true;
}

void ABCardDavClient::Complete(Slot& slot, int result) {
  CURL* easy = slot.Easy;
  curl_multi_remove_handle(static_cast<CURLM*>(mMulti), easy);
  Response& reply = slot.Reply;
  reply.Error = result;
  if (result != CURLE_OK) {
    // libcurl's detailed message is preferred to the generic text for the code.
    reply.ErrorText = slot.ErrorBuffer[0] != '\0'
                          ? slot.ErrorBuffer
                          : curl_easy_strerror(static_cast<CURLcode>(result));
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.Status);
  long available = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTPAUTH_AVAIL, &available);
  reply.AuthAvailable = static_cast<unsigned long>(available);
  // Busy is cleared before the result is dispatched, so PutDone can restart the same slot for a
  // renamed retry.
  slot.Busy = false;
  if (!slot.Waited) {
    if (slot.Current.Method == "PUT") {
      PutDone(slot, reply);
    } else if (slot.Current.Card) {
      // A DELETE counts as done on any 2xx, or on 404 because the card is already gone; anything
      // else, including a transfer error, keeps the card.
      const bool gone = reply.Error == CURLE_OK &&
                        ((reply.Status >= 200 && reply.Status < 300) || reply.Status == 404);
      if (!gone) {
        mKept.push_back(*slot.Current.Card);
      }
    }
  }
}

// Each round runs the transfers, dispatches finished ones, and then tests done. Cancellation ends
// the pump with false except during a rollback, so deletions still run after a cancel.
bool ABCardDavClient::Pump(const std::function<bool()>& done) {
  auto* multi = static_cast<CURLM*>(mMulti);
  while (true) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    // Several transfers can finish in one round; all are handled before done is tested.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) {
        continue;
      }
      for (auto& slot : mSlots) {
        if (slot->Easy == message->easy_handle && slot->Busy) {
          Complete(*slot, message->data.result);
          break;
        }
      }
    }
    if (done()) {
      return true;
    }
    if (mCancelCheck && !Canceled() && mCancelCheck()) {
      mCanceled.store(true, std::memory_order_release);
    }
    if (Canceled() && !mRollingBack) {
      return false;
    }
    // Short, so that a cancel check is asked often enough.
    curl_multi_poll(multi, nullptr, 0, mCancelCheck ? 100 : 1000, nullptr);
  }
}

// Waits for a free slot, runs one request, and takes its reply. A cancel returns
// CURLE_ABORTED_BY_CALLBACK, and a request that cannot start returns CURLE_FAILED_INIT.
ABCardDavClient::Response ABCardDavClient::Perform(Request request) {
  Slot* slot = nullptr;
  Response cancelled;
  cancelled.Error = CURLE_ABORTED_BY_CALLBACK;
  if (!Pump([&] { return (slot = FreeSlot()) != nullptr; })) {
    return cancelled;
  }
  // Waited keeps Complete from treating this reply as an upload or delete result.
  slot->Waited = true;
  if (!Start(*slot, std::move(request))) {
    slot->Waited = false;
    cancelled.Error = CURLE_FAILED_INIT;
    return cancelled;
  }
  if (!Pump([slot] { return !slot->Busy; })) {
    // It finishes, unheard, on a later pump (a rollback) or is dropped with the client.
    slot->Waited = false;
    return cancelled;
  }
  slot->Waited = false;
  // The reply is moved out of the slot, which has no further use for it.
  return std::move(slot->Reply);
}

bool ABCardDavClient::AllIdle() const {
  return std::none_of(mSlots.begin(), mSlots.end(), [](const auto& slot) { return slot->Busy; });
}

// Always returns false, so callers can return its result directly. A cancel outside a rollback
// leaves the error empty. Transport codes map to specific keys, a 401 means the login was refused,
// and other statuses quote the server's own text when it has any.
bool ABCardDavClient::FailTransfer(const Response& response, KeyedText what) {
  const std::string& address = mOptions.Address;
  if (Canceled() && !mRollingBack) {
    mLastError.clear();
    return false;
  }
  switch (response.Error) {
    case CURLE_OK:
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      mLastError = {"CardDavUnknownHost", {address}, {}};
      return false;
    case CURLE_COULDNT_CONNECT:
      mLastError = {"CardDavConnectionRefused", {address}, {}};
      return false;
    case CURLE_OPERATION_TIMEDOUT: {
      // Seconds come from the timeout in milliseconds, at least 1: 30000 ms gives "30", and 500 ms
      // gives 1, which picks the one-second key.
      const long long seconds = std::max<long long>(mOptions.Timeout.count() / 1000, 1);
      mLastError = {seconds == 1 ? "CardDavTimeoutOneSecond" : "CardDavTimeout",
                    {address, std::to_string(seconds)},
                    {}};
    }
      return false;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      mLastError = {"CardDavSecureConnectionFailed", {address, response.ErrorText}, {}};
      return false;
    default:
      mLastError = {"CardDavConnectionFailed", {address, response.ErrorText}, {std::move(what)}};
      return false;
  }
  if (response.Status == 401) {
    mLastError = {"CardDavLoginRefused", {address}, {}};
    return false;
  }
  const std::string text = ServerText(response.Body);
  mLastError = text.empty() ? KeyedText{"CardDavAnswered",
                                        {address, std::to_string(response.Status)},
                                        {std::move(what)}}
                            : KeyedText{"CardDavAnsweredWithText",
                                        {address, std::to_string(response.Status), text},
                                        {std::move(what)}};
  return false;
}

bool ABCardDavClient::NotCardDav(const std::string& url, const Response& response) {
  mLastError = {"CardDavNotCardDav", {url, std::to_string(response.Status)}, {}};
  return false;
}

// The password callback is asked at most three times. "again" is true after an earlier ask or when
// a password is already set. Declining a first ask marks the password declined, so later 401s fail
// at once without asking. Declining a repeated ask, having no callback, or reaching the third ask
// ends in a refused login.
bool ABCardDavClient::Authenticate(const Response& response) {
  (void)response;
  constexpr int kMaximumAsks = 3;
  if (mPasswordDeclined) {
    mLastError = {"CardDavNoPassword", {mOptions.Address}, {}};
    return false;
  }
  if (mOptions.Password && mPasswordAsked < kMaximumAsks) {
    ABPasswordRequest request;
    request.address = mOptions.Address;
    request.user = mOptions.User;
    request.again = mPasswordAsked > 0 || mPassword.has_value();
    ++mPasswordAsked;
    std::optional<std::string> password = mOptions.Password(request);
    if (password) {
      mPassword = std::move(password);
      return true;
    }
    if (!request.again) {
      mPasswordDeclined = true;
      mLastError = {"CardDavNoPassword", {mOptions.Address}, {}};
      return false;
    }
  }
  mLastError = {"CardDavLoginRefused", {mOptions.Address}, {}};
  return false;
}

// url is updated through redirects, so the caller sees the final address. A 401 retries with a new
// password. A redirect is followed by hand only within the same origin and at most five times, and
// the PROPFIND is resent each time. Any other status is returned for the caller to check.
std::optional<ABCardDavClient::Response> ABCardDavClient::Propfind(std::string& url,
                                                                   const char* depth) {
  int redirects = 0;
  while (true) {
    Request request;
    request.Method = "PROPFIND";
    request.Url = url;
    request.Body = kPropfindBody;
    request.Headers = {std::string("Depth: ") + depth,
                       "Content-Type: application/xml; charset=utf-8"};
    Response response = Perform(std::move(request));
    if (Canceled()) {
      mLastError.clear();
      return std::nullopt;
    }
    if (response.Error != CURLE_OK) {
      FailTransfer(response, {"CardDavWhileLooking", {}, {}});
      return std::nullopt;
    }
    if (response.Status == 401) {
      if (!Authenticate(response)) {
        return std::nullopt;
      }
      continue;
    }
    // A 3xx without Location is returned as is, and callers then treat it as not CardDAV.
    if (response.Status >= 300 && response.Status < 400 && !response.Location.empty()) {
      const std::string next = Resolve(url, response.Location);
      if (Origin(next) != Origin(url)) {
        mLastError = {"CardDavOtherServer", {url, next}, {}};
        return std::nullopt;
      }
      if (++redirects > kMaximumRedirects) {
        mLastError = {"CardDavTooManyRedirects", {url}, {}};
        return std::nullopt;
      }
      url = next;
      continue;
    }
    // The scheme the server offered is kept for every later request, with Digest preferred over
    // Basic.
    if (response.AuthAvailable & CURLAUTH_DIGEST) {
      mAuthScheme = CURLAUTH_DIGEST;
    } else if (response.AuthAvailable & CURLAUTH_BASIC) {
      mAuthScheme = CURLAUTH_BASIC;
    }
    return response;
  }
}

bool ABCardDavClient::Open() {
  mLastError.clear();
  return Discover();
}

bool ABCardDavClient::Discover() {
  std::string url = mOptions.Address;
  const std::string path = PathOf(url);
  if (path.empty() || path == "/") {
    // The server's root: the well-known address leads to the principal or the home.
    std::string wellKnown = Resolve(url, "/.well-known/carddav");
    std::optional<Response> found = Propfind(wellKnown, "0");
    if (!found) {
      return false;
    }
    // The well-known address is adopted only on 207; otherwise discovery starts from the given
    // address.
    if (found->Status == 207) {
      url = wellKnown;
    }
  }
  for (int step = 0; step < 4; ++step) {
    std::optional<Response> response = Propfind(url, "0");
    if (!response) {
      return false;
    }
    if (response->Status != 207) {
      return NotCardDav(url, *response);
    }
    pugi::xml_document document;
    const auto resources = ParseMultistatus(document, response->Body);
    if (!resources || resources->empty()) {
      return NotCardDav(url, *response);
    }
    const DavResource& resource = resources->front();
    // A URL that is already an address book is used directly.
    if (resource.HasType(kCardDav, "addressbook")) {
      mBookAddress = WithSlash(url);
      return true;
    }
    const std::string home = resource.HrefOf(kCardDav, "addressbook-home-set");
    if (!home.empty()) {
      return ChooseBook(WithSlash(Resolve(url, home)), true);
    }
    const std::string principal = resource.HrefOf(kDav, "current-user-principal");
    // With no principal, or one pointing back at this URL, the URL itself is treated as the home,
    // without permission to create a book.
    if (principal.empty() || Resolve(url, principal) == url) {
      return ChooseBook(WithSlash(url), false);
    }
    url = Resolve(url, principal);
  }
  mLastError = {"CardDavNoAddressBook", {mOptions.Address}, {}};
  return false;
}

// A Depth 1 PROPFIND lists the home and its children, and only address books are kept. The
// configured name matches a display name or segment, ignoring case. With no name configured, a
// single book is used, none leads to creating one when allowed, and several prefer "contacts" then
// "default". For example, "Work" and "Contacts" choose "Contacts".
bool ABCardDavClient::ChooseBook(const std::string& home, bool mayCreate) {
  std::string url = home;
  std::optional<Response> response = Propfind(url, "1");
  if (!response) {
    return false;
  }
  if (response->Status != 207) {
    return NotCardDav(url, *response);
  }
  pugi::xml_document document;
  const auto resources = ParseMultistatus(document, response->Body);
  if (!resources) {
    return NotCardDav(url, *response);
  }
  struct Book {
    std::string Address;
    std::string Name;
    std::string Segment;
  };
  std::vector<Book> books;
  for (const DavResource& resource : *resources) {
    if (!resource.HasType(kCardDav, "addressbook")) {
      continue;
    }
    Book book;
    book.Address = WithSlash(Resolve(url, resource.Href));
    book.Segment = LastSegment(PathOf(book.Address));
    book.Name = Trimmed(resource.Property(kDav, "displayname").text().get());
    // A book without a display name is known by its decoded path segment.
    if (book.Name.empty()) {
      book.Name = book.Segment;
    }
    books.push_back(std::move(book));
  }
  const auto named = [&books](std::string_view name) -> const Book* {
    for (const Book& book : books) {
      if (SameName(book.Name, name) || SameName(book.Segment, name)) {
        return &book;
      }
    }
    return nullptr;
  };
  const auto names = [&books] {
    std::string list;
    for (const Book& book : books) {
      list += (list.empty() ? "\"" : ", \"") + book.Name + "\"";
    }
    return list;
  };
  const Book* chosen = nullptr;
  if (!mOptions.AddressBook.empty()) {
    chosen = named(mOptions.AddressBook);
    if (chosen == nullptr) {
      mLastError =
          books.empty()
              ? KeyedText{"CardDavNoBookNamed", {mOptions.AddressBook, mOptions.Address}, {}}
              : KeyedText{"CardDavNoBookNamedAmong",
                          {mOptions.AddressBook, mOptions.Address, names()},
                          {}};
      return false;
    }
  } else if (books.size() == 1) {
    chosen = &books.front();
  } else if (books.empty()) {
    if (!mayCreate) {
      return NotCardDav(url, *response);
    }
    return CreateBook(url);
  } else {
    chosen = named("contacts");
    if (chosen == nullptr) {
      chosen = named("default");
    }
    if (chosen == nullptr) {
      mLastError = {"CardDavSeveralBooks", {mOptions.Address, names()}, {}};
      return false;
    }
  }
  mBookAddress = chosen->Address;
  return true;
}

bool ABCardDavClient::CreateBook(const std::string& home) {
  Request request;
  request.Method = "MKCOL";
  // The home address ends with '/', so the new collection is "<home>contacts/".
  request.Url = home + "contacts/";
  request.Body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
      "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>"
      "<d:displayname>Contacts</d:displayname></d:prop></d:set></d:mkcol>\n";
  request.Headers = {"Content-Type: application/xml; charset=utf-8"};
  const std::string url = request.Url;
  const Response response = Perform(std::move(request));
  // Only 201 Created counts; any other status becomes the server's answer through FailTransfer.
  if (response.Error != CURLE_OK || response.Status != 201) {
    return FailTransfer(response, {"CardDavWhileCreating", {}, {}});
  }
  mBookAddress = url;
  // mCreatedBook lets the caller report that a book was made.
  mCreatedBook = true;
  return true;
}

// Once any upload has failed, no new one starts. Put waits for a free slot or for a finishing
// upload to fail. It returns true once the transfer has started, and the outcome is settled in
// PutDone.
bool ABCardDavClient::Put(std::string label, std::string name, std::string card, Renamer renamer) {
  if (mFailed) {
    return false;
  }
  Slot* slot = nullptr;
  if (!Pump([&] { return mFailed || (slot = FreeSlot()) != nullptr; })) {
    // Pump fails only on a cancel, which leaves no error text.
    mLastError.clear();
    return false;
  }
  if (mFailed) {
    return false;
  }
  Request request;
  request.Method = "PUT";
  request.Url = mBookAddress + name;
  request.Body = std::move(card);
  // "If-None-Match: *" makes the server refuse with 412 when the name already exists, so a held
  // card is never overwritten.
  request.Headers = {"If-None-Match: *", "Content-Type: text/vcard; charset=utf-8"};
  request.Label = std::move(label);
  request.Name = std::move(name);
  request.Rename = std::move(renamer);
  if (!Start(*slot, std::move(request))) {
    mFailed = true;
    mLastError = {"CardDavRequestNotStarted", {mOptions.Address}, {}};
    return false;
  }
  return true;
}

// A 2xx records the card with its ETag. A transfer lost after connecting is recorded without an
// ETag, and a refused connection is not recorded. A 412 is retried once under a renamed card in
// the same slot. The first failure sets mFailed and the message; later failures are only recorded.
// Successful uploads still join mCreated after mFailed is set.
void ABCardDavClient::PutDone(Slot& slot, Response& response) {
  if (response.Error == CURLE_OK && response.Status >= 200 && response.Status < 300) {
    mCreated.push_back({slot.Current.Url, response.ETag});
    return;
  }
  if (response.Error != CURLE_OK && response.Error != CURLE_COULDNT_CONNECT) {
    // No answer: the server may have stored the card before it went, under our fresh name, so
    // the rollback deletes that name too (a server without it answers 404).
    mCreated.push_back({slot.Current.Url, {}});
  }
  if (mFailed) {
    return;
  }
  // Renaming is skipped during a rollback and after one retry, so a second 412 fails the batch.
  if (response.Error == CURLE_OK && response.Status == 412 && !slot.Current.Renamed &&
      slot.Current.Rename && !mRollingBack) {
    Request next = slot.Current;
    if (next.Rename(next.Name, next.Body)) {
      next.Url = mBookAddress + next.Name;
      next.Renamed = true;
      if (Start(slot, std::move(next))) {
        return;
      }
    }
  }
  mFailed = true;
  // Transfer errors and 401 use the connection messages; other statuses are reported as the card
  // refused, quoting the server's text when there is any.
  if (response.Error != CURLE_OK || response.Status == 401) {
    FailTransfer(response, {"CardDavWhileUploading", {slot.Current.Label}, {}});
    return;
  }
  const std::string text = ServerText(response.Body);
  mLastError = {text.empty() ? "CardDavCardRefused" : "CardDavCardRefusedWithText",
                {mOptions.Address, slot.Current.Label, std::to_string(response.Status), text},
                {}};
}

// Returns false on a cancel, with an empty error, or when any upload failed, with PutDone's error.
bool ABCardDavClient::Finish() {
  if (!Pump([this] { return AllIdle(); })) {
    mLastError.clear();
    return false;
  }
  return !mFailed;
}

std::vector<ABCardDavClient::Created> ABCardDavClient::Rollback() {
  // mRollingBack keeps Pump running despite a cancel and stops renames. Waiting for idle lets
  // in-flight uploads finish first, so their cards join mCreated and get deleted too.
  mRollingBack = true;
  Pump([this] { return AllIdle(); });
  std::vector<Created> cards = std::move(mCreated);
  // The moved-from vector is cleared to leave it in a known empty state.
  mCreated.clear();
  std::vector<Created> kept = Delete(cards);
  mRollingBack = false;
  return kept;
}

std::vector<ABCardDavClient::Created> ABCardDavClient::Delete(const std::vector<Created>& cards) {
  // Saving and restoring mRollingBack lets Rollback's call keep it set, while a direct call clears
  // it afterwards.
  const bool wasRollingBack = mRollingBack;
  mRollingBack = true;
  mKept.clear();
  for (const Created& card : cards) {
    Slot* slot = nullptr;
    Pump([&] { return (slot = FreeSlot()) != nullptr; });
    Request request;
    request.Method = "DELETE";
    request.Url = card.Href;
    // With a known ETag, If-Match keeps a card changed since its upload from being deleted; the
    // server refuses, and the card is kept.
    if (!card.ETag.empty()) {
      request.Headers = {"If-Match: " + card.ETag};
    }
    request.Card = card;
    // A DELETE that cannot start keeps its card immediately; the others are judged by Complete
    // when they finish.
    if (!Start(*slot, std::move(request))) {
      mKept.push_back(card);
    }
  }
  Pump([this] { return AllIdle(); });
  mRollingBack = wasRollingBack;
  return std::move(mKept);
}

// Runs one request and passes any HTTP status back untouched. Only a transfer failure sets
// mLastError, and then the reply keeps its default fields.
ABCardDavClient::Reply ABCardDavClient::Send(const std::string& method, const std::string& address,
                                             std::string body, std::vector<std::string> headers) {
  Request request;
  request.Method = method;
  request.Url = address;
  request.Body = std::move(body);
  request.Headers = std::move(headers);
  const Response response = Perform(std::move(request));
  Reply reply;
  if (response.Error != CURLE_OK) {
    FailTransfer(response, {"CardDavWhileSending", {method}, {}});
    return reply;
  }
  reply.Status = response.Status;
  reply.Body = response.Body;
  reply.ETag = response.ETag;
  return reply;
}

// A Depth 1 listing of the book. The book itself is a collection and is skipped. Hrefs are
// resolved to full addresses, and ETags may be empty. Results are appended to cards.
bool ABCardDavClient::ListCards(std::vector<Created>& cards) {
  Request request;
  request.Method = "PROPFIND";
  request.Url = mBookAddress;
  request.Body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/></d:prop>"
      "</d:propfind>\n";
  request.Headers = {"Depth: 1", "Content-Type: application/xml; charset=utf-8"};
  const Response response = Perform(std::move(request));
  if (response.Error != CURLE_OK || response.Status != 207) {
    return FailTransfer(response, {"CardDavWhileListing", {}, {}});
  }
  pugi::xml_document document;
  const auto resources = ParseMultistatus(document, response.Body);
  if (!resources) {
    return NotCardDav(mBookAddress, response);
  }
  for (const DavResource& resource : *resources) {
    if (resource.HasType(kDav, "collection")) {
      continue;
    }
    cards.push_back({Resolve(mBookAddress, resource.Href),
                     Trimmed(resource.Property(kDav, "getetag").text().get())});
  }
  return true;
}

bool ABCardDavClient::ReadCards(
    const std::vector<std::string>& addresses,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit) {
  // Some servers limit the hrefs of one report; a few hundred at a time stays well inside.
  constexpr std::size_t kHrefsPerReport = 200;
  // Addresses go out in reports of 200: 450 addresses make three reports of 200, 200 and 50. A
  // failed report stops the loop after earlier batches have already been visited.
  for (std::size_t first = 0; first < addresses.size(); first += kHrefsPerReport) {
    Request request;
    request.Method = "REPORT";
    request.Url = mBookAddress;
    request.Body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
        "<d:prop><d:getetag/><c:address-data/></d:prop>";
    const std::size_t last = std::min(addresses.size(), first + kHrefsPerReport);
    for (std::size_t i = first; i < last; ++i) {
      pugi::xml_document escaper;
      // Only the path is sent, and a pugixml text node escapes it, turning "&" into "&amp;".
      escaper.append_child(pugi::node_pcdata).set_value(PathOf(addresses[i]).c_str());
      std::ostringstream text;
      escaper.save(text, "", pugi::format_raw | pugi::format_no_declaration);
      request.Body += "<d:href>" + text.str() + "</d:href>";
    }
    request.Body += "</c:addressbook-multiget>\n";
    request.Headers = {"Depth: 1", "Content-Type: application/xml; charset=utf-8"};
    const Response response = Perform(std::move(request));
    if (response.Error != CURLE_OK || response.Status != 207) {
      return FailTransfer(response, {"CardDavWhileReading", {}, {}});
    }
    pugi::xml_document document;
    const auto resources = ParseMultistatus(document, response.Body);
    if (!resources) {
      return NotCardDav(mBookAddress, response);
    }
    for (const DavResource& resource : *resources) {
      const pugi::xml_node data = resource.Property(kCardDav, "address-data");
      // Resources without address-data, such as a card gone since the listing, are skipped. The
      // href passed on is the server's own, unresolved.
      if (data) {
        visit(resource.Href, data.text().get(),
              Trimmed(resource.Property(kDav, "getetag").text().get()));
      }
    }
  }
  return true;
}
