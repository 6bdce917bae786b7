#pragma once
#include <stdexcept>
#include <string>

namespace initialize {

/// A start-up step that cannot go on throws this with the exact message the operator
/// sees; main writes it to standard error and exits with status 2.
struct StartupError : std::runtime_error {
  explicit StartupError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace initialize
