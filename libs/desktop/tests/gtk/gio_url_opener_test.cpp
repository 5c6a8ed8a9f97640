/*
 * Checks URL opening against GIO's real handler lookup. SetUp builds private XDG folders with a
 * script registered as the browser, a test opens a URL, and wait_for_opened collects what the
 * script wrote.
 */
#include "desktop/gtk/gio_url_opener.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A home of the test's own whose default handler for https is a script that writes down the
// URL it was given.
class GioUrlOpenerTest : public testing::Test {
 protected:
  // The environment is changed before any opener is created, because GLib remembers the XDG
  // folders once it has read them.
  void SetUp() override {
    char tmpl[] = "/tmp/url-opener-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    fs::path script = root_ / "browser.sh";
    // The script writes to a temporary name and then renames it, so whoever waits for "opened"
    // never reads a half-written file. printf '%s' adds no newline, which lets the test compare
    // the text exactly.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (root_ / "opened.tmp").string() << "'\nmv '"
                          << (root_ / "opened.tmp").string() << "' '" << (root_ / "opened").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // %u is replaced by the URL when the handler starts, and the script receives it as $1.
    std::ofstream(root_ / "data/applications/test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
           "x-scheme-handler/http=test-browser.desktop\n";
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);  // no system handlers
    ::setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The handler runs as a separate process and may finish after open() has returned, hence the
  // polling.
  std::string wait_for_opened() {
    while (!fs::exists(root_ / "opened")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(root_ / "opened");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_;
};

TEST_F(GioUrlOpenerTest, OpensTheUrlInTheDefaultHandler) {
  auto opener = desktop::create_gio_url_opener();
  // The "#/hub" part must reach the handler unchanged.
  const std::string url = "https://app.example.com/account/#/hub";
  auto result = opener->open(url);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(wait_for_opened(), url);
}

TEST_F(GioUrlOpenerTest, NoHandlerAnswersTheSystemsError) {
  auto opener = desktop::create_gio_url_opener();
  auto result = opener->open("x-no-such-scheme://example");
  ASSERT_FALSE(result.has_value());
  // The wording belongs to the system, so only its presence is checked.
  EXPECT_FALSE(result.error().empty());
}

}  // namespace
