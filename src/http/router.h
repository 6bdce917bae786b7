#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/context.h"

namespace http {

/// Where a route's chain runs. Chains may block on SQLite and so run on the worker pool; a
/// chain that only reads the session and answers can run on the connection's own I/O
/// thread and save two thread hand-overs; a chain that waits on child processes runs on a
/// small pool of its own, where such chains queue among themselves (the number of
/// concurrent children stays bounded and the worker pool stays free for the database).
/// A chain that changes the database runs on the one writers' thread, one after another in
/// the order they came: the engine lets one writer in at a time anyway, and writes waiting
/// for a lock (another process may hold it) then wait in that queue, never on the threads
/// that reads and sign-ins need.
enum class Runs { kOnWorkerPool, kInline, kChildProcesses, kWrites };

/// One registered route: the handler's name (for the debug listing) and its chain of steps,
/// guards first, handler last.
struct Route {
  std::string method;
  std::string path;
  std::string handler_name;
  std::vector<Step> chain;
  Runs runs = Runs::kOnWorkerPool;
};

class Router;

/// A path prefix with the guards that stand before every route registered through it.
/// Guards are copied into each route at registration, so add them before the routes.
class RouteGroup {
 public:
  RouteGroup Group(std::string_view prefix, std::vector<Step> guards = {}) const;
  void GET(std::string_view path, std::string handler_name, Step handler, std::vector<Step> guards = {},
           Runs runs = Runs::kOnWorkerPool) const;
  void POST(std::string_view path, std::string handler_name, Step handler, std::vector<Step> guards = {},
            Runs runs = Runs::kOnWorkerPool) const;
  void Handle(std::string_view method, std::string_view path, std::string handler_name, Step handler,
              std::vector<Step> guards = {}, Runs runs = Runs::kOnWorkerPool) const;

 private:
  friend class Router;
  RouteGroup(Router* router, std::string prefix, std::vector<Step> guards)
      : router_(router), prefix_(std::move(prefix)), guards_(std::move(guards)) {}
  Router* router_;
  std::string prefix_;
  std::vector<Step> guards_;
};

/// What the router decided for a method and path.
struct Match {
  enum class Kind { kRoute, kRedirect, kNotFound } kind = Kind::kNotFound;
  const Route* route = nullptr;
  std::string redirect_path;  // for kRedirect: the registered path the request differs from by a slash
};

/// The route table: exact paths, no parameters. Built once at start-up, then only read,
/// so lookups are safe from any number of threads.
class Router {
 public:
  explicit Router(bool debug = false) : debug_(debug) {}
  RouteGroup Root() { return RouteGroup(this, "", {}); }
  void Add(Route route);
  Match Find(std::string_view method, std::string_view path) const;

 private:
  bool debug_;
  // path -> routes of that path, one per method
  std::unordered_map<std::string, std::vector<Route>> routes_;
};

/// Joins a group prefix and a relative path the way route paths are written ("/api" + "/user").
std::string JoinPath(std::string_view prefix, std::string_view path);

}  // namespace http
