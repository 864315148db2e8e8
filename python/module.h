// A module's entry and the statements of its body, as the host's own module
// would run them.
#pragma once

#include <Python.h>

#include <initializer_list>

#include "python/object.h"

namespace py {

// The statements at the top of a module body, in order.  Each binds what
// the statement binds: "import a.b" binds the package name "a".
class Imports {
 public:
  explicit Imports(PyObject* module) : globals_(PyModule_GetDict(module)) {}
  Imports& import(const char* name);
  Imports& import(std::initializer_list<const char*> names) {
    for (const char* name : names) import(name);
    return *this;
  }
  // An import in a guard: the name is bound to None when it fails.
  Imports& import_or_none(const char* name);
  // import module as name: the name is bound to module itself.
  Imports& import_as(const char* module, const char* name);
  // from module import a, b
  Imports& import_from(const char* module, std::initializer_list<const char*> names);
  // from module import *
  Imports& import_star(const char* module);
  // name = value
  Imports& bind(const char* name, const Object& value);

 private:
  void bind(PyObject* name, PyObject* value);
  PyObject* globals_;  // borrowed from the module
};

// A name as the module's code reads it now: one of its globals, else a
// builtin; NameError when neither is bound.
Object global(PyObject* globals, const char* name);
// A builtin of the interpreter, looked up now; NameError when it is not
// bound.
Object builtin(const char* name);

// Creates the module and runs its body; an error of the body is the
// import's error.
void module_entry(const char* name, void (*body)(PyObject* module));

}  // namespace py
