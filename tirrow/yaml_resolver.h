// The YAML loader's text rules: which standard tag a tag text names, the
// implicit type of a plain scalar (the YAML 1.1 patterns of the interpreter's
// safe loader) and the fields of a timestamp.  Plain text work, no
// interpreter.
#pragma once

#include <optional>
#include <string_view>

namespace nv::yaml {

enum class Tag : unsigned char {
  Null, Bool, Int, Float, Binary, Timestamp, Str,
  Seq, Omap, Pairs, Map, Set,
  Merge,    // "<<": a merge key
  Value,    // "=": a value key
  Yaml,     // "!", "&" or "*" under the non-specific tag: a type of no constructor
  Unknown,  // any other tag: none either
};

// The tag of a full tag text: the standard tags of tag:yaml.org,2002:,
// Unknown for any other.
Tag standard_tag(std::string_view tag);

// The implicit tag of a scalar that the resolver types (a plain one, or any
// under the non-specific tag "!"): the patterns tried by the text's first
// character, in the loader's order; Str when none matches.  Like the
// patterns' "$", one final line break is allowed after the text.
Tag resolve_plain(std::string_view value);

// A timestamp's fields, by the timestamp constructor's pattern:
// YYYY-M[M]-D[D], then optionally ([Tt]|[ \t]+)h[h]:mm:ss(.f*)? and
// ([ \t]*(Z|[-+]h[h](:mm)?))?, with one final line break allowed.
struct Stamp {
  int year = 0, month = 0, day = 0;
  bool has_time = false;
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;  // the first six digits of the fraction
  char zone = 0;        // 0, 'Z', '+' or '-'
  int zone_hour = 0, zone_minute = 0;
};
std::optional<Stamp> parse_stamp(std::string_view value);

}  // namespace nv::yaml
