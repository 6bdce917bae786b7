/*
 * Reads the unnamed section's debug key; false when ParseBool yields nothing.
 */
#include "app/global/run_mode.h"

#include "app/global/ini.h"

namespace global {

bool IsDebug() { return ParseBool(INI().Section("").Key("debug")).value_or(false); }

}  // namespace global
