// The library's single entry: assembles the application on the shell and runs it.
#pragma once

namespace pavix {

// Must be called on the process's main thread; never returns.
[[noreturn]] void run();

}  // namespace pavix
