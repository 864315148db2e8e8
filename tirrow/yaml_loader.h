// The YAML loader of the VXLAN checker: YAML text to the interpreter's own
// objects, built as the interpreter's safe loader builds them.  libyaml's
// events are composed into a graph of nodes (an alias is its anchor's node
// again); the nodes are then constructed as the safe loader's constructor
// does: each dict, list and set made first and filled later, in the same
// order, a dict from one update out of a dict built in document order (its
// iteration order follows from that), merge keys flattened on the nodes.
//
// No YAML package exists for the switch's interpreter, so the module binds
// the name `yaml` to the object that make_module() gives.
#pragma once

#include <Python.h>

#include <cstddef>

#include "python/object.h"

namespace nv::yaml {

// Collections nested deeper than this fail the load, and so do chains of
// merges or of value keys longer than this (the safe loader runs out of
// interpreter stack before).
constexpr std::size_t kMaxDepth = 1000;

// Merge keys copy the merged pairs into each merging mapping, so a short text
// can ask for a merge of merges of merges: past this many copied pairs the
// load fails.
constexpr std::size_t kMaxMergedPairs = 50000000;

// The loader's one error type, yaml.YAMLError (a subclass of Exception);
// the same object on every call.
py::Object error_type();

// The single document of `text` (a byte string, or unicode, which is read
// as its UTF-8 form), None for a stream without one.  Invalid input, and
// whatever the safe loader fails on, raises error_type(); a text that is
// neither str nor unicode, TypeError.
py::Object safe_load(PyObject* text);

// A module object named "yaml" (not entered in sys.modules) whose
// attributes are safe_load and YAMLError.
py::Object make_module();

}  // namespace nv::yaml
