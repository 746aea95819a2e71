// The updater service against a local HTTPS server: a certificate made for the run (trusted
// through the extra anchor only), release descriptions, and packages signed by minisign.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/services/updater/updater.h"
#include "support.h"
#include "updater_json.h"

using namespace vorn_lib;
using namespace vorn_lib::shell::updater;
using namespace updater_test;

namespace {

// This content is on disk before each test. The tests that refuse a package compare the file with
// it byte for byte.
const std::string OLD_PROGRAM = "#!/bin/sh\necho old\n";
// The padding brings this to 200028 bytes (10 + 17 + 200000 + 1), so a package can be altered at
// byte 100 or cut at byte 1000 and still begin like the real one.
const std::string NEW_PROGRAM = "#!/bin/sh\necho new version\n" + std::string(200000, '#') + "\n";

// Each test gets its own folder, server and installed program, while the two key pairs and the
// certificate are made once for the suite. A test first sets up routes with offer or server.route,
// then builds an updater with make_updater and drives it through check, download and install.
class UpdaterTest : public ::testing::Test {
 protected:
  // The folder comes first because both key pairs and the certificate are made inside it. The
  // second key pair exists to sign packages that the updater must turn down.
  static void SetUpTestSuite() {
    shared = new TempDir();
    key = new KeyPair(make_key(*shared, "release"));
    other = new KeyPair(make_key(*shared, "other"));
    certificate = new Certificate(make_certificate(*shared));
  }
  // Deletes in the reverse of the order of creation, so the folder goes after the keys and
  // certificate that were made in it.
  static void TearDownTestSuite() {
    delete certificate;
    delete other;
    delete key;
    delete shared;
  }
  static TempDir* shared;
  static KeyPair* key;
  static KeyPair* other;
  static Certificate* certificate;

  TempDir dir;
  // Built anew with each fixture object, after SetUpTestSuite has filled the certificate pointer.
  // The request list that tests count therefore holds one test's requests.
  TlsServer server{*certificate};
  // Initialised from dir, so it has to stay declared below it.
  std::string program = dir / "vorn";

  // The first test reads the mode 0755 back after an install, to see that the replaced program can
  // still be run.
  void SetUp() override { write_file(program, OLD_PROGRAM, 0755); }

  // Builds an updater that asks the local server and accepts packages signed with the release key.
  // With trust false the extra anchor is left out, and the connection is then refused over the
  // certificate.
  std::unique_ptr<Updater> make_updater(const std::string& version = "1.0.5", bool trust = true) {
    UpdaterSettings settings;
    settings.endpoints = {server.url("/update/{{target}}/{{arch}}/{{current_version}}")};
    settings.pubkey = base64(key->public_text());
    UpdaterEnvironment environment;
    environment.current_version = version;
    // Fixed rather than taken from the machine, because the routes and the platform key in offer
    // spell out x86_64.
    environment.arch = "x86_64";
    environment.executable = program;
    // Both limits are short so that the cases where the server stalls or dribbles its answer end
    // after seconds.
    environment.https.timeout_seconds = 2;
    environment.check_seconds = 2;
    if (trust) environment.https.extra_anchor_file = certificate->cert_file;
    return std::make_unique<Updater>(settings, environment);
  }

  // Serves a release of `version` whose package is `served`, signed (by `signer`) over `signed_content`.
  void offer(const std::string& version, const std::string& served, const std::string& signed_content,
             const KeyPair* signer = nullptr, const char* notes = "Faster start.\nFewer bugs.") {
    // What gets signed is written to a file of its own and is separate from what the server sends.
    // Passing different texts for the two gives a genuine signature that does not fit the served
    // package.
    std::string package_file = dir / ("package-" + version);
    write_file(package_file, signed_content);
    // A null signer means the release key, whose public half make_updater hands to the updater.
    std::string signature = sign(signer ? *signer : *key, package_file);
    nlohmann::json description = {{"version", version},
                                  {"pub_date", "2026-12-01T09:00:00Z"},
                                  {"platforms",
                                   {{"linux-x86_64", {{"url", server.url("/package")}, {"signature", signature}}}}}};
    // With null notes the field is absent from the description, not empty, and the offer then has
    // no notes at all.
    if (notes) description["notes"] = notes;
    // The path contains the running version, not the offered one, so an updater made with a
    // version other than 1.0.5 would not reach this description. Calling offer again puts the
    // newer release on the same path.
    server.route("/update/linux/x86_64/1.0.5", Reply{200, description.dump()});
    server.route("/package", Reply{200, served, "application/octet-stream"});
  }

  // A successful check may still hold no offer, hence the optional inside the result. A failed
  // check also returns nullopt here, but it marks the test as failed first, so the two cannot be
  // confused.
  std::optional<UpdateOffer> offered(Updater& updater) {
    auto found = updater.check();
    EXPECT_TRUE(found) << (found ? "" : found.error());
    return found ? found.value() : std::nullopt;
  }
};
TempDir* UpdaterTest::shared = nullptr;
KeyPair* UpdaterTest::key = nullptr;
KeyPair* UpdaterTest::other = nullptr;
Certificate* UpdaterTest::certificate = nullptr;

TEST_F(UpdaterTest, OffersANewerReleaseAndInstallsIt) {
  offer("1.0.6", NEW_PROGRAM, NEW_PROGRAM);
  auto updater = make_updater();
  auto found = offered(*updater);
  ASSERT_TRUE(found);
  // The three placeholders of the endpoint are filled in as linux, x86_64 and the running version.
  EXPECT_EQ(server.requests().front(), "/update/linux/x86_64/1.0.5");
  EXPECT_EQ(found->version, "1.0.6");
  EXPECT_EQ(found->current_version, "1.0.5");
  EXPECT_EQ(found->notes, "Faster start.\nFewer bugs.");
  EXPECT_EQ(found->date, "2026-12-01T09:00:00Z");
  // Compared as text, so the order of the keys counts as well. The rid is put in from the offer
  // because its number is chosen at run time, and the notes appear under the name body.
  EXPECT_EQ(offer_json(found),
            R"({"body":"Faster start.\nFewer bugs.","currentVersion":"1.0.5","date":"2026-12-01T09:00:00Z","rid":)" +
                std::to_string(found->rid) + R"(,"version":"1.0.6"})");

  std::vector<std::string> events;
  std::size_t chunks = 0;
  // The callback keeps each event as JSON and adds up the chunk lengths. The sum can match the
  // package size only if Started and Finished contribute nothing to it.
  auto done = updater->download_and_install(found->rid, [&](const DownloadEvent& e) {
    events.push_back(download_event_json(e));
    chunks += e.chunk_length;
  });
  ASSERT_TRUE(done) << done.error();
  // Started with the total, Progress per chunk adding up to it, Finished last.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), R"({"data":{"contentLength":)" + std::to_string(NEW_PROGRAM.size()) + R"(},"event":"Started"})");
  // The bounds leave out the first and last events, which are checked on their own. With five
  // events, for instance, it looks at indexes 1 to 3.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_NE(events[i].find("\"Progress\""), std::string::npos);
  EXPECT_EQ(events.back(), R"({"event":"Finished"})");
  EXPECT_EQ(chunks, NEW_PROGRAM.size());
  EXPECT_EQ(read_file(program), NEW_PROGRAM);
  struct stat info {};
  stat(program.c_str(), &info);
  // The mask keeps the special bits along with the permissions, so a setuid or sticky bit gained
  // in the install would fail here too.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // The offer is used up.
  EXPECT_EQ(updater->install(found->rid).error(), "This update is no longer offered; check for updates again.");
}

TEST_F(UpdaterTest, DownloadThenInstallInTwoSteps) {
  offer("1.1.0", NEW_PROGRAM, NEW_PROGRAM, nullptr, nullptr);
  auto updater = make_updater();
  auto found = offered(*updater);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->notes);
  // Asking too early is refused with a different text from that of a spent offer, and it does not
  // use the offer up: the same rid is downloaded and installed below.
  EXPECT_EQ(updater->install(found->rid).error(), "This update has not been downloaded yet.");
  // Without a callback the download runs the same way and reports no progress.
  ASSERT_TRUE(updater->download(found->rid, nullptr));
  EXPECT_EQ(read_file(program), OLD_PROGRAM);  // nothing installed yet
  ASSERT_TRUE(updater->install(found->rid));
  EXPECT_EQ(read_file(program), NEW_PROGRAM);
}

TEST_F(UpdaterTest, NoUpdateWhenTheServerSaysSoOrTheVersionIsNotNewer) {
  // Status 204 is a successful check without an offer, not an error.
  server.route("/update/linux/x86_64/1.0.5", Reply{204, ""});
  auto updater = make_updater();
  EXPECT_FALSE(offered(*updater));
  // Equal and older versions are no update. 1.0.5-rc.1 belongs here because a pre-release ranks
  // below the release it leads to.
  for (const char* version : {"1.0.5", "1.0.4", "1.0.5-rc.1", "0.9.0"}) {
    offer(version, NEW_PROGRAM, NEW_PROGRAM);
    EXPECT_FALSE(offered(*updater)) << version;
  }
  // One request for the 204 answer and one for each of the four versions, so each check really
  // asked the server again.
  EXPECT_EQ(server.requests().size(), 5u);
  // A pre-release of the next version is newer than the running release.
  offer("1.0.6-rc.1", NEW_PROGRAM, NEW_PROGRAM);
  EXPECT_TRUE(offered(*updater));
}

TEST_F(UpdaterTest, CheckFailuresHaveClearTexts) {
  // Each expected text is compared as a prefix, because some messages go on with details of the
  // transfer. The 2 MiB of blanks would not be valid JSON either, so its expected text also shows
  // that the size limit is applied before parsing. The case with 1000 announces more bytes than
  // the two it sends.
  struct Case {
    Reply reply;
    std::string error;
  } cases[] = {
      {Reply{500, "oops"}, "The update server answered 500 Internal Server Error."},
      {Reply{404, ""}, "The update server answered 404 Not Found."},
      {Reply{200, "{\"version\": "}, "The update server's answer is not valid JSON."},
      {Reply{200, "<html>hello</html>", "text/html"}, "The update server's answer is not valid JSON."},
      {Reply{200, std::string(2 * 1024 * 1024, ' ')}, "The update server's answer is larger than 1 MiB."},
      {Reply{200, "{}", "application/json", 1000}, "The transfer from the update server "},
      {Reply{200, "", "application/json", std::nullopt, true}, "The update server did not answer in time."},
      {Reply{200, std::string(100, ' '), "application/json", std::nullopt, false, 100},
       "The update server took too long to answer."},
  };
  // Each round replaces the route and uses a new updater, so nothing carries over from the failure
  // before it.
  for (const auto& c : cases) {
    server.route("/update/linux/x86_64/1.0.5", c.reply);
    auto found = make_updater()->check();
    ASSERT_FALSE(found) << c.error;
    EXPECT_EQ(found.error().substr(0, c.error.size()), c.error);
  }
}

TEST_F(UpdaterTest, AnUntrustedCertificateOrAStoppedServerFailsTheCheck) {
  offer("1.0.6", NEW_PROGRAM, NEW_PROGRAM);
  // Without the extra anchor the self-signed certificate is refused, as in every normal run.
  auto untrusted = make_updater("1.0.5", false)->check();
  ASSERT_FALSE(untrusted);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // error begins with the text without scanning the rest.
  EXPECT_EQ(untrusted.error().rfind("Could not connect securely to the update server: ", 0), 0u) << untrusted.error();

  UpdaterSettings settings;
  // Nothing is expected to listen on port 1 of the local machine, so the connection itself fails.
  // The text has to differ from the one for a refused certificate.
  settings.endpoints = {"https://127.0.0.1:1/update/{{target}}/{{arch}}/{{current_version}}"};
  settings.pubkey = base64(key->public_text());
  UpdaterEnvironment environment;
  environment.current_version = "1.0.5";
  environment.executable = program;
  auto down = Updater(settings, environment).check();
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().rfind("Could not reach the update server: ", 0), 0u) << down.error();
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheProgramAsItWas) {
  std::string tampered = NEW_PROGRAM;
  // One byte inside the padding changes and the length stays the same, so neither the size nor the
  // first lines of the script give the change away.
  tampered[100] = '!';
  struct Case {
    const char* name;
    std::string served;
    std::string signed_content;
    const KeyPair* signer;
    // The length the server announces when it differs from what it sends. If empty, the route made
    // by offer stays as it is.
    std::optional<std::size_t> announced;
    std::string error;
  } cases[] = {
      {"tampered", tampered, NEW_PROGRAM, nullptr, {}, "The update was refused: the package's signature does not verify."},
      {"wrong key", NEW_PROGRAM, NEW_PROGRAM, other, {}, "The update was refused: the package was signed with another key"},
      {"truncated file", NEW_PROGRAM.substr(0, 1000), NEW_PROGRAM, nullptr, {},
       "The update was refused: the package's signature does not verify."},
      {"cut-short transfer", NEW_PROGRAM.substr(0, 1000), NEW_PROGRAM, nullptr, NEW_PROGRAM.size(),
       "The transfer from the download server "},
  };
  // The truncated file and the cut-short transfer send the same 1000 bytes. The first arrives
  // complete and fails at the signature, while the second was announced as 200028 bytes and fails
  // as a transfer.
  for (const auto& c : cases) {
    offer("1.0.6", c.served, c.signed_content, c.signer);
    // Has to come after offer, which sets the package route itself and would overwrite this one.
    if (c.announced) server.route("/package", Reply{200, c.served, "application/octet-stream", c.announced});
    auto updater = make_updater();
    auto found = offered(*updater);
    ASSERT_TRUE(found) << c.name;
    auto done = updater->download_and_install(found->rid, nullptr);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().substr(0, c.error.size()), c.error) << c.name << ": " << done.error();
    EXPECT_EQ(read_file(program), OLD_PROGRAM) << c.name;
  }
}

TEST_F(UpdaterTest, AMalformedSignatureIsRefusedBeforeDownloading) {
  offer("1.0.6", NEW_PROGRAM, NEW_PROGRAM);
  // Replaces the description made by offer but leaves the package route in place, so a download
  // would find a file to fetch. The date and notes are left out, and the check still yields an
  // offer.
  nlohmann::json description = {
      {"version", "1.0.6"},
      {"platforms", {{"linux-x86_64", {{"url", server.url("/package")}, {"signature", "garbage"}}}}}};
  server.route("/update/linux/x86_64/1.0.5", Reply{200, description.dump()});
  auto updater = make_updater();
  auto found = offered(*updater);
  // The malformed signature does not stop the check; it comes to light when the download is asked
  // for.
  ASSERT_TRUE(found);
  auto done = updater->download_and_install(found->rid, nullptr);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().rfind("The update's signature is malformed: ", 0), 0u) << done.error();
  EXPECT_EQ(read_file(program), OLD_PROGRAM);
  // The refusal has to come before any package bytes are requested, which the server's request
  // list shows.
  for (const auto& path : server.requests()) EXPECT_NE(path, "/package");
}

TEST_F(UpdaterTest, AMissingPackageIsAnErrorWithoutProgress) {
  offer("1.0.6", NEW_PROGRAM, NEW_PROGRAM);
  server.route("/package", Reply{404, "gone", "text/plain"});
  auto updater = make_updater();
  auto found = offered(*updater);
  ASSERT_TRUE(found);
  int events = 0;
  auto done = updater->download_and_install(found->rid, [&](const DownloadEvent&) { ++events; });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "The download server answered 404 Not Found.");
  // Not even Started is reported, because the status is judged before progress begins.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(read_file(program), OLD_PROGRAM);
  // The offer stays and can be taken again once the package is there.
  server.route("/package", Reply{200, NEW_PROGRAM, "application/octet-stream"});
  EXPECT_TRUE(updater->download_and_install(found->rid, nullptr));
  EXPECT_EQ(read_file(program), NEW_PROGRAM);
}

TEST_F(UpdaterTest, OnlyTheLatestOfferCanBeInstalled) {
  offer("1.0.6", NEW_PROGRAM, NEW_PROGRAM);
  auto updater = make_updater();
  // Two checks find the same release, yet each hands out its own rid and the later one makes the
  // earlier invalid. The page must therefore use the rid of its latest check.
  auto first = offered(*updater);
  auto second = offered(*updater);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->rid, second->rid);
  EXPECT_EQ(updater->download(first->rid, nullptr).error(), "This update is no longer offered; check for updates again.");
  EXPECT_TRUE(updater->download_and_install(second->rid, nullptr));
}

// The page's calls: answers as the page reads them, progress on the channel the call named.
TEST_F(UpdaterTest, ThePagesCallsAnswerJsonAndReportProgressOnTheirChannel) {
  offer("1.0.6", NEW_PROGRAM, NEW_PROGRAM);
  UpdaterBridge bridge;
  bridge.updater = std::shared_ptr<Updater>(make_updater());
  bridge.spawn = [](std::function<void()> task) { task(); };  // run at once, in order
  std::vector<std::pair<std::int64_t, std::string>> sent;
  bridge.send = [&](std::int64_t channel, std::string json) { sent.emplace_back(channel, std::move(json)); };
  // Sends one call through the bridge and returns its answer as success flag and text. Because
  // spawn runs the task at once, the answer is there when handle returns. If none came, the
  // fallback pair lets the test go on to its comparisons.
  auto call = [&](const std::string& op, nlohmann::json args) {
    std::optional<std::pair<bool, std::string>> answer;
    shell::Responder responder([&](bool ok, std::string text) { answer = {ok, std::move(text)}; });
    bridge.handle(op, args, responder);
    EXPECT_TRUE(answer) << op;
    return answer.value_or(std::pair<bool, std::string>{false, "no answer"});
  };

  auto [ok, text] = call("check", nlohmann::json::object());
  ASSERT_TRUE(ok) << text;
  // This local name hides the fixture's offer method for the rest of the test, so the later route
  // is set on the server directly.
  auto offer = nlohmann::json::parse(text);
  EXPECT_EQ(offer["version"], "1.0.6");
  EXPECT_EQ(call("download_and_install", {{"channel", 7}}),
            (std::pair<bool, std::string>{false, "updater.download_and_install needs the update's rid"}));
  // A rid given as a string is refused with the same text as a missing one: it has to be a JSON
  // number.
  EXPECT_EQ(call("install", {{"rid", "1"}}), (std::pair<bool, std::string>{false, "updater.install needs the update's rid"}));
  EXPECT_EQ(call("rollback", {{"rid", 1}}), (std::pair<bool, std::string>{false, "updater.rollback is not available"}));

  // An install has no value to give back, so success is answered with JSON null. The progress goes
  // to channel 7 and not into the answer.
  EXPECT_EQ(call("download_and_install", {{"rid", offer["rid"]}, {"channel", 7}}), (std::pair<bool, std::string>{true, "null"}));
  ASSERT_GE(sent.size(), 3u);
  for (const auto& [channel, json] : sent) EXPECT_EQ(channel, 7);
  EXPECT_EQ(nlohmann::json::parse(sent.front().second)["event"], "Started");
  EXPECT_EQ(nlohmann::json::parse(sent.back().second), nlohmann::json({{"event", "Finished"}}));
  EXPECT_EQ(read_file(program), NEW_PROGRAM);

  // With nothing to offer, check succeeds with null, which the page can tell from a failure by the
  // flag.
  server.route("/update/linux/x86_64/1.0.5", Reply{204, ""});
  EXPECT_EQ(call("check", nlohmann::json::object()), (std::pair<bool, std::string>{true, "null"}));
}

TEST(UpdaterSettings, AreReadFromTheConfiguration) {
  auto good = parse_updater_settings(
      {{"endpoints", {"https://u.example/update/{{target}}/{{arch}}/{{current_version}}"}},
       {"pubkey", "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkNCNzZENDlGQ0RFMzEyMgpSV1FpTWQ3OFNXMjNMT1VC"
                  "enowVW5CQ3FNNktMR2kydHBlYWZyTHo1Q3FtRzZGcnloUlZXOU9ubAo="}});
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->endpoints.size(), 1u);
  // Reuses the key that was just accepted, so the key cannot be the reason for refusing the plain
  // http address.
  EXPECT_FALSE(parse_updater_settings({{"endpoints", {"http://u.example/x"}}, {"pubkey", good->pubkey}}));

  // The build's own settings: one https endpoint with the three placeholders, a usable key.
  auto config = nlohmann::json::parse(UPDATER_JSON);
  auto built = parse_updater_settings(config["updater"]);
  ASSERT_TRUE(built) << built.error();
  ASSERT_EQ(built->endpoints.size(), 1u);
  EXPECT_NE(built->endpoints[0].find("/update/{{target}}/{{arch}}/{{current_version}}"), std::string::npos);
  EXPECT_EQ(built->pubkey.size(), 152u);
  EXPECT_TRUE(is_https(config["changelog"].get<std::string>()));
  // An empty endpoint list is refused even with a good key, since there would be no server to ask.
  EXPECT_FALSE(parse_updater_settings({{"endpoints", nlohmann::json::array()}, {"pubkey", good->pubkey}}));
  EXPECT_FALSE(parse_updater_settings({{"endpoints", {"https://u.example/x"}}, {"pubkey", "bm9wZQ=="}}));
}

}  // namespace
