// kelvoran-demo-service: the service stand-in as a program, for the demo run and the
// end-to-end tests. Prints one JSON line on stdout once it serves, then runs until SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "demo_catalog.hpp"
#include "jobs_listing.hpp"
#include "demo_service/server.hpp"

namespace {

constexpr std::string_view USAGE = R"(usage: kelvoran-demo-service [options]
  --state-dir DIR          where the CA and certificate live (default: ./demo-state)
  --port N                 port on 127.0.0.1 (default: 0, any free port)
  --pin PIN                the sign-in PIN (default: 123456)
  --threads N              server threads (default: 4)
  --token TEXT             accept this bearer token too (repeatable)
  --empty-catalog          start without the demo items
  --no-hop                 answer HOP availability with false
  --update-version V       offer an update: its version,
  --update-package FILE      the package,
  --update-signature FILE    its minisign signature file,
  --update-notes TEXT        release notes (optional),
  --update-pub-date DATE     publication date (optional)
Ready line: {"origin","ca_file","pin","port","state_dir","control_token","token"})";

// Ends with status 2, which sets a wrong command line apart from the status 1 of a server that
// fails to start. [[noreturn]] lets the value lambda in main call it on a path that returns
// nothing.
[[noreturn]] void usage_error(const std::string& message) {
  std::cerr << "kelvoran-demo-service: " << message << "\n" << USAGE << "\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  demo_service::Server::Options options;
  options.state_dir = "demo-state";
  demo_service::Account account;
  demo_service::UpdateRelease update;
  std::vector<std::string> tokens;
  bool seed = true;
  bool hop = true;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Advances the loop's own index, so an option's value is not read as the next option: for
    // "--port 8080" at i = 1 it returns argv[2] and leaves i at 2. arg still names the option,
    // which the error messages need.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--state-dir") options.state_dir = value();
      else if (arg == "--port") options.port = static_cast<std::uint16_t>(std::stoul(value()));
      else if (arg == "--pin") account.pin = value();
      else if (arg == "--threads") options.threads = static_cast<unsigned>(std::stoul(value()));
      else if (arg == "--token") tokens.push_back(value());
      else if (arg == "--empty-catalog") seed = false;
      else if (arg == "--no-hop") hop = false;
      else if (arg == "--update-version") update.version = value();
      else if (arg == "--update-package") update.package_file = value();
      else if (arg == "--update-signature") update.signature_file = value();
      else if (arg == "--update-notes") update.notes = value();
      else if (arg == "--update-pub-date") update.pub_date = value();
      else if (arg == "--help" || arg == "-h") {
        std::cout << USAGE << "\n";
        return 0;
      } else {
        usage_error("unknown option " + std::string(arg));
      }
    } catch (const std::logic_error&) {
      // std::stoul throws invalid_argument for text that is no number and out_of_range for one too
      // large; both derive from std::logic_error.
      usage_error("bad value for " + std::string(arg));
    }
  }

  // Blocked before the server's threads exist, so that only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the peer has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    // A relative directory, the default included, is resolved against the working directory at
    // start.
    options.state_dir = std::filesystem::absolute(options.state_dir);
    demo_service::Server server(options);
    // Set before seeding, because seeding that reads server.account(), as seed_demo_packs does,
    // copies the name and user id at that moment.
    server.set_account(account);
    server.set_hop_available(hop);
    for (auto& t : tokens) server.accept_token(std::move(t));
    if (seed) {
      demo_service::seed_demo_catalog(server);
      demo_service::seed_dashboard_catalog(server);
    }
    // A version or a package is enough to offer an update; notes, a date or a signature alone are
    // not.
    if (!update.version.empty() || !update.package_file.empty()) server.set_update(update);

    // Built after the account, tokens and items are in place, so whoever waits for this line finds
    // them. The port comes from the server rather than the options, where 0 asks for any free one.
    const nlohmann::json ready{{"origin", server.origin()},
                               {"ca_file", server.ca_file().string()},
                               {"pin", account.pin},
                               {"port", server.port()},
                               {"state_dir", server.state_dir().string()},
                               {"control_token", server.control_token()},
                               {"token", server.issue_token()}};
    // std::endl flushes, which a piped stdout needs for the waiting process to see the line at
    // once.
    std::cout << ready.dump() << std::endl;

    int received = 0;
    // Holds the main thread until a stop signal; leaving the block then destroys the server.
    sigwait(&stop_signals, &received);
  } catch (const std::exception& e) {
    std::cerr << "kelvoran-demo-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
