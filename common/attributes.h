// The checker's attributes as the core reads them.  The host may delete any
// of them (reading one then is the host's AttributeError) or replace it at
// any time, so what is read is held for the reader's use: a container as a
// handle on its storage, an outside object by its shared pointer, anything
// else by value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "common/containers.h"
#include "common/errors.h"
#include "common/value.h"

namespace nv {

// The multicast checkers' Asic is a plain class of the host; this is its
// interpreter's wording for a missing attribute.
inline Error missing_attribute(const char* name) {
  return Error(ErrorKind::Attribute, std::string("Asic instance has no attribute '") + name + "'");
}

template <class T>
auto need(const std::optional<T>& attr, const char* name) {
  if (!attr) throw missing_attribute(name);
  if constexpr (is_container_v<T>) return attr->share();
  else return T(*attr);
}

// The truth of a flag attribute, as the host's `if` takes it.
inline bool need_truth(const std::optional<Flag>& attr, const char* name) {
  if (!attr) throw missing_attribute(name);
  return static_cast<bool>(*attr);
}

template <class T>
std::shared_ptr<T> need(const std::shared_ptr<T>& attr, const char* name) {
  if (!attr) throw missing_attribute(name);
  return attr;
}

}  // namespace nv
