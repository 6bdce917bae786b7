/*
 * Builds and searches the route table. A RouteGroup carries a joined path prefix and a guard list;
 * each registration builds one chain from the group's guards, then the call's own guards, then the
 * handler, and gives it to Router::Add, which files it under its full path. Find maps a method and
 * path to a route, or to a redirect to the path that differs by a trailing slash.
 */
#include "http/router.h"

#include <cstdio>

namespace http {

// Example: "/api/" + "/user" and "/api" + "user" both give "/api/user"; an empty path keeps the
// prefix, or "/" when both are empty.
std::string JoinPath(std::string_view prefix, std::string_view path) {
  if (path.empty()) return std::string(prefix.empty() ? "/" : prefix);
  std::string joined(prefix);
  if (!joined.empty() && joined.back() == '/' && path.front() == '/') joined.pop_back();
  if ((joined.empty() || joined.back() != '/') && path.front() != '/') joined.push_back('/');
  joined.append(path);
  return joined;
}

// Parent guards come first, so they run before the child group's.
RouteGroup RouteGroup::Group(std::string_view prefix, std::vector<Step> guards) const {
  std::vector<Step> all = guards_;
  all.insert(all.end(), guards.begin(), guards.end());
  return RouteGroup(router_, JoinPath(prefix_, prefix), std::move(all));
}

void RouteGroup::GET(std::string_view path, std::string handler_name, Step handler, std::vector<Step> guards,
                     Runs runs) const {
  Handle("GET", path, std::move(handler_name), std::move(handler), std::move(guards), runs);
}

void RouteGroup::POST(std::string_view path, std::string handler_name, Step handler, std::vector<Step> guards,
                      Runs runs) const {
  Handle("POST", path, std::move(handler_name), std::move(handler), std::move(guards), runs);
}

void RouteGroup::Handle(std::string_view method, std::string_view path, std::string handler_name, Step handler,
                        std::vector<Step> guards, Runs runs) const {
  Route route{std::string(method), JoinPath(prefix_, path), std::move(handler_name), guards_, runs};
  route.chain.insert(route.chain.end(), guards.begin(), guards.end());
  route.chain.push_back(std::move(handler));
  router_->Add(std::move(route));
}

void Router::Add(Route route) {
  if (debug_) {
    std::printf("[TARN-debug] %-7s %-45s --> %s (%zu handlers)\n", route.method.c_str(), route.path.c_str(),
                route.handler_name.c_str(), route.chain.size());
  }
  // A second route with the same path and method is kept, but Find returns only the first one.
  routes_[route.path].push_back(std::move(route));
}

Match Router::Find(std::string_view method, std::string_view path) const {
  auto exact = routes_.find(std::string(path));
  if (exact != routes_.end()) {
    for (const Route& route : exact->second) {
      if (route.method == method) return {Match::Kind::kRoute, &route, {}};
    }
    // The path exists but not for this method: not found, with no slash redirect tried.
    return {};
  }
  // A path that differs from a route of the same method only by a trailing slash is sent there.
  std::string other(path);
  // "/" cannot lose its slash, so it is tried as "//".
  if (other.size() > 1 && other.back() == '/') {
    other.pop_back();
  } else {
    other.push_back('/');
  }
  auto near = routes_.find(other);
  if (near != routes_.end()) {
    for (const Route& route : near->second) {
      if (route.method == method) return {Match::Kind::kRedirect, nullptr, other};
    }
  }
  return {};
}

}  // namespace http
