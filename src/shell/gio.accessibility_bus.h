// The accessibility bus as the web engine will reach it, settled before GTK starts. gio only.
#pragma once

#include "shell/engine_runtime.h"

namespace pavix::shell {

// A session that handed the program a link as its runtime folder has likely put its
// accessibility bus behind the same link, where the engine's sandbox cannot bind the bus's
// folder and ends the program. Where AT_SPI_BUS_ADDRESS (or, unset, the session's
// org.a11y.Bus) names a socket reached through a link, the engine gets the resolved address.
void resolve_accessibility_bus_link(EngineRuntime& runtime);

}  // namespace pavix::shell
