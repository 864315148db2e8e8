/*
 * Implements equality and the host's built-in operations on a Value: truth, list, attribute,
 * method call, type name, str, int with a base and "%d". Most of them ask the host object in
 * origin first when one is set, and otherwise answer from kind alone. For a plain value, items,
 * attr and call_method raise TypeError or the missing-attribute error instead. str is the
 * exception: it checks kind first and asks the host object only for Other.
 */
#include "common/value.h"

#include "common/errors.h"
#include "common/text.h"

namespace nv {

bool Value::operator==(const Value& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::None: return true;
    case Kind::Int: return number == o.number;
    case Kind::Text: return text == o.text;
    // Two Other values are equal only when they share the same HostObject pointer, so two Others
    // that both have a null origin also compare equal.
    case Kind::Other: return origin == o.origin;  // only itself
  }
  return false;
}

bool truth(const Value& v) {
  // Origin is checked before kind, so a host-given value decides its own truth even when kind says
  // Int or Text.
  if (v.origin) return v.origin->truth();
  switch (v.kind) {
    case Value::Kind::None: return false;
    case Value::Kind::Int: return v.number != 0;
    case Value::Kind::Text: return !v.text.empty();
    case Value::Kind::Other: break;
  }
  return true;
}

std::vector<Value> items(const Value& v) {
  if (v.origin) return v.origin->items();
  throw TypeError("'" + type_name(v) + "' object is not iterable");
}

Value attr(const Value& v, const char* name) {
  if (v.origin) return v.origin->attr(name);
  throw missing_attribute(type_name(v), name, ClassStyle::NewStyle);
}

Value call_method(const Value& o, const char* name, const Args& args) {
  if (o.origin) return o.origin->call_method(name, args);
  throw missing_attribute(type_name(o), name, ClassStyle::NewStyle);
}

std::string type_name(const Value& v) {
  if (v.origin) return v.origin->type_name();
  switch (v.kind) {
    case Value::Kind::None: return "NoneType";
    case Value::Kind::Int: return "int";
    case Value::Kind::Text: return "str";
    case Value::Kind::Other: break;
  }
  return "object";
}

// Kind comes first here: a None, Int or Text prints its own form even when origin is set, and an
// Other with no origin gives an empty text.
std::string str(const Value& v) {
  switch (v.kind) {
    case Value::Kind::None: return "None";
    case Value::Kind::Int: return std::to_string(v.number);
    case Value::Kind::Text: return v.text;
    case Value::Kind::Other: break;
  }
  return v.origin ? v.origin->str() : std::string();
}

long int_with_base(const Value& v, int base) {
  // An integer is refused even when base is 10; for example, int_with_base(Value(5), 10) throws.
  if (!v.is_text()) throw TypeError("int() can't convert non-string with explicit base");
  return parse_int(v.text, base);
}

long percent_d(const Value& v) {
  if (!v.is_int()) throw TypeError("%d format: a number is required, not " + type_name(v));
  return v.number;
}

}  // namespace nv
