// The core's outside interfaces implemented over the host's objects: the
// diagnostic-shell client, the port table, the VRF database, standard
// output and class-level name lists.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/self_calls.h"
#include "common/services.h"
#include "common/system.h"
#include "python/convert.h"
#include "python/object.h"

namespace py {

// Every adapter keeps the interpreter object it stands for.
class Wrapped {
 public:
  explicit Wrapped(Object o) : object_(std::move(o)) {}
  virtual ~Wrapped() = default;
  const Object& object() const { return object_; }

 private:
  Object object_;
};

// The object behind an adapter, or None.
template <class I>
Object object_of(const std::shared_ptr<I>& adapter) {
  if (auto* w = dynamic_cast<const Wrapped*>(adapter.get())) return w->object();
  return Object::none();
}

std::shared_ptr<nv::DiagShell> diag_shell(Object client);
// The machine as the module's globals reach it: programs run as the
// interpreter's subprocess.check_output would run them, and shell lines as
// its os.system, natively while the module's `subprocess` and `os` and the
// functions of theirs that those use are the ones bound when the module
// loaded, and through whatever the host has bound there otherwise.  Files
// are tested and read natively.
std::shared_ptr<nv::System> host_system(Object globals);
std::shared_ptr<nv::PortTable> port_table(Object table);
std::shared_ptr<nv::NameSet> name_set(Object names);
std::shared_ptr<nv::VrfDb> vrf_db(Object db);
// Writes go to whatever sys.stdout is at the time of the write.
std::shared_ptr<nv::Console> sys_stdout();
// A list found as attribute `name` of `holder` each time it is used; the
// holder is borrowed (it holds what holds the list).
std::shared_ptr<nv::DeviceList> attribute_list(PyObject* holder, std::string name);

// The checker's own object as the core calls its methods (see
// nv::SelfCalls): `self` is borrowed (it holds the caller), `methods` maps
// the name of each of its class's methods to the class's own callable.
std::shared_ptr<nv::SelfCalls> self_calls(PyObject* self, Object methods);

// How a module makes one of its outside objects: the class found from one of
// the module's globals through a chain of attributes ({"os", "path",
// "join"} is os.path.join), called with these keywords only.
struct Maker {
  std::vector<std::string> path;
  std::vector<std::pair<std::string, Object>> keywords;
};

// The checker's three outside objects, each made when the core asks for it
// from whatever the module's globals hold at that time.
struct OutsideMakers {
  Maker port_table, vrf_db, shell;
};
std::shared_ptr<nv::ServiceFactory> services_from_globals(Object globals, OutsideMakers makers);

// The host's checks as a method's argument, for the call: that object,
// whatever it is; only its calls can fail.  Made in the call's own
// argument storage.
class PeerArg final : public nv::PeerChecks, public Wrapped {
 public:
  using Wrapped::Wrapped;
  nv::Value check_orig_mroute(const nv::Value& asic, const nv::Value& src,
                              const nv::Value& grp) override;
  nv::Value check_term_mroute(const nv::Value& src, const nv::Value& grp) override;
};
template <>
struct Convert<nv::PeerChecks> {
  static PeerArg from(PyObject* o) { return PeerArg(Object::borrow(o)); }
};

// An iterable of texts as a method's argument: that object, held for the
// call, used through the interpreter's own operations.  A list or tuple of
// plain texts is read in place, which is what those operations would do.
class TextsArg final : public nv::TextIterable {
 public:
  explicit TextsArg(Object o) : o_(std::move(o)) {}
  void for_each(Each f) const override;
  bool empty() const override;
  bool contains(std::string_view text) const override;
  bool equals(const Item& item, std::string_view text) const override;

 private:
  Object o_;
};
template <>
struct Convert<nv::TextIterable> {
  static TextsArg from(PyObject* o) { return TextsArg(Object::borrow(o)); }
};

// An iterable of keys as a method's argument (None when left out): that
// object, held for the call, walked by the interpreter's own iteration.
class KeysArg final : public nv::KeyIterable {
 public:
  explicit KeysArg(Object o) : o_(std::move(o)) {}
  bool truth() const override { return o_ && py::truth(o_.get()); }
  void for_each(nv::FunctionRef<void(const nv::Value&)> f) const override;

 private:
  Object o_;
};
template <>
struct Convert<nv::KeyIterable> {
  static KeysArg from(PyObject* o) { return KeysArg(Object::borrow(o)); }
  static KeysArg missing() { return KeysArg(Object()); }
};

}  // namespace py
