/*
 * Connects host Python objects to the nv interfaces the checkers call. Each Wrapped adapter holds
 * one host object and turns an interface call into a method call on it, converting the reply back
 * and raising TypeError when its type is wrong. HostSystem runs commands natively unless the
 * module's subprocess or os bindings have changed since it was made, and then goes through them.
 * ObjectCalls lets C++ call a checker's methods through its Python object, so overrides win, and
 * tells when none exist.
 */
#include "python/adapters.h"

#include <cstring>

#include "python/classes.h"
#include "python/module.h"
#include "python/operations.h"

namespace py {

namespace {

Object call_method(const Object& o, const char* name, const Object& args) {
  return o.call_method(name, args);
}

Object call_method(const Object& o, const char* name, const Object& args, const Object& kwargs) {
  return o.call_method(name, args, kwargs);
}

class Shell : public nv::DiagShell, public Wrapped {
 public:
  using Wrapped::Wrapped;

  // Sends cmd to the client's run method and returns the reply as bytes: a unicode reply is
  // encoded as ASCII, and any other non-str reply raises TypeError naming the type the client
  // returned.
  nv::ShellOutput run(const std::string& cmd) override {
    PyObject* r = call_run(cmd);
    if (!r) {
      // The client's time-out is its I/O error; the caller decides what it
      // means.  Anything else travels on untouched.
      bool timeout = pending_matches(PyExc_IOError);
      nv::ForeignError e = fetch_error();
      if (timeout) throw nv::ShellTimeout(e.payload(), "shell command timed out");
      throw e;
    }
    Object out = Object::steal(r);
    if (PyUnicode_Check(r)) out = Object::steal(PyUnicode_AsASCIIString(r));
    if (!PyString_Check(out.get()))
      raise(PyExc_TypeError, "diagnostic shell returned " + std::string(Py_TYPE(r)->tp_name));
    // text points into out's buffer; ownership of out passes to the ShellOutput, whose deleter
    // drops it, so the view stays valid as long as the reply.
    std::string_view text(PyString_AS_STRING(out.get()),
                          static_cast<size_t>(PyString_GET_SIZE(out.get())));
    // The reply holds the string; dropping the reply drops the reference.
    return nv::ShellOutput(text, out.release(), [](void* o) { Py_DECREF(static_cast<PyObject*>(o)); });
  }

  // PyObject_CallMethod(client, "run", "(s#)", ...) without its per-call
  // name object and format parsing: this runs thousands of times per
  // construction.  The method is looked up on every call, since the host
  // may replace it, and a non-callable attribute fails with the same text.
  PyObject* call_run(const std::string& cmd) {
    static PyObject* const name = PyString_InternFromString("run");
    if (!name) return nullptr;
    PyObject* func = PyObject_GetAttr(object().get(), name);
    if (!func) return nullptr;
    PyObject* r = nullptr;
    if (!PyCallable_Check(func)) {
      PyErr_Format(PyExc_TypeError, "attribute of type '%.200s' is not callable",
                   Py_TYPE(func)->tp_name);
    } else {
      // A method bound to the client is called as its function with the
      // client first, as the interpreter's own call of a bound method does;
      // this saves the bound method's second argument tuple.
      PyObject* self = nullptr;
      PyObject* target = func;
      // Only a method with a bound instance is split; an unbound method or a plain function is
      // called with the command alone.
      if (PyMethod_Check(func) && PyMethod_GET_SELF(func)) {
        self = PyMethod_GET_SELF(func);
        target = PyMethod_GET_FUNCTION(func);
      }
      // With a bound method the tuple is (client, cmd) and n = 2; otherwise it is (cmd) and n = 1,
      // and the text always goes in the last slot.
      const Py_ssize_t n = self ? 2 : 1;
      if (PyObject* args = PyTuple_New(n)) {
        PyObject* text = PyString_FromStringAndSize(cmd.data(), static_cast<Py_ssize_t>(cmd.size()));
        if (text) {
          if (self) {
            // PyTuple_SET_ITEM steals a reference and self is borrowed from func, so it is
            // increfed first.
            Py_INCREF(self);
            PyTuple_SET_ITEM(args, 0, self);
          }
          PyTuple_SET_ITEM(args, n - 1, text);
          r = PyObject_Call(target, args, nullptr);
        }
        // Dropping the tuple releases self and text; if text failed, the tuple's deallocation
        // skips its empty slots.
        Py_DECREF(args);
      }
    }
    Py_DECREF(func);
    return r;
  }

  // Calls gettable(table, fields=True, start=start, entries=entries), takes item row of the reply
  // and that item's key field, and requires the value to be an integer; row 0 is the reply's first
  // item.
  long gettable_int(const std::string& table, long start, long entries, size_t row,
                    const std::string& field) override {
    Object kwargs = Object::steal(PyDict_New());
    // The dict takes its own references, so the temporary integers can go at the end of each line.
    PyDict_SetItemString(kwargs.get(), "fields", Py_True);
    PyDict_SetItemString(kwargs.get(), "start", integer(start).get());
    PyDict_SetItemString(kwargs.get(), "entries", integer(entries).get());
    Object rows = call_method(object(), "gettable", Object::tuple_of(str(table)), kwargs);
    Object first = Object::steal(PySequence_GetItem(rows.get(), static_cast<Py_ssize_t>(row)));
    Object value = Object::steal(PyObject_GetItem(first.get(), str(field).get()));
    if (!is_integer(value.get()))
      raise(PyExc_TypeError, field + " of memory table " + table + " is not an integer");
    return to_long(value.get());
  }
};

class Names : public nv::NameSet, public Wrapped {
 public:
  using Wrapped::Wrapped;
  bool contains(const std::string& name) override { return py::contains(object(), str(name)); }
};

class Ports : public nv::PortTable, public Wrapped {
 public:
  using Wrapped::Wrapped;
  // The reply is wrapped as another NameSet, so its lookups also go to the host.
  std::shared_ptr<nv::NameSet> get_linux_ports() override {
    return name_set(call_method(object(), "get_linux_ports", Object()));
  }
  std::string bcm2linux(const std::string& dport) override {
    return to_text(call_method(object(), "bcm2linux", Object::tuple_of(str(dport))).get());
  }
  std::string logical2dport(long logical_port) override {
    return to_text(
        call_method(object(), "logical2dport", Object::tuple_of(integer(logical_port))).get());
  }
};

class Vrfs : public nv::VrfDb, public Wrapped {
 public:
  using Wrapped::Wrapped;
  std::string vrf_id2name(long id) override {
    return to_text(call_method(object(), "vrf_id2name", Object::tuple_of(integer(id))).get());
  }
};

// Holds no stream: every write goes to whatever current_stdout() returns at that moment, so the
// host's redirection of standard output is followed.
class Stdout : public nv::Console {
 public:
  void write(std::string_view text) override {
    current_stdout().call_method("write", Object::tuple_of(str(text)));
  }
};

class AttributeList : public nv::DeviceList {
 public:
  // holder is borrowed and must outlive the list; the attribute name is interned once here.
  AttributeList(PyObject* holder, std::string name)
      : holder_(holder), name_(Object::steal(PyString_InternFromString(name.c_str()))) {}
  void append(const std::string& dev) override { py::append(list(), str(dev)); }
  bool contains(const std::string& dev) override {
    Object l = list();
    // A list of plain texts is searched as `in` would search it, without
    // making a text of dev; anything else is asked.
    if (PyList_CheckExact(l.get())) {
      // Stops at the first item that is not an exact str; an earlier match still returns true, as
      // `in` would. For ["lo", 3] and dev "eth0", 3 clears plain and the host's `in` decides.
      bool plain = true;
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(l.get()) && plain; ++i) {
        PyObject* item = PyList_GET_ITEM(l.get(), i);
        if (!PyString_CheckExact(item)) plain = false;
        else if (static_cast<size_t>(PyString_GET_SIZE(item)) == dev.size() &&
                 std::memcmp(PyString_AS_STRING(item), dev.data(), dev.size()) == 0)
          return true;
      }
      // Every item was a plain text and none matched.
      if (plain) return false;
    }
    return py::contains(l, str(dev));
  }

 private:
  // Read from the holder on each call, so a rebound attribute is used at once.
  Object list() const { return Object::steal(PyObject_GetAttr(holder_, name_.get())); }
  PyObject* holder_;
  Object name_;
};

// Builds the port table, VRF database and diagnostic shell on demand by calling the makers'
// targets as found in the module's globals at that moment.
class GlobalsServices : public nv::ServiceFactory {
 public:
  GlobalsServices(Object globals, OutsideMakers makers)
      : globals_(std::move(globals)), makers_(std::move(makers)) {}
  std::shared_ptr<nv::PortTable> make_port_table() override {
    return port_table(make(makers_.port_table));
  }
  std::shared_ptr<nv::VrfDb> make_vrf_db() override { return vrf_db(make(makers_.vrf_db)); }
  // A client module that failed to import is None among the globals, and
  // the lookup of its class fails with the interpreter's AttributeError.
  std::shared_ptr<nv::DiagShell> make_shell() override { return diag_shell(make(makers_.shell)); }

 private:
  // The first path element names a global and each further one an attribute; for path {"a", "B"}
  // the result is a.B(**keywords), with no positional arguments.
  Object make(const Maker& m) {
    Object target = global(globals_.get(), m.path.at(0).c_str());
    for (size_t i = 1; i < m.path.size(); ++i) target = target.attr(m.path[i].c_str());
    Object kwargs = Object::steal(PyDict_New());
    for (const auto& [name, value] : m.keywords)
      if (PyDict_SetItemString(kwargs.get(), name.c_str(), value.get()) < 0) throw_pending();
    return target.call(Object::steal(PyTuple_New(0)), kwargs);
  }

  Object globals_;
  OutsideMakers makers_;
};

}  // namespace

// Snapshots at construction what the module's globals bind for subprocess and os. capture and
// shell use the native system while those objects are unchanged by identity, and the host's
// bindings otherwise; file queries go native.
class HostSystem final : public nv::System {
 public:
  explicit HostSystem(Object globals) : globals_(std::move(globals)), native_(nv::real_system()) {
    loaded_ = bound();
  }

  std::optional<std::string> capture(const std::vector<std::string>& argv) override {
    const Bound now = bound();
    // Identity, not equality: rebinding subprocess, check_output, Popen, CalledProcessError, os or
    // devnull sends the call through the host.
    if (now.subprocess_same(loaded_) && now.os_same(loaded_)) return native_->capture(argv);
    // with open(os.devnull, 'w') as devnull:
    //     try: return subprocess.check_output(argv, stderr=devnull)
    //     except subprocess.CalledProcessError: no output
    Object os = global("os");
    Object devnull = os.attr("devnull");
    Object file = builtin("open")(devnull, str("w"));
    Object out;
    bool failed_run = false;
    {
      Object list = Object::steal(PyList_New(0));
      for (const std::string& a : argv)
        if (PyList_Append(list.get(), str(a).get()) < 0) throw_pending();
      Object kwargs = Object::steal(PyDict_New());
      if (PyDict_SetItemString(kwargs.get(), "stderr", file.get()) < 0) throw_pending();
      PyObject* r = PyObject_Call(global("subprocess").attr("check_output").get(),
                                  Object::tuple_of(list).get(), kwargs.get());
      if (r) {
        out = Object::steal(r);
      } else {
        nv::ForeignError error = fetch_error();
        // The error is already fetched, so close runs with nothing pending and cannot hide it.
        close(file);
        auto pending = std::static_pointer_cast<PendingError>(error.payload());
        Object failure = global("subprocess").attr("CalledProcessError");
        // Only CalledProcessError, a non-zero exit, becomes no output; any other error is rethrown
        // with the file already closed.
        failed_run = PyErr_GivenExceptionMatches(pending->type, failure.get());
        if (!failed_run) throw error;
      }
    }
    if (failed_run) return std::nullopt;
    close(file);
    return to_string(out.get());
  }

  int shell(const std::string& line) override {
    const Bound now = bound();
    // Only os, devnull and os.system are compared; the subprocess bindings do not matter here.
    if (now.os_same(loaded_) && now.system.get() == loaded_.system.get())
      return native_->shell(line);
    Object status = global("os").attr("system")(str(line));
    return is_integer(status.get()) ? static_cast<int>(to_long(status.get())) : 0;
  }

  bool is_file(const std::string& path) override { return native_->is_file(path); }
  bool is_dir(const std::string& path) override { return native_->is_dir(path); }
  bool exists(const std::string& path) override { return native_->exists(path); }
  std::string read_file(const std::string& path) override { return native_->read_file(path); }
  std::vector<std::string> list_dir(const std::string& path) override {
    return native_->list_dir(path);
  }

 private:
  // What the module's globals hold now (none for a name or attribute that
  // is not there).
  struct Bound {
    Object subprocess, check_output, popen, called_process_error, os, devnull, system;
    bool subprocess_same(const Bound& o) const {
      return subprocess.get() == o.subprocess.get() && check_output.get() == o.check_output.get() &&
             popen.get() == o.popen.get() &&
             called_process_error.get() == o.called_process_error.get();
    }
    bool os_same(const Bound& o) const {
      return os.get() == o.os.get() && devnull.get() == o.devnull.get();
    }
  };
  // Missing globals or attributes become null Objects, and attribute clears the lookup error, so
  // taking a snapshot leaves no error pending.
  Bound bound() const {
    Bound b;
    b.subprocess = Object::borrow(PyDict_GetItemString(globals_.get(), "subprocess"));
    b.check_output = attribute(b.subprocess, "check_output");
    b.popen = attribute(b.subprocess, "Popen");
    b.called_process_error = attribute(b.subprocess, "CalledProcessError");
    b.os = Object::borrow(PyDict_GetItemString(globals_.get(), "os"));
    b.devnull = attribute(b.os, "devnull");
    b.system = attribute(b.os, "system");
    return b;
  }
  static Object attribute(const Object& o, const char* name) {
    if (!o) return Object();
    PyObject* v = PyObject_GetAttrString(o.get(), name);
    if (!v) PyErr_Clear();
    return Object::steal_or_null(v);
  }
  Object global(const char* name) const { return py::global(globals_.get(), name); }
  // The null device is closed on every path; an error of its own close
  // does not hide the one on its way.
  static void close(const Object& file) {
    // Saves any pending error around the call; if close fails while one was pending, close's error
    // is dropped and the saved one restored, and with none pending, close's error is thrown.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyObject* r = PyObject_CallMethod(file.get(), const_cast<char*>("close"), nullptr);
    if (r) {
      Py_DECREF(r);
      PyErr_Restore(type, value, tb);
      return;
    }
    if (type) {
      PyErr_Clear();
      PyErr_Restore(type, value, tb);
      return;
    }
    throw_pending();
  }

  Object globals_;
  std::shared_ptr<nv::System> native_;
  Bound loaded_;
};

// methods_ maps names to the class's own method objects, and a method counts as ours only when
// lookup finds exactly that object and no instance attribute shadows it.
class ObjectCalls final : public nv::SelfCalls {
 public:
  ObjectCalls(PyObject* self, Object methods) : self_(self), methods_(std::move(methods)) {}

  // True only when the class yields our object for every method and no key of the instance dict
  // names one; an empty or absent dict skips the scan.
  bool all_own() override {
    if (!class_own()) return false;
    // An attribute of the object of the name of a method shadows it.
    PyObject* dict = instance_dict();
    if (!dict || PyDict_Size(dict) == 0) return true;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value))
      if (PyDict_GetItem(methods_.get(), key)) return false;
    return true;
  }

  bool own(const nv::MethodName& m) override {
    PyObject* name = interned(m);
    PyObject* ours = PyDict_GetItem(methods_.get(), name);
    // Compared by identity: a subclass that redefines the name, or a name not in methods_, makes
    // it not ours.
    if (!ours || _PyType_Lookup(Py_TYPE(self_), name) != ours) return false;
    PyObject* dict = instance_dict();
    return !dict || !PyDict_GetItem(dict, name);
  }

  nv::Value call(const nv::MethodName& m, const nv::Args& args) override {
    // Looked up on the object, so a subclass or instance override is what runs.
    Object f = Object::steal(PyObject_GetAttr(self_, interned(m)));
    return Convert<nv::Value>::from(f.call(arguments(args)).get());
  }

  nv::Value attr(const nv::MethodName& m) override {
    Object v = Object::steal(PyObject_GetAttr(self_, interned(m)));
    return Convert<nv::Value>::from(v.get());
  }

 private:
  // Whether the object's class and its bases have every method as ours:
  // looked up again only when the class's version tag says it changed.
  bool class_own() {
    PyTypeObject* t = Py_TYPE(self_);
    // The cached answer is reused while the type and its version tag are unchanged; changing an
    // attribute of the class changes the tag and forces a new lookup.
    if (t == type_ && detail::version_tag(t) == tag_) return class_own_;
    class_own_ = detail::class_has_own(t, methods_.get(), nullptr);
    type_ = t;
    tag_ = detail::version_tag(t);
    // A zero tag means the type has no valid tag, so the cache is cleared and the next call looks
    // again.
    if (!tag_) type_ = nullptr;
    return class_own_;
  }
  PyObject* instance_dict() const {
    PyObject** slot = _PyObject_GetDictPtr(self_);
    return slot ? *slot : nullptr;
  }
  static PyObject* interned(const nv::MethodName& m) {
    // Cached on the MethodName itself; a failed intern throws with the interpreter's error.
    if (!m.binding) {
      // Kept for the process's life, as the name is.
      m.binding = PyString_InternFromString(m.name);
      if (!m.binding) throw_pending();
    }
    return static_cast<PyObject*>(m.binding);
  }

  PyObject* self_;
  Object methods_;
  PyTypeObject* type_ = nullptr;
  unsigned int tag_ = 0;
  bool class_own_ = false;
};

std::shared_ptr<nv::SelfCalls> self_calls(PyObject* self, Object methods) {
  return std::make_shared<ObjectCalls>(self, std::move(methods));
}

std::shared_ptr<nv::System> host_system(Object globals) {
  return std::make_shared<HostSystem>(std::move(globals));
}

std::shared_ptr<nv::ServiceFactory> services_from_globals(Object globals, OutsideMakers makers) {
  return std::make_shared<GlobalsServices>(std::move(globals), std::move(makers));
}

std::shared_ptr<nv::DiagShell> diag_shell(Object client) {
  return std::make_shared<Shell>(std::move(client));
}
std::shared_ptr<nv::PortTable> port_table(Object table) {
  return std::make_shared<Ports>(std::move(table));
}
std::shared_ptr<nv::NameSet> name_set(Object names) {
  return std::make_shared<Names>(std::move(names));
}
// Converts the three values to host objects, calls the peer's check_orig_mroute, and converts its
// reply back.
nv::Value PeerArg::check_orig_mroute(const nv::Value& asic, const nv::Value& src,
                                     const nv::Value& grp) {
  return Convert<nv::Value>::from(
      object()
          .call_method("check_orig_mroute",
                       Object::tuple_of(Convert<nv::Value>::to(asic), Convert<nv::Value>::to(src),
                                        Convert<nv::Value>::to(grp)))
          .get());
}

nv::Value PeerArg::check_term_mroute(const nv::Value& src, const nv::Value& grp) {
  return Convert<nv::Value>::from(
      object()
          .call_method("check_term_mroute",
                       Object::tuple_of(Convert<nv::Value>::to(src), Convert<nv::Value>::to(grp)))
          .get());
}

namespace {

// Whether every item of a list or tuple is a plain text: its operations
// then run none of the host's code.
bool plain_texts(PyObject* seq) {
  // Uses the list-or-tuple fast access, so callers must check the exact type first.
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
  PyObject** items = PySequence_Fast_ITEMS(seq);
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!PyString_CheckExact(items[i])) return false;
  return true;
}

}  // namespace

// Exact str items are passed as views of the host string with no copy; any other item is converted
// into made, which each item reuses, and passed with its host object so equals can use the host's
// comparison.
void TextsArg::for_each(Each f) const {
  std::string made;
  for_each_item(o_.get(), [&](PyObject* item) {
    if (PyString_CheckExact(item)) {
      f(Item{std::string_view(PyString_AS_STRING(item), static_cast<size_t>(PyString_GET_SIZE(item)))});
      return;
    }
    made = to_string(item);
    f(Item{made, item});
  });
}

void KeysArg::for_each(nv::FunctionRef<void(const nv::Value&)> f) const {
  for_each_item(o_.get(), [&](PyObject* item) {
    // A dict lookup hashes its key first: an unhashable one is its TypeError.
    if (!PyString_CheckExact(item) && PyObject_Hash(item) == -1) throw_pending();
    f(Convert<nv::Value>::from(item));
  });
}

bool TextsArg::empty() const {
  const Py_ssize_t n = PyObject_Size(o_.get());
  if (n < 0) throw_pending();
  return n == 0;
}

bool TextsArg::contains(std::string_view text) const {
  PyObject* o = o_.get();
  // An exact list or tuple of exact strs is searched by length and bytes, as `in` would search it,
  // with no host code run; anything else uses the host's `in`.
  if ((PyList_CheckExact(o) || PyTuple_CheckExact(o)) && plain_texts(o)) {
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
    PyObject** items = PySequence_Fast_ITEMS(o);
    for (Py_ssize_t i = 0; i < n; ++i)
      if (static_cast<size_t>(PyString_GET_SIZE(items[i])) == text.size() &&
          std::memcmp(PyString_AS_STRING(items[i]), text.data(), text.size()) == 0)
        return true;
    return false;
  }
  return py::contains(o_, str(text));
}

bool TextsArg::equals(const Item& item, std::string_view text) const {
  // An item without a host object is compared as text; one with a host object uses its == against
  // str(text), so a str subclass keeps its own comparison.
  if (!item.host) return item.text == text;
  PyObject* host = static_cast<PyObject*>(const_cast<void*>(item.host));
  const int r = PyObject_RichCompareBool(host, str(text).get(), Py_EQ);
  if (r < 0) throw_pending();
  return r != 0;
}

std::shared_ptr<nv::VrfDb> vrf_db(Object db) { return std::make_shared<Vrfs>(std::move(db)); }
std::shared_ptr<nv::Console> sys_stdout() { return std::make_shared<Stdout>(); }
std::shared_ptr<nv::DeviceList> attribute_list(PyObject* holder, std::string name) {
  return std::make_shared<AttributeList>(holder, std::move(name));
}

}  // namespace py
