// Host values as the checker compares them.
#include "python/convert.h"

namespace py {

namespace {

// list(o) and o.name, as Values.
std::vector<nv::Value> items_of(PyObject* o) {
  std::vector<nv::Value> out;
  // Each element becomes a Value through the same conversion as a single object, so nested text
  // and numbers are recognised.
  for_each_item(o, [&](PyObject* item) { out.push_back(Convert<nv::Value>::from(item)); });
  return out;
}
nv::Value attr_of(PyObject* o, const char* name) {
  // A missing attribute leaves the interpreter's AttributeError pending, and steal turns it into a
  // C++ error.
  Object v = Object::steal(PyObject_GetAttrString(o, name));
  return Convert<nv::Value>::from(v.get());
}
nv::Value call_method_of(PyObject* o, const char* name, const nv::Args& args) {
  Object f = Object::steal(PyObject_GetAttrString(o, name));
  return Convert<nv::Value>::from(f.call(arguments(args)).get());
}

// Owns a reference, so the object lives as long as any Value copy that shares this origin.
class HeldObject : public nv::HostObject {
 public:
  explicit HeldObject(Object o) : object(std::move(o)) {}
  std::string str() const override { return to_text(object.get()); }
  std::string type_name() const override { return Py_TYPE(object.get())->tp_name; }
  bool truth() const override { return py::truth(object.get()); }
  std::vector<nv::Value> items() const override { return items_of(object.get()); }
  nv::Value attr(const char* name) const override { return attr_of(object.get(), name); }
  nv::Value call_method(const char* name, const nv::Args& args) const override {
    return call_method_of(object.get(), name, args);
  }
  Object object;
};

// Byte strings count whatever their content; a unicode object counts only when every code unit is
// at most 127, so u"abc" passes and u"é" does not.
bool ascii_text(PyObject* o) {
  if (PyString_Check(o)) return true;
  if (!PyUnicode_Check(o)) return false;
  const Py_UNICODE* u = PyUnicode_AS_UNICODE(o);
  for (Py_ssize_t i = 0, n = PyUnicode_GET_SIZE(o); i < n; ++i)
    if (u[i] > 127) return false;
  return true;
}

}  // namespace

// An object the value stands for without holding it: the checker's own
// object, which holds the checker.
class BorrowedObject : public nv::HostObject {
 public:
  // No reference is taken, so the object must outlive every Value that shares this origin.
  explicit BorrowedObject(PyObject* o) : object(o) {}
  std::string str() const override { return to_text(object); }
  std::string type_name() const override { return Py_TYPE(object)->tp_name; }
  bool truth() const override { return py::truth(object); }
  std::vector<nv::Value> items() const override { return items_of(object); }
  nv::Value attr(const char* name) const override { return attr_of(object, name); }
  nv::Value call_method(const char* name, const nv::Args& args) const override {
    return call_method_of(object, name, args);
  }
  PyObject* object;
};

Object arguments(const nv::Args& args) {
  Object tuple = Object::steal(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
  for (size_t i = 0; i < args.size(); ++i) {
    Object item;
    // A words argument becomes a new list with one str per word; any other argument is converted
    // from its Value.
    if (args[i].words) {
      item = Object::steal(PyList_New(0));
      for (const std::string& w : *args[i].words)
        if (PyList_Append(item.get(), str(w).get()) < 0) throw_pending();
    } else {
      item = Convert<nv::Value>::to(args[i].value);
    }
    // PyTuple_SET_ITEM takes over the reference, so release hands ownership to the tuple.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return tuple;
}

nv::Value borrowed_value(PyObject* o) {
  nv::Value v;
  v.kind = nv::Value::Kind::Other;
  v.origin = std::make_shared<BorrowedObject>(o);
  return v;
}

PyObject* held_object(const nv::Value& v) {
  // Only held objects are returned; a borrowed origin or a missing one gives nullptr.
  auto* held = dynamic_cast<const HeldObject*>(v.origin.get());
  return held ? held->object.get() : nullptr;
}

nv::Value Convert<nv::Value>::from(PyObject* o) {
  nv::Value v;
  if (o == Py_None) {
    v.kind = nv::Value::Kind::None;
  } else if (PyInt_Check(o)) {
    v.kind = nv::Value::Kind::Int;
    v.number = PyInt_AS_LONG(o);
  } else if (PyLong_Check(o)) {
    // One beyond a C long equals no number the checker holds.
    int overflow = 0;
    const long n = PyLong_AsLongAndOverflow(o, &overflow);
    // A result of -1 with an error pending is a failed conversion, which is distinct from the real
    // value -1.
    if (n == -1 && PyErr_Occurred()) throw_pending();
    v.kind = overflow ? nv::Value::Kind::Other : nv::Value::Kind::Int;
    v.number = overflow ? 0 : n;
  } else if (ascii_text(o)) {
    v.kind = nv::Value::Kind::Text;
    v.text = to_string(o);
  } else {
    v.kind = nv::Value::Kind::Other;
  }
  // Every kind keeps its origin, so converting the Value back yields the very same object.
  v.origin = std::make_shared<HeldObject>(Object::borrow(o));
  return v;
}

Object Convert<nv::Value>::to(const nv::Value& v) {
  // Origins are checked before kind, so only Values made in C++ are rebuilt from their fields; for
  // example Int 5 with is_bool set gives True, and a Value of kind None or Other without an origin
  // gives None.
  if (auto* held = dynamic_cast<const HeldObject*>(v.origin.get())) return held->object;
  if (auto* borrowed = dynamic_cast<const BorrowedObject*>(v.origin.get()))
    return Object::borrow(borrowed->object);
  switch (v.kind) {
    case nv::Value::Kind::Int: return v.is_bool ? boolean(v.number != 0) : integer(v.number);
    case nv::Value::Kind::Text: return str(v.text);
    default: return Object::none();
  }
}

}  // namespace py
