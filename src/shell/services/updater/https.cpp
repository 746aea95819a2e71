/*
 * Performs one blocking GET and streams the body to the caller's handlers, turning failures into
 * sentences. https_get checks the scheme, sends the request, checks the address it ended at, fills
 * in the head, and only then reads the body in pieces. Size, time and length checks run during and
 * after the reading, so an error can follow chunks already delivered: a consumer must treat them
 * as provisional until the call returns success. The session, message and body stream all live
 * within the call, on a main context private to it.
 */
#include "shell/services/updater/https.h"

#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <vector>

#include "shell/services/updater/release.h"

namespace vorn_lib::shell::updater {

namespace {

template <typename T>
struct GObjectFree {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectFree<T>>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The thread's own main context for the session, made current for the call's duration.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // A copy would pop and unref the same context a second time.
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

 private:
  GMainContext* context_;
};

// Borrowed pointers: the owners are the smart pointers in https_get, which live through the
// sending and the reading.
struct Anchor {
  GTlsCertificate* certificate;
  GSocketConnectable* identity;
};

// Accepts a certificate the system's store refused only when it verifies against the extra
// anchor for the host that was asked for.
gboolean accept_with_anchor(SoupMessage*, GTlsCertificate* peer, GTlsCertificateFlags, gpointer data) {
  auto* anchor = static_cast<Anchor*>(data);
  // The result is a set of error flags, so 0 means that no check failed, neither the chain to the
  // anchor nor the match with the host name.
  return g_tls_certificate_verify(peer, anchor->identity, anchor->certificate) == 0;
}

// Lets a name written for mid-sentence begin one: "the update server" becomes "The update server".
// Only ASCII letters change.
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// error must not be null. TLS failures are told apart by domain, whatever their code, while a
// timeout needs both domain and code to match.
std::string describe_failure(const GError* error, const std::string& what) {
  if (error->domain == G_TLS_ERROR)
    return "Could not connect securely to " + what + ": " + error->message;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return capitalised(what) + " did not answer in time.";
  return "Could not reach " + what + ": " + error->message;
}

// Rounds down to whole MiB: a limit of 1,572,864 bytes reads as "1 MiB".
std::string mib(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

Result<HttpsHead, std::string> https_get(const std::string& url, const HttpsOptions& options, std::size_t max_body,
                                         const std::string& what, const HttpsHandlers& handlers) {
  if (!is_https(url)) return Err(capitalised(what) + "'s address does not use https: " + url);
  // Declared before the session, message and stream so that it is destroyed after them; they must
  // be created and released while this context is the thread's default.
  ThreadContext thread_context;
  const auto started = std::chrono::steady_clock::now();
  // Consulted after each read that brings data; the length of a single blocked read is bounded by
  // timeout_seconds instead.
  auto out_of_time = [&] {
    return options.total_seconds > 0 &&
           std::chrono::steady_clock::now() - started > std::chrono::seconds(options.total_seconds);
  };
  GPtr<SoupSession> session(soup_session_new_with_options("timeout", options.timeout_seconds, "idle-timeout",
                                                          options.timeout_seconds, "user-agent",
                                                          options.user_agent.c_str(), nullptr));
  GPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
  // libsoup returns null when it cannot parse the address.
  if (!message) return Err(capitalised(what) + "'s address is not valid: " + url);

  GPtr<GTlsCertificate> anchor_certificate;
  GPtr<GSocketConnectable> identity;
  Anchor anchor{};
  if (!options.extra_anchor_file.empty()) {
    GError* raw = nullptr;
    anchor_certificate.reset(g_tls_certificate_new_from_file(options.extra_anchor_file.c_str(), &raw));
    ErrorPtr error(raw);
    if (!anchor_certificate)
      return Err("The extra trusted certificate could not be read: " + std::string(error ? error->message : ""));
    GUri* uri = soup_message_get_uri(message.get());
    int port = g_uri_get_port(uri);
    identity.reset(g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(port > 0 ? port : 443)));
    anchor = {anchor_certificate.get(), identity.get()};
    g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(accept_with_anchor), &anchor);
  }

  GError* raw = nullptr;
  // Returns once the response headers are in; the body is still to be read from the stream. A null
  // stream comes with an error set, which describe_failure relies on.
  GPtr<GInputStream> body(soup_session_send(session.get(), message.get(), nullptr, &raw));
  ErrorPtr error(raw);
  if (!body) return Err(describe_failure(error.get(), what));

  // Redirects are followed, but never off https.
  if (GUri* final_uri = soup_message_get_uri(message.get());
      !final_uri || g_ascii_strcasecmp(g_uri_get_scheme(final_uri), "https") != 0)
    return Err(capitalised(what) + " redirected to an address that does not use https.");

  HttpsHead head;
  head.status = soup_message_get_status(message.get());
  const char* reason = soup_message_get_reason_phrase(message.get());
  head.reason = reason ? reason : "";
  SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
  // A chunked answer announces no length, so content_length stays empty and only the running count
  // below limits it.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    head.content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  // Any other status is returned as a success without calling a handler, so the caller must look
  // at head.status itself.
  if (head.status < 200 || head.status > 299) return head;
  // Refuses an oversized answer by its announced length, before on_head runs or a byte of the body
  // is read.
  if (head.content_length && *head.content_length > max_body)
    return Err(capitalised(what) + "'s answer is larger than " + mib(max_body) + ".");
  if (handlers.on_head) {
    auto go_on = handlers.on_head(head);
    if (!go_on) return Err(go_on.error());
  }

  // Reused for each read, so the span given to on_chunk is valid only during that call.
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::uint64_t received = 0;
  while (true) {
    GError* read_raw = nullptr;
    gssize n = g_input_stream_read(body.get(), buffer.data(), buffer.size(), nullptr, &read_raw);
    ErrorPtr read_error(read_raw);
    if (n < 0) {
      if (g_error_matches(read_error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return Err(capitalised(what) + " stopped sending in the middle of its answer.");
      return Err("The transfer from " + what + " broke off: " + std::string(read_error->message));
    }
    if (n == 0) break;
    if (out_of_time()) return Err(capitalised(what) + " took too long to answer.");
    received += static_cast<std::uint64_t>(n);
    // Checked before the piece is handed on, so on_chunk never receives more than max_body bytes
    // in total.
    if (received > max_body) return Err(capitalised(what) + "'s answer is larger than " + mib(max_body) + ".");
    if (handlers.on_chunk) handlers.on_chunk({buffer.data(), static_cast<std::size_t>(n)});
  }
  // The stream can end early without a read error: with 10,000 bytes announced and 8,000 received,
  // the loop ends normally and this check reports it.
  if (head.content_length && received < *head.content_length)
    return Err("The transfer from " + what + " was cut short: " + std::to_string(received) + " of " +
               std::to_string(*head.content_length) + " bytes arrived.");
  return head;
}

}  // namespace vorn_lib::shell::updater
