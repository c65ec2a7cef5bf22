// The generated page-file table; only the page-file lookup includes this.
#pragma once

#include "config/app_context.h"
#include "config/perfect_hash.h"

namespace pavix::config::generated {

extern const PageFiles kPageFiles;
extern const phash::Table kPageFileTable;

}  // namespace pavix::config::generated
