// The page's resource table.
#include "shell/resource_table.h"

namespace pavix::shell {

ResourceId ResourceTable::add(std::any resource) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and go up by one for each add, so an id is not handed out again after close.
  ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::optional<std::any> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  if (it == resources_.end()) {
    return std::nullopt;
  }
  // Returns a copy of the std::any, which the caller keeps after the lock is released or the entry
  // is closed.
  return it->second;
}

bool ResourceTable::close(ResourceId id) {
  std::lock_guard lock(mutex_);
  return resources_.erase(id) == 1;
}

void ResourceTable::clear() {
  std::lock_guard lock(mutex_);
  resources_.clear();
}

}  // namespace pavix::shell
