// Operations on the interpreter's objects, each as the interpreter's own
// expression or statement does it (same results, same errors), for code
// that works on the host's data directly.
#pragma once

#include <Python.h>

#include <string_view>
#include <utility>
#include <vector>

#include "python/object.h"

namespace py {

Object dict();  // {}
Object list();  // []

Object item(const Object& o, const Object& key);  // o[key]
Object item(const Object& o, const char* key);
void set_item(const Object& o, const Object& key, const Object& value);  // o[key] = value
void set_item(const Object& o, const char* key, const Object& value);
Object get(const Object& m, const Object& key, const Object& fallback);  // m.get(key, fallback)
Object get(const Object& m, const char* key);                             // m.get(key)
bool contains(const Object& container, const Object& value);             // value in container
bool equals(const Object& a, const Object& b);                           // a == b
bool equals(const Object& a, long n);
void append(const Object& list, const Object& value);  // list.append(value)

// m.items(): the pairs as one list, taken at once, in the mapping's order.
std::vector<std::pair<Object, Object>> items(const Object& m);
// list(o)
std::vector<Object> elements(const Object& o);
// a, b, ... = o, with the interpreter's messages for a count that differs.
std::vector<Object> unpack(const Object& o, size_t n);

Object split(const Object& s);                   // s.split()
Object split(const Object& s, const char* sep);  // s.split(sep)
Object str_of(const Object& o);                  // str(o)
Object to_int(const Object& o);                  // int(o)
Object to_int(const Object& o, int base);        // int(o, base)
Object hex_of(const Object& o);                  // hex(o), without the L of a long
Object add(const Object& a, const Object& b);    // a + b
Object bit_and(const Object& a, long n);         // a & n
// fmt % args: `args` is a tuple of the values.
Object format(const char* fmt, const Object& args);

// sys.stdout as it is now; RuntimeError when sys has none.
Object current_stdout();
// print o: the print statement's writes to whatever sys.stdout is now.
void print(const Object& o);
void print(std::string_view line);

}  // namespace py
