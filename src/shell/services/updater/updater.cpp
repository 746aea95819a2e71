/*
 * Runs an update in steps that meet in the offers_ map: check stores a newer release under a fresh
 * rid, download fetches its package and keeps the bytes once the signature matches, and install
 * passes those bytes to install_executable. Download and install first claim the offer, so one
 * operation at a time works on it. mutex_ is held just for the short accesses to the map and the
 * busy flags, not during network or file work. UpdaterBridge runs these operations for the page on
 * spawned tasks and answers through the responder.
 */
#include "shell/services/updater/updater.h"

#include <cstdlib>

#include "shell/services/updater/install.h"
#include "shell/services/updater/minisign.h"
#include "shell/services/updater/semver.h"

namespace vorn_lib::shell::updater {

namespace {

// Compact output. Bytes that are not valid UTF-8 become replacement characters; the default
// handler would throw on them.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* const NO_LONGER_OFFERED = "This update is no longer offered; check for updates again.";

}  // namespace

Result<UpdaterSettings, std::string> parse_updater_settings(const nlohmann::json& json) {
  if (!json.is_object()) return Err(std::string("the updater settings are not an object"));
  UpdaterSettings settings;
  if (!json.contains("endpoints") || !json["endpoints"].is_array() || json["endpoints"].empty())
    return Err(std::string("the updater settings need a list of endpoints"));
  for (const auto& endpoint : json["endpoints"]) {
    if (!endpoint.is_string() || !is_https(endpoint.get<std::string>()))
      return Err(std::string("every updater endpoint must be an https address"));
    settings.endpoints.push_back(endpoint.get<std::string>());
  }
  if (!json.contains("pubkey") || !json["pubkey"].is_string())
    return Err(std::string("the updater settings need a pubkey"));
  settings.pubkey = json["pubkey"].get<std::string>();
  // Parses the key just to report a bad setting early. The result is dropped, and fetch_and_verify
  // parses settings_.pubkey again.
  if (auto key = parse_public_key(settings.pubkey); !key) return Err("the updater pubkey is unusable: " + key.error());
  return settings;
}

// Changes the settings and environment in place, so it has to run before they are handed to the
// Updater constructor. A variable that is unset or empty leaves its value alone, and a given
// endpoint replaces the whole list.
void apply_automation_overrides(UpdaterSettings& settings, UpdaterEnvironment& environment) {
  auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
  if (auto endpoint = variable("VORN_UPDATER_ENDPOINT")) settings.endpoints = {*endpoint};
  if (auto pubkey = variable("VORN_UPDATER_PUBKEY")) settings.pubkey = *pubkey;
  if (auto ca = variable("VORN_UPDATER_CA_FILE")) environment.https.extra_anchor_file = *ca;
}

Updater::Updater(UpdaterSettings settings, UpdaterEnvironment environment)
    : settings_(std::move(settings)), environment_(std::move(environment)) {}

// Asks the endpoints in order. A failed request or a status other than 200 and 204 moves on to the
// next one, and the last such error is returned when none is left. A 204, an unusable description
// or a version that is not newer ends the check at once.
Result<std::optional<UpdateOffer>, std::string> Updater::check() {
  auto running = parse_semver(environment_.current_version);
  if (!running) return Err("The running version " + environment_.current_version + " is not a semantic version.");
  if (settings_.endpoints.empty()) return Err(std::string("No update endpoint is configured."));
  const std::string platform = environment_.target + "-" + environment_.arch;

  std::string last_error;
  for (const std::string& endpoint : settings_.endpoints) {
    std::string url = expand_endpoint(endpoint, environment_.target, environment_.arch, environment_.current_version);
    // Fresh for each endpoint, so part of an answer from a failed request cannot mix with the next
    // one.
    std::string body;
    HttpsHandlers handlers;
    handlers.on_chunk = [&body](std::span<const std::uint8_t> chunk) { body.append(chunk.begin(), chunk.end()); };
    // A copy, so the time limit set for the check does not reach the package download, which uses
    // environment_.https as it is.
    HttpsOptions options = environment_.https;
    options.total_seconds = environment_.check_seconds;
    auto head = https_get(url, options, environment_.max_description_bytes, "the update server", handlers);
    if (!head) {
      last_error = head.error();
      continue;
    }
    if (head->status == 204) return std::optional<UpdateOffer>{};
    if (head->status != 200) {
      last_error = "The update server answered " + std::to_string(head->status) +
                   (head->reason.empty() ? "" : " " + head->reason) + ".";
      continue;
    }
    auto release = parse_release(body, platform);
    if (!release) return Err(release.error());
    // Dereferenced below without a test because parse_release has already refused a version that
    // parse_semver cannot read.
    auto offered = parse_semver(release->version);
    if (compare_semver(*offered, *running) <= 0) return std::optional<UpdateOffer>{};

    // Taken after the network work, so a slow server does not hold up claim or release_claim.
    std::lock_guard lock(mutex_);
    // Only the latest offer can be installed; older handles answer that they are stale.
    for (auto it = offers_.begin(); it != offers_.end();) {
      // A busy offer keeps its place, so a check made during a download does not by itself
      // invalidate that rid for the install that follows.
      if (it->second->busy) ++it;
      else it = offers_.erase(it);
    }
    UpdateOffer offer;
    // Counts up from 1 and is not reused by this Updater, so a stale rid cannot name a later
    // offer.
    offer.rid = next_rid_++;
    offer.version = release->version;
    offer.current_version = environment_.current_version;
    offer.notes = release->notes;
    offer.date = release->pub_date;
    auto pending = std::make_shared<Pending>();
    // Moves the release out, so the offer's fields have to be copied from it before this line.
    pending->release = std::move(release.value());
    offers_[offer.rid] = std::move(pending);
    return std::optional<UpdateOffer>{std::move(offer)};
  }
  return Err(last_error);
}

// Looks the offer up and marks it busy under one lock, so of two callers with the same rid just
// one succeeds. That caller must call release_claim, or the offer stays busy. Until then it may
// use the offer's release and verified fields without the lock. The shared pointer keeps the offer
// alive even if the map drops it.
Result<std::shared_ptr<Updater::Pending>, std::string> Updater::claim(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  if (it == offers_.end()) return Err(std::string(NO_LONGER_OFFERED));
  if (it->second->busy) return Err(std::string("This update is already being downloaded or installed."));
  it->second->busy = true;
  return it->second;
}

void Updater::release_claim(const std::shared_ptr<Pending>& pending) {
  std::lock_guard lock(mutex_);
  pending->busy = false;
}

// Expects the caller to hold the claim on pending. The key and signature are parsed before the
// request, so a malformed one costs no download. An error leaves pending.verified as it was,
// including a package kept by an earlier download.
Result<Unit, std::string> Updater::fetch_and_verify(Pending& pending, const ProgressSink& progress) {
  // Refuse before downloading when the download could not be put in place anyway.
  if (auto installable = check_installable(environment_.executable); !installable) return installable;
  auto key = parse_public_key(settings_.pubkey);
  if (!key) return Err("The update signature key in the settings is unusable: " + key.error());
  auto signature = parse_signature(pending.release.signature);
  if (!signature) return Err("The update's signature is malformed: " + signature.error() + ".");

  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  HttpsHandlers handlers;
  handlers.on_head = [&](const HttpsHead& head) -> Result<Unit, std::string> {
    if (progress) progress({DownloadEvent::Kind::Started, head.content_length, 0});
    // Just avoids repeated reallocation; the vector's size comes from the chunks that arrive.
    if (head.content_length) bytes->reserve(*head.content_length);
    return Unit{};
  };
  handlers.on_chunk = [&](std::span<const std::uint8_t> chunk) {
    bytes->insert(bytes->end(), chunk.begin(), chunk.end());
    if (progress) progress({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
  };
  auto head = https_get(pending.release.url, environment_.https, environment_.max_package_bytes,
                        "the download server", handlers);
  if (!head) return Err(head.error());
  if (head->status != 200)
    return Err("The download server answered " + std::to_string(head->status) +
               (head->reason.empty() ? "" : " " + head->reason) + ".");
  // Marks the end of the transfer, not success: the signature is checked next, and a refusal
  // reaches the caller as the returned error.
  if (progress) progress({DownloadEvent::Kind::Finished, std::nullopt, 0});
  if (auto verified = verify(*key, *signature, *bytes); !verified)
    return Err("The update was refused: " + verified.error() + ".");
  // The one place that sets verified. It comes after the signature check, so install finds either
  // no bytes or bytes that matched.
  pending.verified = std::move(bytes);
  return Unit{};
}

Result<Unit, std::string> Updater::download(std::uint64_t rid, const ProgressSink& progress) {
  auto pending = claim(rid);
  if (!pending) return Err(pending.error());
  auto done = fetch_and_verify(**pending, progress);
  // Runs for success and failure alike, so a failed download can be tried again with the same rid.
  release_claim(*pending);
  return done;
}

// Needs an earlier successful download of the same rid. If the installation fails, the offer and
// its bytes stay, so install can be repeated without a new download.
Result<Unit, std::string> Updater::install(std::uint64_t rid) {
  auto pending = claim(rid);
  if (!pending) return Err(pending.error());
  auto bytes = (*pending)->verified;
  if (!bytes) {
    release_claim(*pending);
    return Err(std::string("This update has not been downloaded yet."));
  }
  auto installed = install_executable(environment_.executable, *bytes);
  // Must come before the lock below: release_claim locks mutex_ itself, and a std::mutex cannot be
  // locked twice by one thread.
  release_claim(*pending);
  if (installed) {
    std::lock_guard lock(mutex_);
    offers_.erase(rid);
  }
  return installed;
}

// download gives its claim back before install takes its own; holding one claim across both would
// make install answer that the offer is busy.
Result<Unit, std::string> Updater::download_and_install(std::uint64_t rid, const ProgressSink& progress) {
  auto downloaded = download(rid, progress);
  if (!downloaded) return downloaded;
  return install(rid);
}

// ---- The page's calls ------------------------------------------------------------------------

std::string offer_json(const std::optional<UpdateOffer>& offer) {
  if (!offer) return "null";
  nlohmann::json json = nlohmann::json::object();
  json["rid"] = offer->rid;
  json["version"] = offer->version;
  json["currentVersion"] = offer->current_version;
  // Missing notes and dates are written as null, so the page finds both keys in every offer.
  json["body"] = offer->notes ? nlohmann::json(*offer->notes) : nlohmann::json(nullptr);
  json["date"] = offer->date ? nlohmann::json(*offer->date) : nlohmann::json(nullptr);
  return json_text(json);
}

std::string download_event_json(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      // nlohmann reads a brace list of pairs that start with a string as an object, giving
      // {"data":{"contentLength":null},"event":"Started"} when the length is unknown.
      return json_text({{"event", "Started"},
                        {"data", {{"contentLength", event.content_length ? nlohmann::json(*event.content_length)
                                                                          : nlohmann::json(nullptr)}}}});
    case DownloadEvent::Kind::Progress:
      return json_text({{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}});
    case DownloadEvent::Kind::Finished: break;
  }
  return json_text({{"event", "Finished"}});
}

// Checks the arguments on the calling thread and leaves the blocking work to spawn. The tasks may
// run after this call has returned, so they capture copies and neither this nor args.
void UpdaterBridge::handle(const std::string& operation, const nlohmann::json& args, const Responder& responder) const {
  auto number = [&](const char* key) -> std::optional<std::int64_t> {
    // Numbers sent as text or as fractions such as 3.0 count as missing.
    if (!args.is_object() || !args.contains(key) || !args[key].is_number_integer()) return std::nullopt;
    return args[key].get<std::int64_t>();
  };
  auto finish = [responder](const Result<Unit, std::string>& done) {
    if (done) responder.resolve("null");
    else responder.reject(done.error());
  };
  // The copied shared_ptr keeps the Updater alive for as long as a task needs it.
  auto u = updater;
  if (operation == "check") {
    spawn([u, responder] {
      auto found = u->check();
      if (found) responder.resolve(offer_json(found.value()));
      else responder.reject(found.error());
    });
    return;
  }
  auto rid = number("rid");
  // Negative values are refused before the cast, which would turn -1 into the largest 64-bit
  // number.
  if (!rid || *rid < 0) return responder.reject("updater." + operation + " needs the update's rid");
  auto id = static_cast<std::uint64_t>(*rid);
  if (operation == "install") {
    spawn([u, id, finish] { finish(u->install(id)); });
    return;
  }
  if (operation == "download" || operation == "download_and_install") {
    auto channel = number("channel");
    auto sink = send;
    // Stays empty without a channel or a send function; fetch_and_verify then skips its progress
    // calls and the download runs as usual.
    ProgressSink progress;
    if (channel && sink)
      progress = [sink, ch = *channel](const DownloadEvent& event) { sink(ch, download_event_json(event)); };
    bool and_install = operation == "download_and_install";
    spawn([u, id, progress, finish, and_install] {
      finish(and_install ? u->download_and_install(id, progress) : u->download(id, progress));
    });
    return;
  }
  responder.reject("updater." + operation + " is not available");
}

}  // namespace vorn_lib::shell::updater
