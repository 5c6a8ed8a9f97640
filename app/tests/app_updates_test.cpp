// The update commands against the service stand-in, with a key pair made for the test.
#include "app_updates.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app_data.hpp"
#include "demo_service/server.hpp"
#include "desktop/testing/fake_backend.hpp"
#include "runtime/runtime.hpp"
#include "updater/testing/test_signer.hpp"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using updater::testing::TestSigner;

constexpr const char* PACKAGE_PATH = "/api/app/package/kelvoran-0.2.1";

class AppUpdatesTest : public ::testing::Test {
 protected:
  // One key pair serves the whole suite; tests that need a foreign key make a second signer.
  static void SetUpTestSuite() { signer_ = new TestSigner(); }
  static void TearDownTestSuite() { delete signer_; }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvoran-updates-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    executable_ = dir_ / "kelvoran";
    // Known contents, so a test can tell an untouched executable from a replaced one.
    std::ofstream(executable_) << "the running program";
    start_app(TestSigner::base64(signer_->public_key_file()));
  }
  void TearDown() override {
    // The application ends before the folder with its executable is removed.
    app_.reset();
    fs::remove_all(dir_);
  }

  // Builds the application anew around the given key. SetUp calls it with the suite's key, and a
  // test may call it again to change the key; the service and the folder stay as they are.
  void start_app(const std::string& public_key) {
    app_.reset();
    desktop::Builder builder;
    builder.setup([this, public_key](const desktop::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(AppData{server_.origin()});
      app.manage(PendingUpdate());
      updater::UpdaterSettings settings;
      settings.current_version = "0.2.0";
      settings.public_key = public_key;
      // Installations replace this file in the temporary folder, not the running test program.
      settings.executable = executable_;
      settings.extra_ca_file = server_.ca_file().string();
      auto core = updater::make_updater_core(std::move(settings));
      // A core that cannot be made fails the set-up with its own text.
      if (!core) return std::unexpected(core.error());
      app.manage(AppUpdater{std::move(*core)});
      return {};
    });
    desktop::Context context;
    context.config.identifier = "com.kelvoran.test";
    context.package.version = "0.2.0";
    app_.emplace(std::move(builder), std::move(context));
  }

  // The feed offers `version`: `package` is what is served, `signature` the signature file.
  void offer(const std::string& version, const std::string& package, const std::string& signature,
             std::optional<std::string> notes = "Faster HOP downloads.",
             std::optional<demo_service::Fault> package_fault = std::nullopt) {
    // The file name stays the same whatever version is offered, and matches the end of
    // PACKAGE_PATH. The version that counts is the one in the feed.
    std::ofstream(dir_ / "kelvoran-0.2.1", std::ios::binary | std::ios::trunc) << package;
    std::ofstream(dir_ / "kelvoran-0.2.1.minisig", std::ios::binary | std::ios::trunc) << signature;
    demo_service::UpdateRelease release;
    release.version = version;
    release.notes = std::move(notes);
    release.pub_date = "2026-12-30T10:00:00Z";
    release.package_file = dir_ / "kelvoran-0.2.1";
    release.signature_file = dir_ / "kelvoran-0.2.1.minisig";
    server_.set_update(release);
    // Each offer starts without faults, so a test that adds a fault by hand has to do it after
    // this call.
    server_.clear_faults();
    if (package_fault) {
      package_fault->match = PACKAGE_PATH;
      // This fault holds for each package request, unlike those the tests add themselves, which
      // are used up by one request.
      package_fault->times = demo_service::Fault::ALWAYS;
      server_.add_fault(*package_fault);
    }
  }
  // Signs exactly the bytes that are served, the case of an honest release.
  void offer(const std::string& version, const std::string& package) {
    offer(version, package, signer_->sign(package));
  }

  desktop::AppHandle handle() { return app_->handle(); }
  // Returned by value, yet install() finds what an earlier fetch() stored through another copy, so
  // the copies have to share one held update.
  PendingUpdate pending() { return handle().state<PendingUpdate>(); }
  std::expected<std::optional<AppUpdateMetadata>, AppUpdateError> fetch() {
    return runtime::block_on(fetch_update(handle(), pending()));
  }
  // Runs the command to its end on the calling thread. Each call opens a channel with the next
  // number, 1 for the first, so that events() can tell its messages from those of earlier
  // installs.
  std::expected<void, AppUpdateError> install() {
    desktop::Channel channel(handle().core(), "main", ++channel_id_);
    return runtime::block_on(install_update(update_lock_, pending(), channel));
  }
  std::expected<void, AppUpdateError> restart() { return runtime::block_on(restart_update(update_lock_, handle(), pending())); }
  // The messages of the last install's channel.
  std::vector<desktop::Json> events() {
    // Channel messages reach the page through the main thread; let what was sent arrive.
    app_->backend().run_on_main([] {});
    std::vector<desktop::Json> messages;
    for (const auto& message : app_->backend().channel_messages()) {
      // End marks are left out, so the last element is the final event that the command itself
      // sent.
      if (message.channel == channel_id_ && !message.end) messages.push_back(message.message);
    }
    return messages;
  }
  std::string executable_text() const {
    std::ifstream in(executable_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static TestSigner* signer_;
  demo_service::Server server_;
  fs::path dir_;
  fs::path executable_;
  // Installing and restarting need the write side and do not wait for it; a read hold plays a
  // running download.
  std::shared_ptr<runtime::TryRwLock> update_lock_ = std::make_shared<runtime::TryRwLock>();
  std::optional<desktop::testing::FakeApp> app_;
  // Number of the latest install's channel; 0 until the first install.
  std::uint64_t channel_id_ = 0;
};
TestSigner* AppUpdatesTest::signer_ = nullptr;

// Works for each command's result. A success gives a text of its own, so an unexpected success
// fails the comparison with a readable message instead of reading an error that is not there.
std::string error_text(const auto& result) { return result ? std::string("(success)") : result.error().text(); }

TEST_F(AppUpdatesTest, FindsInstallsAndRestartsIntoANewerVersion) {
  // 300 * 1024 is 307200 bytes, the file size expected in the "Started" event below.
  const std::string package(300 * 1024, 'k');
  offer("0.2.1", package);

  const auto found = fetch();
  ASSERT_TRUE(found) << error_text(found);
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(to_json(**found), desktop::Json::parse(
                                  R"({"version":"0.2.1","currentVersion":"0.2.0","notes":"Faster HOP downloads."})"));

  const auto installed = install();
  ASSERT_TRUE(installed) << error_text(installed);
  EXPECT_EQ(executable_text(), package);

  const auto messages = events();
  // "Started", at least one "Progress" and "Finished".
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), desktop::Json::parse(R"({"event":"Started","data":{"filesize":307200}})"));
  EXPECT_EQ(messages.back(), desktop::Json::parse(R"({"event":"Finished"})"));
  std::uint64_t previous = 0;
  // Skips the first and the last message. Writing i + 1 < size avoids size() - 1, which would wrap
  // around for an empty list.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    ASSERT_EQ(messages[i]["event"], "Progress");
    const auto transferred = messages[i]["data"]["transferred"].get<std::uint64_t>();
    // Strictly greater, so neither a repeated nor an empty step may be reported; starting from 0
    // applies this to the first step too.
    EXPECT_GT(transferred, previous);
    EXPECT_DOUBLE_EQ(messages[i]["data"]["percentage"].get<double>(), transferred * 100.0 / package.size());
    previous = transferred;
  }
  // The last step has to account for the whole package.
  EXPECT_EQ(previous, package.size());

  const auto request = server_.requests_to(PACKAGE_PATH).at(0);
  EXPECT_EQ(request.header("Accept"), "application/octet-stream");
  EXPECT_EQ(request.header("User-Agent"), updater::updater_user_agent());

  // Installed is final: checks store nothing, a second install has nothing to install.
  const auto again = fetch();
  ASSERT_TRUE(again);
  // The offer is still reported, because the running program's version remains 0.2.0; it is only
  // not held for installing.
  EXPECT_TRUE(again->has_value());
  EXPECT_EQ(error_text(install()), "there is no pending update");

  // A program that cannot be started anew is answered so, and this one runs on with the
  // lock free again.
  app_->backend().fail_restart(true);
  EXPECT_EQ(error_text(restart()), "fake: cannot start the program");
  EXPECT_TRUE(app_->running());
  EXPECT_FALSE(app_->backend().restart_requested());
  // The hold taken here ends with the statement, so the restart below can have the lock.
  EXPECT_TRUE(update_lock_->try_write());

  app_->backend().fail_restart(false);
  const auto restarted = restart();
  ASSERT_TRUE(restarted) << error_text(restarted);
  // The request is looked at once the application has ended.
  app_->wait_for_exit();
  EXPECT_TRUE(app_->backend().restart_requested());
}

TEST_F(AppUpdatesTest, NothingNewerClearsTheHeldUpdate) {
  offer("0.2.1", "package");
  ASSERT_TRUE(fetch().value().has_value());
  // In semantic versioning, 0.2.0-rc.1 comes before 0.2.0, and build metadata such as "+build.9"
  // does not count in the order. None of the four is therefore newer than the running 0.2.0.
  for (const char* version : {"0.2.0", "0.1.9", "0.2.0-rc.1", "0.2.0+build.9"}) {
    offer(version, "package");
    const auto none = fetch();
    // Finding nothing newer is a success without a value, not an error.
    ASSERT_TRUE(none) << error_text(none);
    EXPECT_FALSE(none->has_value()) << version;
  }
  // The update held from the first check is gone, although that check had succeeded.
  EXPECT_EQ(error_text(install()), "there is no pending update");
  EXPECT_EQ(executable_text(), "the running program");

  // A feed with nothing to offer answers "No Content".
  offer("0.2.1", "package");
  ASSERT_TRUE(fetch().value().has_value());
  server_.clear_update();
  const auto nothing = fetch();
  ASSERT_TRUE(nothing) << error_text(nothing);
  EXPECT_FALSE(nothing->has_value());
  EXPECT_EQ(error_text(install()), "there is no pending update");
}

TEST_F(AppUpdatesTest, LegacySignaturesAreAcceptedToo) {
  // In minisign's legacy form the signature covers the file itself instead of its BLAKE2b hash, so
  // the verifier has to accept both kinds.
  offer("0.2.1", "new program", signer_->sign("new program", true));
  ASSERT_TRUE(fetch().value().has_value());
  const auto installed = install();
  ASSERT_TRUE(installed) << error_text(installed);
  EXPECT_EQ(executable_text(), "new program");
}

TEST_F(AppUpdatesTest, FeedWithoutNotesGivesEmptyNotes) {
  offer("0.3.0", "package", signer_->sign("package"), std::nullopt);
  const auto found = fetch();
  ASSERT_TRUE(found) << error_text(found);
  ASSERT_TRUE(found->has_value());
  // Notes missing from the feed become an empty text, so the page gets a string and not null.
  EXPECT_EQ((*found)->notes, "");
  EXPECT_EQ(to_json(**found)["notes"], "");
}

TEST_F(AppUpdatesTest, InstallWaitsForNoDownloadButRefusesWhileOneRuns) {
  offer("0.2.1", "new program");
  ASSERT_TRUE(fetch().value().has_value());
  {
    // The read hold lasts until the end of this block and plays a running download.
    auto download = update_lock_->try_read();
    ASSERT_TRUE(download);
    EXPECT_EQ(error_text(install()), "downloads or an update are in progress");
    EXPECT_EQ(error_text(restart()), "downloads or an update are in progress");
  }
  // The refusal came before any package request.
  EXPECT_TRUE(server_.requests_to(PACKAGE_PATH).empty());
  // No new check is needed: a refusal over the lock leaves the held update in place, unlike a
  // failed download or signature.
  const auto installed = install();
  ASSERT_TRUE(installed) << error_text(installed);
  EXPECT_EQ(executable_text(), "new program");
  // The write hold is gone with the command.
  EXPECT_TRUE(update_lock_->try_read());
}

TEST_F(AppUpdatesTest, UntrustedPackagesAreNeverInstalled) {
  // In both cases the signature is genuine but made over other bytes than those served. "new prog"
  // is the start of "new program", which shows that a matching beginning is not enough.
  const struct {
    const char* name;
    std::string served;
    std::string signed_bytes;
  } cases[] = {
      {"tampered", "new program, changed on the way", "new program"},
      {"truncated", "new prog", "new program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round needs a new offer and check, because the failed install before it dropped the
    // held update.
    offer("0.2.1", c.served, signer_->sign(c.signed_bytes));
    ASSERT_TRUE(fetch().value().has_value());
    EXPECT_EQ(error_text(install()), "the update package's signature is invalid");
    EXPECT_EQ(executable_text(), "the running program");
    // The failed update is gone until the next check.
    EXPECT_EQ(error_text(install()), "there is no pending update");
    // A failed installation does not open the way to a restart.
    EXPECT_EQ(error_text(restart()), "restart is available only after a successful installation");
  }

  // Signed by another key.
  TestSigner stranger;
  // The signature fits these bytes, so the key alone is wrong, and that case has a message of its
  // own.
  offer("0.2.1", "new program", stranger.sign("new program"));
  ASSERT_TRUE(fetch().value().has_value());
  EXPECT_EQ(error_text(install()), "the update package was signed with another key");
  EXPECT_EQ(executable_text(), "the running program");
}

TEST_F(AppUpdatesTest, WithoutAConfiguredKeyEveryPackageIsRefusedBeforeItIsFetched) {
  start_app("");
  offer("0.2.1", "new program");
  // The check works without a key; the refusal comes only at installation.
  ASSERT_TRUE(fetch().value().has_value());
  EXPECT_EQ(error_text(install()), "no update public key is configured, so no package is trusted");
  EXPECT_EQ(executable_text(), "the running program");
  // Nothing was downloaded just to be thrown away.
  EXPECT_TRUE(server_.requests_to(PACKAGE_PATH).empty());
}

TEST_F(AppUpdatesTest, ARedirectToPlainHttpIsRefusedForTheFeedAndThePackage) {
  // The stand-in speaks only https, so nothing would answer there; the address is refused
  // before any request is made.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_.port());
  offer("0.2.1", "new program");
  // Each fault here is used up by one request, so the next request for the same path gets the
  // normal answer.
  demo_service::Fault feed_moved;
  feed_moved.match = std::string(UPDATE_FEED_PATH);
  feed_moved.redirect_to = plain + std::string(UPDATE_FEED_PATH);
  server_.add_fault(feed_moved);
  EXPECT_EQ(error_text(fetch()), "the update feed address must use HTTPS");

  ASSERT_TRUE(fetch().value().has_value());  // the fault was for one request
  demo_service::Fault package_moved;
  package_moved.match = PACKAGE_PATH;
  package_moved.redirect_to = plain + PACKAGE_PATH;
  server_.add_fault(package_moved);
  // The redirect is refused at its target, although the address given in the feed was fine. This
  // failure also drops the held update, hence the new check before the next install.
  EXPECT_EQ(error_text(install()), "the package address must use HTTPS");
  EXPECT_EQ(executable_text(), "the running program");

  // A redirect that stays on https is followed.
  ASSERT_TRUE(fetch().value().has_value());
  // This redirect leads back to the same path. The fault is spent on the first request, so the
  // second gets the package and not another redirect.
  demo_service::Fault package_elsewhere;
  package_elsewhere.match = PACKAGE_PATH;
  package_elsewhere.redirect_to = server_.origin() + PACKAGE_PATH;
  server_.add_fault(package_elsewhere);
  const auto installed = install();
  EXPECT_TRUE(installed) << error_text(installed);
  EXPECT_EQ(executable_text(), "new program");
}

TEST_F(AppUpdatesTest, UnannouncedLengthReportsZeroPercent) {
  const std::string package(200 * 1024, 'n');
  demo_service::Fault chunked;
  // Without a Content-Length the updater cannot know the size in advance.
  chunked.no_content_length = true;
  offer("0.2.1", package, signer_->sign(package), "notes", chunked);
  ASSERT_TRUE(fetch().value().has_value());
  const auto installed = install();
  ASSERT_TRUE(installed) << error_text(installed);

  const auto messages = events();
  ASSERT_GE(messages.size(), 3u);
  // A file size of 0 stands for an unannounced length.
  EXPECT_EQ(messages.front(), desktop::Json::parse(R"({"event":"Started","data":{"filesize":0}})"));
  std::uint64_t previous = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    // With no total to divide by, the percentage stays 0 while the byte count goes on growing.
    EXPECT_EQ(messages[i]["data"]["percentage"].get<double>(), 0.0);
    EXPECT_GT(messages[i]["data"]["transferred"].get<std::uint64_t>(), previous);
    previous = messages[i]["data"]["transferred"].get<std::uint64_t>();
  }
  // All 204800 bytes are counted even though their number was never announced.
  EXPECT_EQ(previous, package.size());
}

TEST_F(AppUpdatesTest, MoreBytesThanAnnouncedStayAtOneHundredPercent) {
  const std::string package(64 * 1024, 'm');
  demo_service::Fault longer;
  // Up to 96 KiB arrive where 64 KiB were announced. Uncapped, the percentage would run up to
  // 98304 * 100 / 65536 = 150.
  longer.extra_bytes = 32 * 1024;
  offer("0.2.1", package, signer_->sign(package), "notes", longer);
  ASSERT_TRUE(fetch().value().has_value());
  (void)install();  // the extra bytes break the signature; the progress is what matters here

  // Starting values that fail the checks after the loop if no "Progress" message comes at all.
  double last = -1;
  std::uint64_t transferred = 0;
  for (const auto& message : events()) {
    if (message["event"] != "Progress") continue;
    last = message["data"]["percentage"].get<double>();
    transferred = message["data"]["transferred"].get<std::uint64_t>();
    EXPECT_LE(last, 100.0);
  }
  // Shows that the surplus really arrived; otherwise the cap would not have been tested.
  EXPECT_GT(transferred, package.size());
  EXPECT_EQ(last, 100.0);
}

TEST_F(AppUpdatesTest, ServerFailuresAnswerTheUpdatersText) {
  demo_service::Fault missing;
  missing.status = 404;
  missing.body = "{}";
  offer("0.2.1", "new program", signer_->sign("new program"), "notes", missing);
  ASSERT_TRUE(fetch().value().has_value());
  // The backquotes are part of the updater's text.
  EXPECT_EQ(error_text(install()), "`Download request failed with status: 404 Not Found`");
  // A failed download drops the held update just as a bad signature does.
  EXPECT_EQ(error_text(install()), "there is no pending update");

  // Removes the lasting package fault, leaving only the feed faults that follow.
  server_.clear_faults();
  demo_service::Fault broken;
  broken.match = std::string(UPDATE_FEED_PATH);
  broken.status = 500;
  server_.add_fault(broken);
  // The feed fault is spent on this check, so the next fault alone decides the one after it.
  const auto failed = fetch();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppUpdateError::Kind::Updater);
  EXPECT_EQ(failed.error().text(), "the update feed answered with status 500 Internal Server Error");

  demo_service::Fault garbage;
  garbage.match = std::string(UPDATE_FEED_PATH);
  garbage.status = 200;
  // Valid JSON with status 200, so only the check of the field's type can reject it.
  garbage.body = "{\"version\": 5}";
  server_.add_fault(garbage);
  EXPECT_EQ(error_text(fetch()), "the update feed is invalid: \"version\" is not a text");
}

TEST_F(AppUpdatesTest, RestartNeedsASuccessfulInstallation) {
  // Nothing has been checked or installed in this application yet.
  EXPECT_EQ(error_text(restart()), "restart is available only after a successful installation");
  EXPECT_FALSE(app_->backend().restart_requested());
  EXPECT_TRUE(app_->running());
  // The refused restart let go of the lock.
  EXPECT_TRUE(update_lock_->try_write());
}

TEST(AppUpdateRecords, WriteTheirJsonForms) {
  EXPECT_EQ(to_json(AppUpdateDownloadEvent::started(42)),
            desktop::Json::parse(R"({"event":"Started","data":{"filesize":42}})"));
  EXPECT_EQ(to_json(AppUpdateDownloadEvent::progress(12.5, 5)),
            desktop::Json::parse(R"({"event":"Progress","data":{"percentage":12.5,"transferred":5}})"));
  // Compared as text: the event has no "data" member, not even an empty one.
  EXPECT_EQ(to_json(AppUpdateDownloadEvent::finished()).dump(), R"({"event":"Finished"})");
  EXPECT_EQ(update_percentage(0, 0), 0.0);
  // A total of 0 means an unknown size and gives 0 instead of a division by zero.
  EXPECT_EQ(update_percentage(50, 0), 0.0);
  EXPECT_EQ(update_percentage(1, 3), 100.0 / 3.0);
  // 10 of 5 bytes would be 200 percent and is capped.
  EXPECT_EQ(update_percentage(10, 5), 100.0);
  EXPECT_EQ(AppUpdateError::updater("x").text(), "x");
}

}  // namespace
}  // namespace kelvoran
