#pragma once
// One HTTPS GET with libsoup 3, made on the calling (worker) thread with a session of its own,
// so nothing waits on the main loop. Certificates are checked against the system's store.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "result.h"
#include "shell/app_handle.h"

namespace vorn_lib::shell::updater {

struct HttpsOptions {
  unsigned timeout_seconds = 30;  // per connection step and per read
  unsigned total_seconds = 0;     // for the whole answer, so a trickle cannot hold a check open; 0: none
  std::string user_agent;
  // A certificate (PEM file) trusted in addition to the system's store. Only the end-to-end
  // tests set it, for their local server; see updater.cpp for when the app honours it.
  std::string extra_anchor_file;
};

struct HttpsHead {
  unsigned status = 0;
  std::string reason;
  std::optional<std::uint64_t> content_length;
};

struct HttpsHandlers {
  // Once the answer's head has arrived; an error stops the transfer and becomes the result.
  std::function<Result<Unit, std::string>(const HttpsHead&)> on_head;
  // For each piece of the body, in order.
  std::function<void(std::span<const std::uint8_t>)> on_chunk;
};

// Fetches url. The body is read only for 2xx answers and is refused once it passes max_body
// bytes; a body shorter than its announced length is an error. Errors are complete sentences
// naming `what` ("the update server", "the update package").
Result<HttpsHead, std::string> https_get(const std::string& url, const HttpsOptions& options, std::size_t max_body,
                                         const std::string& what, const HttpsHandlers& handlers);

}  // namespace vorn_lib::shell::updater
