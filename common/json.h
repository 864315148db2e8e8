// JSON text read as the interpreter's json.loads reads a byte string: the
// same values (NaN and Infinity, numbers past a double's range as inf,
// integers of any size, the last of repeated keys), the same texts accepted,
// and the same errors, message for message.  What the host's code would have
// seen of a tool's JSON is what the checker sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv {

struct Json {
  enum class Kind { Null, Bool, Int, LongInt, Float, Text, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;  // Bool
  long integer = 0;      // Int: an integer within a C long
  double real = 0;       // Float, inf, -inf and nan among them
  // Text: the string as UTF-8 (a lone surrogate of a \u escape in the same
  // three-byte form); LongInt: an integer beyond a C long, as written.
  std::string text;
  std::vector<Json> items;        // Array: the elements; Object: the values
  std::vector<std::string> keys;  // Object: the keys, in document order, repeats kept

  // An object's value under `key`: the last one given, as the interpreter's
  // dict keeps it.  Null when there is none, or when this is no object.
  const Json* find(std::string_view key) const;
};

// Raises ValueError with the interpreter's message where json.loads raises
// ValueError (its UnicodeDecodeError for a string that is not UTF-8 among
// them), and RuntimeError where nesting passes the interpreter's recursion
// limit, as it stands for a call from a script's top level.
Json parse_json(std::string_view doc);

}  // namespace nv
