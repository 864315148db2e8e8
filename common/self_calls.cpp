#include "common/self_calls.h"

namespace nv {

std::string text_result(const Value& v, const char* /*method*/) {
  // Used as the host's code uses a text: anything else by its str().
  if (const std::string* t = v.as_text()) return *t;
  return str(v);
}

long int_result(const Value& v, const char* method) {
  if (v.is_int()) return v.number;
  throw TypeError(std::string(method) + "() gave " + type_name(v) + ", not an integer");
}

std::vector<Value> unpack_result(const Value& v, size_t n) {
  std::vector<Value> got = items(v);
  if (got.size() != n) throw unpack_error(got.size(), n);
  return got;
}

}  // namespace nv
