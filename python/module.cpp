/*
 * Runs the statements at the top of a module body against the module's globals, each binding names
 * as the interpreter's own statement would, and looks names up as module code reads them. Every
 * import goes through import_statement, which calls the builtin __import__ in force, and bind
 * stores the result in the globals dictionary, throwing the pending error when that fails.
 * module_entry creates the module, runs its body and, when the body fails, removes the module from
 * sys.modules while keeping the body's error.
 */
#include "python/module.h"

#include <string>

#include "python/errors.h"
#include "python/operations.h"

namespace py {

namespace {

// The name the import statement binds for a dotted module name.
std::string bound_name(const char* name) {
  // For "a.b.c" this gives "a"; a name with no dot is kept whole, as find gives npos.
  std::string n = name;
  return n.substr(0, n.find('.'));
}

}  // namespace

Imports& Imports::bind(const char* name, const Object& value) {
  if (PyDict_SetItemString(globals_, name, value.get()) < 0) throw_pending();
  return *this;
}

void Imports::bind(PyObject* name, PyObject* value) {
  if (PyDict_SetItem(globals_, name, value) < 0) throw_pending();
}

Imports& Imports::import(const char* name) {
  bind(bound_name(name).c_str(), import_statement(name, globals_));
  return *this;
}

Imports& Imports::import_or_none(const char* name) {
  try {
    import(name);
  } catch (const nv::ForeignError&) {
    // Only an interpreter error is swallowed here; any other C++ exception still propagates.
    PyErr_Clear();
    bind(bound_name(name).c_str(), Object::none());
  }
  return *this;
}

Imports& Imports::import_as(const char* module, const char* name) {
  Object value = import_statement(module, globals_);
  // The statement gives the top-level package; the name is bound to the
  // module at the end of the dotted path.
  std::string rest = module;
  size_t dot;
  // Walks the dotted path one attribute at a time: for "a.b.c", rest becomes "b.c" and value a.b,
  // then rest becomes "c" and value a.b.c.
  while ((dot = rest.find('.')) != std::string::npos) {
    rest = rest.substr(dot + 1);
    value = value.attr(rest.substr(0, rest.find('.')).c_str());
  }
  return bind(name, value);
}

Imports& Imports::import_from(const char* module, std::initializer_list<const char*> names) {
  Object fromlist = Object::steal(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
  Py_ssize_t i = 0;
  for (const char* n : names) PyTuple_SET_ITEM(fromlist.get(), i++, str(n).release());
  Object mod = import_statement(module, globals_, fromlist);
  for (const char* n : names) {
    PyObject* value = PyObject_GetAttrString(mod.get(), n);
    // A name the module lacks is reported as ImportError, as the from-import statement does; an
    // error other than AttributeError is rethrown unchanged.
    if (!value) {
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending();
      PyErr_Clear();
      raise(PyExc_ImportError, std::string("cannot import name ") + n);
    }
    bind(n, Object::steal(value));
  }
  return *this;
}

Imports& Imports::import_star(const char* module) {
  Object mod = import_statement(module, globals_, Object::steal(Py_BuildValue("(s)", "*")));
  PyObject* all = PyObject_GetAttrString(mod.get(), "__all__");
  if (all) {
    Object names = Object::steal(all);
    for (const Object& name : elements(names)) {
      Object value = Object::steal(PyObject_GetAttr(mod.get(), name.get()));
      bind(name.get(), value.get());
    }
    return *this;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_pending();
  PyErr_Clear();
  // Without __all__: every name of the module that does not begin with "_".
  Object contents = Object::steal(PyObject_GetAttrString(mod.get(), "__dict__"));
  for (const auto& [name, value] : items(contents)) {
    if (PyString_Check(name.get()) && PyString_AS_STRING(name.get())[0] == '_') continue;
    bind(name.get(), value.get());
  }
  return *this;
}

Object global(PyObject* globals, const char* name) {
  if (PyObject* v = PyDict_GetItemString(globals, name)) return Object::borrow(v);
  return builtin(name);
}

Object builtin(const char* name) {
  PyObject* builtins = PyEval_GetBuiltins();  // borrowed
  if (PyObject* v = builtins ? PyDict_GetItemString(builtins, name) : nullptr)
    return Object::borrow(v);
  raise(PyExc_NameError, std::string("global name '") + name + "' is not defined");
}

void module_entry(const char* name, void (*body)(PyObject* module)) {
  PyObject* module = Py_InitModule4(name, nullptr, nullptr, nullptr, PYTHON_API_VERSION);
  if (!module) return;
  try {
    body(module);
  } catch (...) {
    set_error_from_current_exception();
    // As for a module written in Python, a module whose body failed is not
    // left behind: importing it again runs the body again.
    PyObject *type, *value, *tb;
    // The body's error is set aside so that the lookup and deletion below cannot replace it;
    // PyErr_Clear drops anything they raised before it is restored.
    PyErr_Fetch(&type, &value, &tb);
    if (const char* full = PyModule_GetName(module)) {
      PyObject* modules = PyImport_GetModuleDict();
      // The entry is removed only when it is still this module object, so a module the body put in
      // its place is kept.
      if (PyDict_GetItemString(modules, full) == module) PyDict_DelItemString(modules, full);
    }
    PyErr_Clear();
    PyErr_Restore(type, value, tb);
  }
}

}  // namespace py
