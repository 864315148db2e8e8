/*
 * Each operation wraps one C-API call and turns a failure into a C++ error, either through
 * Object::steal on a null result or through throw_pending on a negative status, so the
 * interpreter's exception is carried unchanged. Exact dicts and lists take the direct C-API path.
 * Subclasses and other objects are asked through their own Python methods (get, append, items), so
 * any overrides run. items is built on elements and unpack, and print works against whatever
 * sys.stdout is at the time of the call.
 */
#include "python/operations.h"

#include "common/errors.h"
#include "python/convert.h"

namespace py {

Object dict() { return Object::steal(PyDict_New()); }
Object list() { return Object::steal(PyList_New(0)); }

Object item(const Object& o, const Object& key) {
  return Object::steal(PyObject_GetItem(o.get(), key.get()));
}

Object item(const Object& o, const char* key) { return item(o, str(key)); }

void set_item(const Object& o, const Object& key, const Object& value) {
  if (PyObject_SetItem(o.get(), key.get(), value.get()) < 0) throw_pending();
}

void set_item(const Object& o, const char* key, const Object& value) {
  set_item(o, str(key), value);
}

Object get(const Object& m, const Object& key, const Object& fallback) {
  // PyDict_CheckExact rejects subclasses, so a dict subclass's own get method runs rather than the
  // plain lookup.
  if (PyDict_CheckExact(m.get())) {
    Object v = dict_item(m.get(), key.get());
    // An empty handle means the key is absent; a failing hash or comparison has already thrown
    // inside dict_item.
    return v ? v : fallback;
  }
  return m.call_method("get", Object::tuple_of(key, fallback));
}

Object get(const Object& m, const char* key) { return get(m, str(key), Object::none()); }

bool contains(const Object& container, const Object& value) {
  int r = PySequence_Contains(container.get(), value.get());
  if (r < 0) throw_pending();
  return r != 0;
}

bool equals(const Object& a, const Object& b) {
  // The operator itself: no shortcut for an object compared with itself.
  return truth(Object::steal(PyObject_RichCompare(a.get(), b.get(), Py_EQ)));
}

bool equals(const Object& a, long n) { return equals(a, integer(n)); }

void append(const Object& list, const Object& value) {
  // Only an exact list is appended to directly; a subclass's append override is honoured by the
  // method call below.
  if (PyList_CheckExact(list.get())) {
    if (PyList_Append(list.get(), value.get()) < 0) throw_pending();
    return;
  }
  list.call_method("append", Object::tuple_of(value));
}

std::vector<std::pair<Object, Object>> items(const Object& m) {
  // PyDict_Items returns a fresh list, so later changes to the dict do not affect the pairs
  // collected here.
  Object pairs = PyDict_CheckExact(m.get()) ? Object::steal(PyDict_Items(m.get()))
                                            : m.call_method("items", Object());
  std::vector<std::pair<Object, Object>> out;
  for (const Object& pair : elements(pairs)) {
    // An item that is not a pair throws, e.g. a 3-tuple gives unpack_error(3, 2).
    std::vector<Object> kv = unpack(pair, 2);
    out.emplace_back(std::move(kv[0]), std::move(kv[1]));
  }
  return out;
}

std::vector<Object> elements(const Object& o) {
  std::vector<Object> out;
  for_each_item(o.get(), [&](PyObject* x) { out.push_back(Object::borrow(x)); });
  return out;
}

std::vector<Object> unpack(const Object& o, size_t n) {
  Object it = Object::steal(PyObject_GetIter(o.get()));
  std::vector<Object> out;
  while (out.size() < n) {
    PyObject* x = PyIter_Next(it.get());
    // A null from PyIter_Next means either exhaustion or a raised error; only PyErr_Occurred tells
    // them apart.
    if (!x) {
      if (PyErr_Occurred()) throw_pending();
      throw nv::unpack_error(out.size(), n);
    }
    out.push_back(Object::steal(x));
  }
  // With n = 2 and three items, the first two are collected, the third shows up here, and the
  // count reported is 3.
  if (PyObject* extra = PyIter_Next(it.get())) {
    Py_DECREF(extra);
    throw nv::unpack_error(n + 1, n);
  }
  // A null from the extra probe may itself come from an error rather than from the iterator
  // ending.
  if (PyErr_Occurred()) throw_pending();
  return out;
}

Object split(const Object& s) { return s.call_method("split", Object()); }

Object split(const Object& s, const char* sep) {
  return s.call_method("split", Object::tuple_of(str(sep)));
}

Object str_of(const Object& o) { return Object::steal(PyObject_Str(o.get())); }

Object to_int(const Object& o) {
  // Calling the int type itself, rather than a number conversion, gives the same results and
  // errors as int(o).
  return Object::borrow(reinterpret_cast<PyObject*>(&PyInt_Type))(o);
}

Object to_int(const Object& o, int base) {
  return Object::borrow(reinterpret_cast<PyObject*>(&PyInt_Type))(o, integer(base));
}

Object hex_of(const Object& o) { return Object::steal(PyNumber_ToBase(o.get(), 16)); }

Object add(const Object& a, const Object& b) {
  return Object::steal(PyNumber_Add(a.get(), b.get()));
}

Object bit_and(const Object& a, long n) {
  return Object::steal(PyNumber_And(a.get(), integer(n).get()));
}

Object format(const char* fmt, const Object& args) {
  // The % operator on a str formats it, with the tuple's items filling the placeholders in order.
  return Object::steal(PyNumber_Remainder(str(fmt).get(), args.get()));
}

Object current_stdout() {
  PyObject* out = PySys_GetObject(const_cast<char*>("stdout"));  // borrowed
  if (!out) raise(PyExc_RuntimeError, "lost sys.stdout");
  // The reference is borrowed from sys, so it is taken over before any other code could replace
  // sys.stdout and drop it.
  return Object::borrow(out);
}

void print(const Object& o) {
  Object out = current_stdout();
  // The stdout attribute exists but was set to None.
  if (out.is_none()) raise(PyExc_RuntimeError, "lost sys.stdout");
  // A "print x," before leaves its pending blank, as the statement would.
  if (PyFile_SoftSpace(out.get(), 0) && PyFile_WriteString(" ", out.get()) < 0) throw_pending();
  // Py_PRINT_RAW writes the object's str(), not its repr(), as the print statement does.
  if (PyFile_WriteObject(o.get(), out.get(), Py_PRINT_RAW) < 0) throw_pending();
  if (PyFile_WriteString("\n", out.get()) < 0) throw_pending();
}

void print(std::string_view line) { print(str(line)); }

}  // namespace py
