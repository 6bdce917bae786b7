#include "http/access_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace http {
namespace {

std::mutex g_output_mutex;

std::string LocalStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d - %H:%M:%S", &local);
  return buffer;
}

std::string Duration(std::chrono::steady_clock::duration took) {
  double us = std::chrono::duration<double, std::micro>(took).count();
  char buffer[32];
  if (us < 1000) {
    std::snprintf(buffer, sizeof buffer, "%.3fµs", us);
  } else if (us < 1000000) {
    std::snprintf(buffer, sizeof buffer, "%.3fms", us / 1000);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3fs", us / 1000000);
  }
  return buffer;
}

}  // namespace

void WriteAccessLog(int status, std::chrono::steady_clock::duration took, std::string_view client,
                    std::string_view method, std::string_view path) {
  char line[2048];
  int n = std::snprintf(line, sizeof line, "[TARN] %s | %3d | %13s | %15.*s | %-7.*s \"%.*s\"\n", LocalStamp().c_str(),
                        status, Duration(took).c_str(), static_cast<int>(client.size()), client.data(),
                        static_cast<int>(method.size()), method.data(),
                        static_cast<int>(std::min<size_t>(path.size(), 1900)), path.data());
  if (n <= 0) return;
  std::lock_guard lock(g_output_mutex);
  std::fwrite(line, 1, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1), stdout);
  std::fflush(stdout);
}

void WriteRecoveryLog(std::string_view what, std::string_view method, std::string_view path) {
  std::lock_guard lock(g_output_mutex);
  std::fprintf(stderr, "[Recovery] %s panic recovered: %.*s (%.*s %.*s)\n", LocalStamp().c_str(),
               static_cast<int>(what.size()), what.data(), static_cast<int>(method.size()), method.data(),
               static_cast<int>(path.size()), path.data());
  std::fflush(stderr);
}

}  // namespace http
