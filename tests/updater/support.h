/*
 * Gives the updater tests real files, keys and network answers to work on. The key, signature and
 * certificate helpers build quoted shell commands, run them, and return paths or text from files
 * in a TempDir, which therefore has to outlive them. TlsServer accepts on one thread and serves
 * each connection on another, which reads the request path, copies the matching Reply and writes
 * it out. One mutex guards the routes, the recorded requests, the connection list and the stop
 * flag. A test adds its routes before the client asks; destroying the server wakes, cancels and
 * joins its threads.
 */
#pragma once
// Helpers of the updater tests: temporary folders, files, keys and signatures made with the real
// minisign tool, a certificate made with openssl for the run, and a small HTTPS server on
// 127.0.0.1 whose answers each test chooses.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace updater_test {

inline std::string quote(const std::string& s) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
  // added and the text reopened: a'b becomes 'a'\''b'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A failed ASSERT leaves only this function, so the caller goes on with the test already marked
  // as failed. It also needs the void return type.
  ASSERT_EQ(status, 0) << command;
}

inline void write_file(const std::string& path, const std::string& content, mode_t mode = 0644) {
  // The unnamed stream is closed at the end of this statement, so the content is on file before
  // the mode changes.
  std::ofstream(path, std::ios::binary) << content;
  // Set explicitly because the umask limits the mode of a new file and an existing file keeps its
  // old one.
  chmod(path.c_str(), mode);
}

// A file that cannot be opened reads as empty text, which lets a test poll for a file that is
// still to appear.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/vorn-updater-XXXXXX";
    path = mkdtemp(name);
  }
  // Write permission is restored first, because a test may leave a read-only folder whose entries
  // rm could not remove.
  ~TempDir() { std::system(("chmod -R u+w " + quote(path) + "; rm -rf " + quote(path)).c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A minisign key pair made for the run, without a password.
struct KeyPair {
  std::string public_file;
  std::string secret_file;
  std::string public_text() const { return read_file(public_file); }
};

inline KeyPair make_key(const TempDir& dir, const std::string& name) {
  KeyPair key{dir / (name + ".pub"), dir / (name + ".key")};
  run("minisign -G -W -f -p " + quote(key.public_file) + " -s " + quote(key.secret_file));
  return key;
}

// The text of a signature of file; legacy signs the file itself instead of its BLAKE2b hash.
inline std::string sign(const KeyPair& key, const std::string& file, bool legacy = false,
                        const std::string& comment = "vorn test release") {
  // The two kinds get different names, so signing one file both ways does not overwrite the first
  // signature.
  std::string out = file + (legacy ? ".legacy.minisig" : ".minisig");
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quote(key.secret_file) + " -m " + quote(file) +
      " -x " + quote(out) + " -t " + quote(comment));
  return read_file(out);
}

inline std::string base64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  // Copied before the buffer is released, since GLib allocated it and it has to go back through
  // g_free.
  std::string out = encoded;
  g_free(encoded);
  return out;
}

// A self-signed certificate for 127.0.0.1.
struct Certificate {
  std::string cert_file;
  std::string key_file;
};

inline Certificate make_certificate(const TempDir& dir, const std::string& name = "server") {
  Certificate c{dir / (name + ".pem"), dir / (name + "-key.pem")};
  // The address is also given as a subject alternative name, where clients look when they check an
  // IP address. The key is left unencrypted so that loading it needs no password.
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout " + quote(c.key_file) + " -out " + quote(c.cert_file));
  return c;
}

// One canned answer of the test server.
struct Reply {
  Reply(int status_ = 200, std::string body_ = "", std::string content_type_ = "application/json",
        std::optional<std::size_t> announced_length_ = std::nullopt, bool hang_ = false, int drip_ms_ = 0)
      : status(status_), body(std::move(body_)), content_type(std::move(content_type_)),
        announced_length(announced_length_), hang(hang_), drip_ms(drip_ms_) {}
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::optional<std::size_t> announced_length;  // a Content-Length other than the body's: a cut-short answer
  bool hang = false;                            // accept, then never answer
  int drip_ms = 0;                              // send the body one byte at a time, this far apart
};

// HTTPS on 127.0.0.1 with one thread per connection; answers by path, 404 otherwise.
class TlsServer {
 public:
  explicit TlsServer(const Certificate& certificate) {
    GError* error = nullptr;
    certificate_ = g_tls_certificate_new_from_files(certificate.cert_file.c_str(), certificate.key_file.c_str(), &error);
    if (!certificate_) ADD_FAILURE() << error->message;
    listener_ = g_socket_listener_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the port really
    // bound comes back in the effective address.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* effective = nullptr;
    g_socket_listener_add_address(listener_, address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                  &effective, &error);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
    g_object_unref(address);
    g_object_unref(loopback);
    cancel_ = g_cancellable_new();
    // Started last, because the accept loop uses the listener and the cancellable at once.
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~TlsServer() {
    {
      // The flag changes under the mutex so that a connection thread cannot check it, miss the
      // notification and then sleep on.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Ends a blocked accept, handshake, read or write; the notification above reaches only the
    // threads waiting on the condition variable.
    g_cancellable_cancel(cancel_);
    // The acceptor is joined first, so the connection list can no longer grow while it is walked.
    // The mutex is free by now, as connection threads may need it to finish.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    g_socket_listener_close(listener_);
    g_object_unref(listener_);
    g_object_unref(cancel_);
    if (certificate_) g_object_unref(certificate_);
  }

  void route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (true) {
      // Returns null when cancelled, which is how the loop ends.
      GSocketConnection* connection = g_socket_listener_accept(listener_, nullptr, cancel_, nullptr);
      if (!connection) return;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, connection] { serve(connection); });
    }
  }

  void serve(GSocketConnection* connection) {
    GError* error = nullptr;
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate_, &error);
    // A client that rejects the certificate fails here, so its attempt does not appear among the
    // recorded requests.
    if (tls && g_tls_connection_handshake(G_TLS_CONNECTION(tls), cancel_, nullptr)) {
      GInputStream* in = g_io_stream_get_input_stream(tls);
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the headers, which may take several reads; a request
      // body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        gssize n = g_input_stream_read(in, buffer, sizeof buffer, cancel_, nullptr);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string path;
      // The second extraction overwrites the first: "GET /update HTTP/1.1" yields GET, then
      // /update.
      std::istringstream(request) >> path >> path;
      Reply reply;
      bool found;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        found = routes_.count(path) > 0;
        // Works on a copy, so the lock is not held during a slow send and a test may change the
        // route meanwhile.
        if (found) reply = routes_[path];
      }
      if (!found) reply = Reply{404, "not here", "text/plain"};
      if (reply.hang) {
        std::unique_lock lock(mutex_);
        // Keeps the connection open without sending a byte until the server is destroyed.
        wake_.wait(lock, [this] { return stopping_; });
      } else {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                           "\r\nContent-Type: " + reply.content_type + "\r\nContent-Length: " +
                           std::to_string(reply.announced_length.value_or(reply.body.size())) +
                           "\r\nConnection: close\r\n\r\n";
        std::string all = head + (reply.status == 204 ? "" : reply.body);
        GOutputStream* out = g_io_stream_get_output_stream(tls);
        // Sends the head at once and then the body in single bytes, each flushed so that it leaves
        // immediately. A 10-byte body with a gap of 100 ms takes about a second.
        if (reply.drip_ms > 0) {
          g_output_stream_write_all(out, head.data(), head.size(), nullptr, cancel_, nullptr);
          for (char c : reply.body) {
            if (!g_output_stream_write_all(out, &c, 1, nullptr, cancel_, nullptr)) break;
            g_output_stream_flush(out, cancel_, nullptr);
            std::unique_lock lock(mutex_);
            // Waiting on the condition instead of sleeping lets the destructor cut the gap short,
            // and the mutex is free during the wait.
            if (wake_.wait_for(lock, std::chrono::milliseconds(reply.drip_ms), [this] { return stopping_; })) break;
          }
        } else {
          g_output_stream_write_all(out, all.data(), all.size(), nullptr, cancel_, nullptr);
        }
        g_output_stream_flush(out, cancel_, nullptr);
      }
      g_io_stream_close(tls, nullptr, nullptr);
    }
    if (error) g_error_free(error);
    if (tls) g_object_unref(tls);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    // Drops the reference that accept handed to this thread, after the TLS stream built on top of
    // it is gone.
    g_object_unref(connection);
  }

  static std::string reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 204: return "No Content";
      case 404: return "Not Found";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  GTlsCertificate* certificate_ = nullptr;
  GSocketListener* listener_ = nullptr;
  GCancellable* cancel_ = nullptr;
  guint16 port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Finished threads stay here as well; they are joined only in the destructor.
  std::vector<std::thread> connections_;
  std::map<std::string, Reply> routes_;
  // Paths in the order the connection threads recorded them, including those answered with 404.
  std::vector<std::string> requests_;
};

}  // namespace updater_test
