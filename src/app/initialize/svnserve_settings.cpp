#include "app/initialize/svnserve_settings.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/initialize/setting_keys.h"
#include "app/initialize/startup_error.h"

namespace initialize {
namespace {

constexpr std::string_view kSection = "svnserve";
constexpr int kDefaultPort = 3690;

[[noreturn]] void Refuse(std::string_view key, std::string_view what) {
  throw StartupError("配置文件：[svnserve] " + std::string(key) + std::string(what));
}

bool AllOf(std::string_view text, std::string_view allowed_punctuation) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || allowed_punctuation.find(c) != std::string_view::npos;
  });
}

// A host name or an IPv4 or IPv6 address, as svnserve and svn take them: these characters
// only, so no blank, "/", "@" or option-like text reaches an argument list or an address.
bool IsHost(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  return AllOf(host, ".-:");
}

// The same, or an IPv6 address in brackets as it stands in an svn address.
bool IsPublicHost(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string_view inner = host.substr(1, host.size() - 2);
    return inner.find(':') != std::string_view::npos && AllOf(inner, ":.");
  }
  return IsHost(host);
}

std::string AbsoluteRoot(const std::string& root) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(root, error);
  if (error) Refuse("root", "无法解析为绝对路径（" + error.message() + "）！");
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

hosting::SvnserveSettings ReadSvnserveSettings(const global::IniFile& ini) {
  hosting::SvnserveSettings settings;
  const global::IniSection* section = ini.FirstSection(kSection);
  if (section == nullptr) return settings;

  const auto enabled = global::ParseBool(section->Key("enabled"));
  if (!enabled) Refuse("enabled", "应该是true或false！");
  settings.enabled = *enabled;

  const std::string root = section->HasKey("root") ? section->Key("root") : "data/svn";
  if (root.empty()) Refuse("root", "不能为空！");
  settings.root = AbsoluteRoot(root);

  settings.listen_port = static_cast<int>(RangeKey(*section, "listen_port", 1, 65535, kDefaultPort));

  // An empty listen_host is the default: every address.
  if (!section->Key("listen_host").empty()) {
    settings.listen_host = section->Key("listen_host");
    if (!IsHost(settings.listen_host)) Refuse("listen_host", "应该是主机名或IP地址！");
  }
  if (section->HasKey("public_host")) {
    settings.public_host = section->Key("public_host");
    if (!IsPublicHost(settings.public_host)) Refuse("public_host", "应该是主机名或IP地址！");
  }
  return settings;
}

}  // namespace initialize
