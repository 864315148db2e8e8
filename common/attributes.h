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

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The value of the multicast checker's attribute `name`, held by `attr` (an
// optional, a pointer or a handle, false when the attribute is missing),
// with the AttributeError of the host's classic class Asic.  (The VXLAN
// checker reads its attributes through the interpreter's getattr.)
[[noreturn, gnu::cold, gnu::noinline]] inline void throw_missing(const char* name) {
  throw missing_attribute("Asic", name, ClassStyle::Classic);
}

template <class A>
inline auto need(const A& attr, const char* name) {
  if (!attr) throw_missing(name);
  if constexpr (!is_optional<A>::value) {
    return A(attr);
  } else if constexpr (is_container_v<typename A::value_type>) {
    return attr->share();
  } else {
    return typename A::value_type(*attr);
  }
}

// The truth of a flag attribute, as the host's `if` takes it.
inline bool need_truth(const std::optional<Flag>& attr, const char* name) {
  if (!attr) throw_missing(name);
  return static_cast<bool>(*attr);
}

}  // namespace nv
