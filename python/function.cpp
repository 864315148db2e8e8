#include "python/function.h"

#include <structmember.h>

#include <algorithm>

#include "python/errors.h"

namespace py {

namespace {

// The callable itself is one of the interpreter's own C functions, named
// as the host names the method, so that its messages (an unbound call with
// the wrong object, a repr) read as they would for a method of the host's
// own classes.  The closure rides in the function's `self`.
PyObject* call_closure(PyObject* capsule, PyObject* args, PyObject* kwargs) {
  auto* fn = static_cast<Closure*>(PyCapsule_GetPointer(capsule, nullptr));
  if (!fn) return nullptr;
  return guarded([&] { return (*fn)(args, kwargs); });
}

void drop_closure(PyObject* capsule) {
  delete static_cast<Closure*>(PyCapsule_GetPointer(capsule, nullptr));
}

Object c_function(const std::string& name, Closure fn) {
  // The definition lives with the function, as long as the process.
  auto* def = new PyMethodDef{(new std::string(name))->c_str(),
                              reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call_closure)),
                              METH_VARARGS | METH_KEYWORDS, nullptr};
  auto* held = new Closure(std::move(fn));
  PyObject* capsule = PyCapsule_New(held, nullptr, drop_closure);
  if (!capsule) {
    delete held;
    throw_pending();
  }
  Object cap = Object::steal(capsule);
  return Object::steal(PyCFunction_NewEx(def, cap.get(), nullptr));
}

// A method of one of our classes: a descriptor that binds its function to
// the instance (or leaves it unbound on the class) as a function of the
// host's own class does.
struct NativeMethod {
  PyObject_HEAD
  PyObject* function;
};

void method_dealloc(PyObject* self) {
  Py_XDECREF(reinterpret_cast<NativeMethod*>(self)->function);
  Py_TYPE(self)->tp_free(self);
}

PyObject* method_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return PyObject_Call(reinterpret_cast<NativeMethod*>(self)->function, args, kwargs);
}

PyObject* method_descr_get(PyObject* self, PyObject* obj, PyObject* type) {
  if (obj == Py_None) obj = nullptr;
  return PyMethod_New(reinterpret_cast<NativeMethod*>(self)->function, obj, type);
}

PyObject* method_repr(PyObject* self) {
  return PyObject_Repr(reinterpret_cast<NativeMethod*>(self)->function);
}

PyObject* method_get_name(PyObject* self, void*) {
  return PyObject_GetAttrString(reinterpret_cast<NativeMethod*>(self)->function, "__name__");
}

PyGetSetDef method_getset[] = {
    {const_cast<char*>("__name__"), method_get_name, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject* method_type() {
  static PyTypeObject type = [] {
    PyTypeObject t{};
    t.ob_refcnt = 1;
    t.tp_name = "norvask.native_method";
    t.tp_basicsize = sizeof(NativeMethod);
    t.tp_dealloc = method_dealloc;
    t.tp_call = method_call;
    t.tp_descr_get = method_descr_get;
    t.tp_repr = method_repr;
    t.tp_getset = method_getset;
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    return t;
  }();
  static bool ready = PyType_Ready(&type) == 0;
  if (!ready) throw_pending();
  return &type;
}

}  // namespace

Args::Args(const std::string& function, PyObject* args, PyObject* kwargs,
           const std::vector<const char*>& names, size_t required, Py_ssize_t skip)
    : size_(names.size()) {
  if (size_ <= kInline) {
    slots_ = inline_;
  } else {
    more_.resize(size_);
    slots_ = more_.data();
  }
  std::fill(slots_, slots_ + size_, nullptr);
  Py_ssize_t given = args ? PyTuple_GET_SIZE(args) - skip : 0;
  size_t nkw = kwargs ? static_cast<size_t>(PyDict_Size(kwargs)) : 0;
  size_t total = static_cast<size_t>(given) + nkw;
  // A method counts its object among its arguments, as the host's own do.
  const size_t own = static_cast<size_t>(skip);
  auto count_error = [&](const char* how, size_t n) {
    n += own;
    raise(PyExc_TypeError, function + "() takes " + how + " " + std::to_string(n) + " argument" +
                               (n == 1 ? "" : "s") + " (" + std::to_string(total + own) + " given)");
  };
  if (static_cast<size_t>(given) > names.size())
    count_error(required == names.size() ? "exactly" : "at most", names.size());
  for (Py_ssize_t i = 0; i < given; ++i) slots_[i] = PyTuple_GET_ITEM(args, skip + i);
  if (kwargs) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      std::string k = PyString_Check(key) ? PyString_AS_STRING(key) : "";
      size_t i = 0;
      while (i < names.size() && k != names[i]) ++i;
      if (i == names.size())
        raise(PyExc_TypeError, function + "() got an unexpected keyword argument '" + k + "'");
      if (slots_[i])
        raise(PyExc_TypeError,
              function + "() got multiple values for keyword argument '" + k + "'");
      slots_[i] = value;
    }
  }
  for (size_t i = 0; i < required; ++i)
    if (!slots_[i])
      count_error(required == names.size() ? "exactly" : "at least", required);
}

Object function(const std::string& name, Closure fn, bool method) {
  Object f = c_function(name, std::move(fn));
  if (!method) return f;
  auto* m = PyObject_New(NativeMethod, method_type());
  if (!m) throw_pending();
  m->function = f.release();
  return Object::steal(reinterpret_cast<PyObject*>(m));
}

Object static_method(Object fn) { return Object::steal(PyStaticMethod_New(fn.get())); }

Object property(Object getter, Object setter) {
  Object type = Object::borrow(reinterpret_cast<PyObject*>(&PyProperty_Type));
  if (!setter) return type(getter);
  return type(getter, setter, setter);
}

}  // namespace py
