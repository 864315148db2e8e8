/*
 * Implements the owning Object handle and the helpers that turn interpreter failures into C++
 * exceptions. A call that can fail is passed to Object::steal, which throws the pending error as
 * nv::ForeignError when given null, so callers need no null checks; fetch_error moves the error
 * indicator into a PendingError payload that can later be restored. The rest reads values with the
 * interpreter's own rules, imports through the builtin __import__, reads dict items and pauses the
 * cycle collector for a scope.
 */
#include "python/object.h"

namespace py {

Object Object::steal(PyObject* p) {
  if (!p) throw_pending();
  Object o;
  o.p_ = p;
  return o;
}

void Object::throw_pending_static() { throw_pending(); }

Object Object::attr(const char* name) const { return steal(PyObject_GetAttrString(p_, name)); }

Object Object::call(const Object& args) const { return call(args, Object()); }

Object Object::call_method(const char* name, const Object& args) const {
  return attr(name).call(args, Object());
}

Object Object::call_method(const char* name, const Object& args, const Object& kwargs) const {
  return attr(name).call(args, kwargs);
}

Object Object::call(const Object& args, const Object& kwargs) const {
  // PyObject_Call needs a tuple, so an empty one stands in when no arguments are given; a null
  // kwargs means no keywords.
  Object a = args ? args : steal(PyTuple_New(0));
  return steal(PyObject_Call(p_, a.get(), kwargs.get()));
}

nv::ForeignError fetch_error() {
  auto err = std::make_shared<PendingError>();
  PyErr_Fetch(&err->type, &err->value, &err->traceback);
  // A failure with no error set still yields a ForeignError, as SystemError with the interpreter's
  // usual message, so the payload's type is never null.
  if (!err->type) {
    err->type = PyExc_SystemError;
    Py_INCREF(err->type);
    err->value = PyString_FromString("error return without exception set");
  }
  return nv::ForeignError(err);
}

void throw_pending() { throw fetch_error(); }

bool pending_matches(PyObject* type) { return PyErr_ExceptionMatches(type) != 0; }

void set_message(PyObject* type, std::string_view message) {
  PyObject* text = PyString_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (!text) return;  // the memory error stands
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

void raise(PyObject* type, const std::string& message) {
  set_message(type, message);
  throw_pending();
}

void raise(PyObject* type, const Object& value) {
  PyErr_SetObject(type, value.get());
  throw_pending();
}

Object str(std::string_view s) {
  return Object::steal(PyString_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

Object integer(long v) { return Object::steal(PyInt_FromLong(v)); }

Object boolean(bool v) { return Object::borrow(v ? Py_True : Py_False); }

bool is_text(PyObject* o) { return PyString_Check(o) || PyUnicode_Check(o); }

bool is_integer(PyObject* o) { return PyInt_Check(o) || PyLong_Check(o); }

std::optional<long> small_integer(PyObject* o) {
  // bool is a subclass of int, so True and False are turned away explicitly; a value beyond long's
  // range, e.g. 2**70, gives nullopt rather than an error.
  if (!is_integer(o) || PyBool_Check(o)) return std::nullopt;
  int overflow = 0;
  const long v = PyLong_AsLongAndOverflow(o, &overflow);
  if (v == -1 && PyErr_Occurred()) throw_pending();
  if (overflow) return std::nullopt;
  return v;
}

std::string to_string(PyObject* o) {
  if (PyString_Check(o))
    return std::string(PyString_AS_STRING(o), static_cast<size_t>(PyString_GET_SIZE(o)));
  if (PyUnicode_Check(o)) {
    // Unicode is encoded as ASCII, so a non-ASCII character raises UnicodeEncodeError through
    // steal.
    Object bytes = Object::steal(PyUnicode_AsASCIIString(o));
    return to_string(bytes.get());
  }
  raise(PyExc_TypeError, std::string("expected a string, not ") + Py_TYPE(o)->tp_name);
}

std::string to_text(PyObject* o) {
  if (is_text(o)) return to_string(o);
  Object s = Object::steal(PyObject_Str(o));
  return to_string(s.get());
}

long to_long(PyObject* o) {
  if (PyInt_Check(o)) return PyInt_AS_LONG(o);
  if (PyLong_Check(o)) {
    long v = PyLong_AsLong(o);
    // -1 is also a valid result, so only a pending error marks failure; a long beyond long's range
    // raises OverflowError here.
    if (v == -1 && PyErr_Occurred()) throw_pending();
    return v;
  }
  raise(PyExc_TypeError, std::string("an integer is required, not ") + Py_TYPE(o)->tp_name);
}

bool truth(PyObject* o) {
  int r = PyObject_IsTrue(o);
  if (r < 0) throw_pending();
  return r != 0;
}

Object import_statement(const char* name, PyObject* globals, const Object& fromlist) {
  // The import statement's own way to __import__: through the builtins in
  // force, so that a replaced __import__ sees this import and nothing else.
  PyObject* builtins = PyEval_GetBuiltins();  // borrowed
  PyObject* fn = builtins ? PyDict_GetItemString(builtins, "__import__") : nullptr;
  if (!fn) raise(PyExc_ImportError, "__import__ not found");
  Object import = Object::borrow(fn);
  Object args = Object::steal(Py_BuildValue("(sOOOi)", name, globals ? globals : Py_None, Py_None,
                                            fromlist ? fromlist.get() : Py_None, -1));
  return import.call(args);
}

Object dict_item(PyObject* d, PyObject* key) {
  // For anything but an exact dict, membership is tested first, so a missing key gives an empty
  // Object instead of KeyError.
  if (!PyDict_CheckExact(d)) {
    const int r = PySequence_Contains(d, key);
    if (r < 0) throw_pending();
    if (r == 0) return Object();
    return Object::steal(PyObject_GetItem(d, key));
  }
  long hash;
  // An exact string's cached hash is reused; -1 means it was not yet computed.
  if (!PyString_CheckExact(key) || (hash = reinterpret_cast<PyStringObject*>(key)->ob_shash) == -1) {
    hash = PyObject_Hash(key);
    if (hash == -1) throw_pending();
  }
  // The dict's own lookup, which (unlike PyDict_GetItem) keeps the errors
  // of the keys' comparisons.
  auto* mp = reinterpret_cast<PyDictObject*>(d);
  PyDictEntry* ep = mp->ma_lookup(mp, key, hash);
  if (!ep) throw_pending();
  return Object::borrow(ep->me_value);
}

namespace {

// The collector's switches, taken from its module once.
struct Collector {
  Object isenabled, disable, enable;
};
const Collector& collector() {
  static const Collector c = [] {
    // Below the host's __import__: the collector is ours to use, not an
    // import of the module body.
    Object gc = Object::steal(PyImport_ImportModuleLevel(const_cast<char*>("gc"), nullptr,
                                                         nullptr, nullptr, 0));
    return Collector{gc.attr("isenabled"), gc.attr("disable"), gc.attr("enable")};
  }();
  return c;
}

}  // namespace

CollectorPause::CollectorPause() {
  const Collector& c = collector();
  // Only a collector that was on is switched off, and paused_ records that, so nested pauses leave
  // it off until the outermost one ends.
  if (truth(c.isenabled.call(Object()).get())) {
    c.disable.call(Object());
    paused_ = true;
  }
}

CollectorPause::~CollectorPause() {
  if (!paused_) return;
  // Switching it back on cannot fail; keep any error that is on its way out.
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyObject* r = PyObject_CallObject(collector().enable.get(), nullptr);
  Py_XDECREF(r);
  PyErr_Restore(type, value, tb);
}

}  // namespace py
