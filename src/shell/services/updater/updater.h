#pragma once
// The updater service: asks the configured endpoint whether a newer release is offered,
// downloads its package, checks the package's minisign signature against the configured key
// and puts it in place of the running executable.
//
// Every operation blocks its caller: run them on the task pool, never on the main loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"
#include "shell/app_handle.h"
#include "shell/invoke.h"
#include "shell/services/updater/https.h"
#include "shell/services/updater/release.h"

namespace vorn_lib::shell::updater {

// The `updater` settings of the configuration.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // https addresses with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;                  // Base64 text of a minisign public key file
};

// Reads {"endpoints": [...], "pubkey": "..."}.
Result<UpdaterSettings, std::string> parse_updater_settings(const nlohmann::json& json);

struct UpdaterEnvironment {
  std::string current_version;
  std::string target = "linux";
  std::string arch = machine_arch();
  std::string executable;  // the file an install replaces
  HttpsOptions https;
  // A release description is a few kilobytes; an executable a few tens of megabytes.
  std::size_t max_description_bytes = 1024 * 1024;
  std::size_t max_package_bytes = 256 * 1024 * 1024;
  // A check answers within this time or fails; a download may take as long as it keeps moving.
  unsigned check_seconds = 60;
};

// For the end-to-end tests only, and honoured only when the app runs under automation: the
// variables VORN_UPDATER_ENDPOINT, VORN_UPDATER_PUBKEY and VORN_UPDATER_CA_FILE point the updater
// at a local server, a key made for the run, and a certificate trusted beside the system's store.
// Certificate checks stay on; nothing changes in a normal run.
void apply_automation_overrides(UpdaterSettings& settings, UpdaterEnvironment& environment);

struct UpdateOffer {
  std::uint64_t rid = 0;  // names the offer in later calls
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;  // Started: the total, when the server told it
  std::size_t chunk_length = 0;                 // Progress
};
using ProgressSink = std::function<void(const DownloadEvent&)>;

class Updater {
 public:
  Updater(UpdaterSettings settings, UpdaterEnvironment environment);

  // nullopt when no newer release is offered (204, or a version not newer than the running one).
  Result<std::optional<UpdateOffer>, std::string> check();
  // Downloads and verifies the offer's package and keeps it for install.
  Result<Unit, std::string> download(std::uint64_t rid, const ProgressSink& progress);
  // Installs a package that download kept.
  Result<Unit, std::string> install(std::uint64_t rid);
  Result<Unit, std::string> download_and_install(std::uint64_t rid, const ProgressSink& progress);

  const UpdaterEnvironment& environment() const { return environment_; }

 private:
  struct Pending {
    Release release;
    std::shared_ptr<const std::vector<std::uint8_t>> verified;  // set by download
    bool busy = false;
  };
  Result<std::shared_ptr<Pending>, std::string> claim(std::uint64_t rid);
  void release_claim(const std::shared_ptr<Pending>& pending);
  Result<Unit, std::string> fetch_and_verify(Pending& pending, const ProgressSink& progress);

  UpdaterSettings settings_;
  UpdaterEnvironment environment_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Pending>> offers_;
};

// The page's "updater.*" platform calls (check, download, install, download_and_install).
// Work runs through spawn; send delivers one progress message (JSON text) to the page's channel.
struct UpdaterBridge {
  std::shared_ptr<Updater> updater;
  std::function<void(std::function<void()>)> spawn;
  std::function<void(std::int64_t channel, std::string json)> send;

  void handle(const std::string& operation, const nlohmann::json& args, const Responder& responder) const;
};

// The JSON forms the page reads.
std::string offer_json(const std::optional<UpdateOffer>& offer);
std::string download_event_json(const DownloadEvent& event);

}  // namespace vorn_lib::shell::updater
