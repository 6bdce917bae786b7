#pragma once
#include <chrono>
#include <string>

namespace repo_service {

/// Which Subversion tools the repository operations run and how long each run may take.
/// Read and checked once at start-up (the optional section [svn] of the configuration) and
/// passed to every operation that starts a tool, so tests can point them at a temporary
/// root or a stand-in tool. A plain value; safe to share read-only between threads.
struct SvnTools {
  std::string svnadmin = "svnadmin";  // found on PATH unless it holds a "/"
  std::string svn = "svn";
  std::string svnauthz = "svnauthz";
  /// A tool still running after this is stopped and its call fails.
  std::chrono::milliseconds timeout{60000};
};

}  // namespace repo_service
