#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/context.h"
#include "http/router.h"

namespace http {

class StaticFiles;

/// Tunables of the HTTP layer; the defaults are the production values.
struct ServerOptions {
  int io_threads = 2;                       // parse, write, static files
  int worker_threads = 8;                   // routed chains: blocking SQLite work
  int child_process_threads = 4;            // routed chains that run child processes (Runs::kChildProcesses)
  std::size_t body_limit = 1024 * 1024;     // larger bodies get 413
  std::size_t header_limit = 16 * 1024;     // a larger request head gets 431
  int request_timeout_seconds = 30;         // a request (headers and body) must arrive within this
  int idle_timeout_seconds = 60;            // a kept-alive connection with no new request is closed
  // Connections over either bound are closed as soon as they are accepted; the total is
  // lowered further to fit the process's descriptor limit (see BoundForDescriptorLimit).
  std::size_t max_connections = 512;
  std::size_t max_connections_per_address = 128;
  // Under pressure (over 3/4 of a bound), a connection whose request head has not arrived
  // within this many seconds is closed, idle kept-alive ones included.
  int pressure_header_timeout_seconds = 5;
  bool debug = false;                       // report a failure to listen
};

/// What the writers' thread does around its chains (Runs::kWrites). Both run on that thread.
struct WriterHooks {
  /// Runs one write chain by calling `chain` once; `queued` is when its request arrived, so
  /// that a limit on how long a write may wait can count the time spent in the queue.
  std::function<void(std::chrono::steady_clock::time_point queued, const std::function<void()>& chain)> around;
  /// Runs whenever the queue has emptied (after a burst of writes); a failure is written to
  /// standard error and serving goes on.
  std::function<void()> idle;
};

/// The HTTP server: Beast connections on a few I/O threads, routed chains on a worker pool,
/// answers posted back to their connection. Every request passes the access log, failure
/// recovery, the refusal of other origins' writes and the router-wide steps; a failure in any
/// step becomes a 500 with an empty body and the server goes on. Requests it cannot read are
/// answered 400 (431 for a head over the limit, 413 for a body over it, 417 for an unknown
/// expectation) and the connection is closed. Configure (Use, Static) before Run; Run blocks.
class Server {
 public:
  Server(const Router& router, ServerOptions options);
  ~Server();

  /// Adds a step that runs for every request before routing (session layer, cross-origin layer).
  void Use(Step step);
  /// Serves files below `directory` under `url_prefix` ("/static") for GET and HEAD.
  void Static(std::string url_prefix, std::string directory);
  /// What the writers' thread (Runs::kWrites) does besides running chains; set before Run.
  void SetWriterHooks(WriterHooks hooks);
  /// Runs `job` on the pool kept for child processes (Runs::kChildProcesses), in turn with
  /// the chains queued there: for tool work that no request waits for. A failure is written
  /// to standard error and serving goes on. Safe from any thread until the server is destroyed;
  /// a job still queued then is dropped.
  void PostChildProcessJob(std::function<void()> job);

  /// Listens on every interface at `port` and serves until the process ends. Returns false
  /// at once when listening fails (port in use, or outside 0..65535).
  bool Run(std::int64_t port);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
