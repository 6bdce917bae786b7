#pragma once

namespace global {

/// True when the configuration's `debug` key reads as true. Looked up at each use (the
/// configuration is read-only after start-up, so this is safe from any thread).
bool IsDebug();

}  // namespace global
