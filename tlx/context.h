// What every subcommand shares: the global options, the deadline of the
// whole invocation, and where its report goes.
#ifndef TOLMA_TLX_CONTEXT_H
#define TOLMA_TLX_CONTEXT_H

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output.h"

namespace CLI {
class App;
}

struct Context {
  // --output-format: "text", "json" or "json-pretty".
  std::string output_format = "text";
  // --timeout SECONDS; unset means the subcommand's own default.
  std::optional<double> timeout;
  // --socket NAME; empty means TOLMA_SSI_SOCKET, else the library's default.
  std::string socket;
  // The subcommand that runs, as on the command line ("lock drive"); names
  // it in the messages of the watchdog.
  std::string command;
  // The exit status of the subcommand that ran.
  int exit_status = 0;
  // How the watchdog reports a gateway that did not answer in time: the
  // exit status, and what goes to standard output for a message (by
  // default the JSON error document in the JSON formats). A contract of
  // other programs (the changer scripts) sets its own.
  int no_answer_exit = 3;
  // Whether an exchange whose time runs out after its request was
  // acknowledged cancels the request (not for the cancel itself).
  bool cancel_when_late = true;
  // When set, what the watchdog reports in place of a gateway that did not
  // answer (the message, and members added to the JSON error document).
  std::string watchdog_message;
  Json watchdog_extra;
  std::function<std::string(const std::string& message)> no_answer_stdout;
  // The subcommands that stand for groups of tlx-full (delegation.h); none
  // in tlx-full itself.
  std::vector<const CLI::App*> delegated;

  Output output() const { return Output(output_format); }

  // The set-up of every invocation that talks to the gateway: checks
  // --timeout (more than 0, at most a day) and the socket, then starts the
  // clock. Returns an empty string, or the usage error; nothing was sent.
  std::string set_up_requests(double default_seconds);

  // Starts the clock of the invocation: every exchange after this ends by
  // --timeout (or `default_seconds` when no --timeout was given).
  void start_clock(double default_seconds);
  // Seconds left until the deadline (negative once it passed).
  double remaining() const;
  double limit() const { return limit_seconds; }

  // Checks the socket to talk to and puts it in TOLMA_SSI_SOCKET for the
  // client library. Returns an empty string, or why the socket is not usable.
  std::string prepare_socket() const;
  // The socket requests go to, as the client library will read it.
  std::string socket_name() const;

 private:
  std::chrono::steady_clock::time_point deadline{};
  double limit_seconds = 0;
};

#endif
