/*
 * Checks ParseCommandLine through a helper that puts a program name in front, so each case lists
 * only the real arguments. One table pairs accepted argument lists with the action and config path
 * they give; the other pairs refused lists with the argument the error must name. Every refusal
 * must come back as a single line of text.
 */
#include "app/initialize/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using initialize::CommandLine;
using initialize::ParseCommandLine;
using Action = CommandLine::Action;
using testing::HasSubstr;

// Index 0 of argv is the program name and is never read as an option; args.data() stays valid
// because args lives until the call returns.
std::variant<CommandLine, std::string> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tarn-manager");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Accepted) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    std::string config;
  };
  // Without --config the path falls back to ./config/config.ini. A repeated --version is accepted,
  // and --help after --check-config still gives kHelp.
  const std::vector<Case> cases = {
      {{}, Action::kServe, "./config/config.ini"},
      {{"--config", "/etc/tarn/c.ini"}, Action::kServe, "/etc/tarn/c.ini"},
      {{"--config=rel/c.ini"}, Action::kServe, "rel/c.ini"},
      {{"--check-config"}, Action::kCheckConfig, "./config/config.ini"},
      {{"--check-config", "--config", "x.ini"}, Action::kCheckConfig, "x.ini"},
      {{"--version"}, Action::kVersion, "./config/config.ini"},
      {{"--version", "--version"}, Action::kVersion, "./config/config.ini"},
      {{"-h"}, Action::kHelp, "./config/config.ini"},
      {{"--check-config", "--help"}, Action::kHelp, "./config/config.ini"},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<CommandLine>(parsed).action, c.action);
    EXPECT_EQ(std::get<CommandLine>(parsed).config_path, c.config);
  }
}

TEST(CommandLine, RefusedWithOneLineNamingTheArgument) {
  // --version followed by --check-config is refused, though --version twice is not. An empty
  // --config value is refused whether it is the next argument or comes after '='.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--port", "80"}, "--port"},
      {{"serve"}, "serve"},
      {{"--config"}, "--config"},
      {{"--config", ""}, "--config"},
      {{"--config="}, "--config"},
      {{"--version", "--check-config"}, "--check-config"},
  };
  for (const auto& [args, named] : cases) {
    auto parsed = Parse(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << named;
    const std::string& error = std::get<std::string>(parsed);
    EXPECT_THAT(error, HasSubstr(named));
    // No newline anywhere, so the message fits one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
