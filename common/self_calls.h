// The checker's methods called as the host's code calls them: through the
// object, so that what a subclass, an instance attribute or a patched class
// put in a method's place is what runs.  While nothing is overridden the
// core calls its own C++ directly.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/value.h"

namespace nv {

// A method of the checker by the name the host calls it.
struct MethodName {
  explicit constexpr MethodName(const char* name) : name(name) {}
  const char* name;
  mutable void* binding = nullptr;  // what the binding keeps of the name
};

// The checker's object as the host holds it, implemented by the binding.
class SelfCalls {
 public:
  virtual ~SelfCalls() = default;
  // Whether none of the class's methods is overridden in the object's class
  // or shadowed by an attribute of the object, now.
  virtual bool all_own() = 0;
  // Whether self.<name> is the class's own method now.
  virtual bool own(const MethodName& m) = 0;
  // self.<name>(args...)
  virtual Value call(const MethodName& m, const Args& args) = 0;
  // getattr(self, name)
  virtual Value attr(const MethodName& m) = 0;
};

// How the core reaches its own methods: directly while nothing is
// overridden (as the host's call that is running found it when it began),
// else by asking the object, one method at a time.
class Dispatch {
 public:
  SelfCalls* calls = nullptr;  // none without a binding: always direct

  bool own(const MethodName& m) const { return native_ || !calls || calls->own(m); }
  Value call(const MethodName& m, const Args& args) const { return calls->call(m, args); }
  // self.<name>(args...) whether or not it is the class's own (a step that
  // the host's code takes through the object every time); false without a
  // binding, for the caller to run its own.
  bool always(const MethodName& m, const Args& args) const {
    if (!calls) return false;
    calls->call(m, args);
    return true;
  }
  // The span of one of the host's calls: whether everything is the class's
  // own is decided at its start.  Calls nest (the host's code can call the
  // checker while the checker runs).
  class HostCall {
   public:
    explicit HostCall(Dispatch& d) : d_(d), was_(d.native_) {
      d.native_ = !d.calls || d.calls->all_own();
    }
    ~HostCall() { d_.native_ = was_; }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

   private:
    Dispatch& d_;
    bool was_;
  };

 private:
  bool native_ = true;
};

// What a method the host overrode gave, as its caller uses it.
std::string text_result(const Value& v, const char* method);
long int_result(const Value& v, const char* method);
// a, b, ... = v, with the interpreter's messages for a count that differs.
std::vector<Value> unpack_result(const Value& v, size_t n);

}  // namespace nv
