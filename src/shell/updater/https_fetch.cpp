// The HTTPS GET behind the update check and the download.
#include "shell/updater/https_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "shell/updater/updater_texts.h"

namespace pavix::updater {
namespace {

// A hung server would otherwise keep the dialog busy for good, since it cannot be closed then.
constexpr long kConnectTimeoutSeconds = 30;

// State shared between https_get and on_body through CURLOPT_WRITEDATA; too_large and bad_status
// record why the callback aborted, so the result of curl_easy_perform can be explained afterwards.
struct Transfer {
  CURL* curl = nullptr;
  FetchObserver* observer = nullptr;
  uint64_t max_bytes = 0;
  std::string body;
  bool started = false;
  bool too_large = false;
  long bad_status = 0;
};

// Called before the first chunk and again after the transfer, so an empty body still reports once;
// the started flag turns the second call into a no-op.
void report_start(Transfer& t) {
  if (t.started) {
    return;
  }
  t.started = true;
  if (t.observer == nullptr) {
    return;
  }
  curl_off_t length = -1;
  // libcurl gives -1 when the server announced no length, which is reported as nullopt.
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length < 0) {
    t.observer->started(std::nullopt);
    return;
  }
  t.observer->started(static_cast<uint64_t>(length));
}

// The libcurl write callback: each call carries size * count bytes, and returning
// CURL_WRITEFUNC_ERROR aborts the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // The status is checked on every chunk, so the body of a non-200 answer is never collected.
  if (status != 200) {
    t.bad_status = status;
    return CURL_WRITEFUNC_ERROR;
  }
  report_start(t);
  // Checked before appending: with max_bytes 100, 90 bytes held and a 20-byte chunk, 110 > 100
  // aborts; a max_bytes of 0 rejects any non-empty chunk.
  if (t.body.size() + n > t.max_bytes) {
    t.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.body.append(data, n);
  if (t.observer != nullptr && n > 0) {
    t.observer->chunk(n);
  }
  return n;
}

void init_curl_once() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time per process even when several threads fetch at
  // once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unexpected<UpdateError> too_large(uint64_t max_bytes) {
  return fail(UpdateErrorKind::TooLarge,
              texts::kTooLarge + std::to_string(max_bytes) + texts::kBytes);
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) {
    return false;
  }
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != kScheme[i]) {
      return false;
    }
  }
  return true;
}

UpdateResult<std::string> https_get(const std::string& url, const FetchOptions& options,
                                    FetchObserver* observer) {
  if (!is_https_url(url)) {
    return fail(UpdateErrorKind::InsecureUrl, texts::kInsecureUrl + url);
  }
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) {
    return fail(UpdateErrorKind::Network, std::string(texts::kNetwork) + "libcurl did not start");
  }
  CURL* curl = handle.get();
  Transfer t;
  t.curl = curl;
  t.observer = observer;
  t.max_bytes = options.max_bytes;
  // libcurl writes its detailed message here during curl_easy_perform, so the buffer must live
  // until the error is read below.
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Both the first address and every redirect target are limited to https; a redirect elsewhere
  // ends the transfer with CURLE_UNSUPPORTED_PROTOCOL, handled below.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // A total of 0 sets no deadline, leaving only the connect timeout and the speed floor.
  if (options.limits.total.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limits.total.count()));
  }
  // With the defaults, a transfer averaging under 1 byte per second for 60 seconds is ended.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.limits.floor_bytes_per_second);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(options.limits.floor_window.count()));
  // Lets libcurl refuse early when the announced length is over the limit; on_body covers answers
  // that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  if (!options.user_agent.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  CURLcode code = curl_easy_perform(curl);
  // Checked first, since the callback's abort would otherwise surface as a plain write error.
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return too_large(options.max_bytes);
  }
  // A status seen by the callback wins; otherwise the final status is read from the handle.
  long status = t.bad_status;
  if (status == 0) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    // The first address was checked above, so this is where a redirect led.
    return fail(UpdateErrorKind::InsecureUrl, texts::kInsecureRedirect);
  }
  // Also catches a non-200 answer with no body, for which on_body never ran.
  if (t.bad_status != 0 || (code == CURLE_OK && status != 200)) {
    return fail(UpdateErrorKind::HttpStatus, texts::kHttpStatus + std::to_string(status));
  }
  if (code != CURLE_OK) {
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return fail(UpdateErrorKind::Network, texts::kNetwork + detail);
  }
  // Covers a 200 answer with an empty body, which never reached on_body.
  report_start(t);
  return std::move(t.body);
}

}  // namespace pavix::updater
