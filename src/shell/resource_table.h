// Resources the page holds by id (an update offer, for instance); the page releases one with
// "plugin:resources|close". Thread-safe: plugins add from worker threads.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace pavix::shell {

using ResourceId = uint32_t;

class ResourceTable {
 public:
  ResourceId add(std::any resource);
  // A copy of the resource, or nullopt when the id is unknown or closed.
  std::optional<std::any> get(ResourceId id) const;
  // false when the id is unknown.
  bool close(ResourceId id);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<ResourceId, std::any> resources_;
  ResourceId next_ = 1;
};

}  // namespace pavix::shell
