/*
 * Classifies YAML scalar text for the loader with hand-written matchers in place of the resolver's
 * regular expressions. resolve_plain picks a plain scalar's implicit tag by its first character,
 * then runs the float, int and timestamp checks in the loader's order. standard_tag maps a full
 * tag text to a Tag, and parse_stamp splits a timestamp into fields. stamp_of serves both the
 * implicit timestamp check and parse_stamp, and every matcher sees the text after pattern_text has
 * dropped one trailing line break.
 */
#include "tirrow/yaml_resolver.h"

#include <utility>

namespace nv::yaml {

namespace {

using std::string_view;

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool hex_digit(char c) {
  return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool blank(char c) { return c == ' ' || c == '\t'; }

// The patterns end in "$", which also matches before one final line break.
string_view pattern_text(string_view s) {
  // Only one break is dropped, so "1\n" is matched as "1" but "1\n\n" keeps a break and matches no
  // numeric pattern.
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

// Past [0-9_]* from i.
size_t skip_number(string_view s, size_t i) {
  while (i < s.size() && (digit(s[i]) || s[i] == '_')) ++i;
  return i;
}

// (:[0-5]?[0-9])+ from i: the end of the groups, or npos when there is no
// group or a group has more digits.
size_t base60_groups(string_view s, size_t i) {
  size_t groups = 0;
  while (i < s.size() && s[i] == ':') {
    size_t j = i + 1, k = j;
    while (k < s.size() && digit(s[k])) ++k;
    // A group is one digit, or two whose first is at most 5. ":59" passes, while ":60", ":123" and
    // a bare ":" give npos.
    if (!(k - j == 1 || (k - j == 2 && s[j] <= '5'))) return string_view::npos;
    i = k;
    ++groups;
  }
  // With no colon at i, the result is npos, so is_int only accepts "1_0" when the plain decimal
  // scan already reached the end.
  return groups ? i : string_view::npos;
}

bool is_bool(string_view t) {
  static constexpr string_view kWords[] = {"yes", "Yes", "YES", "no", "No", "NO",
                                           "true", "True", "TRUE", "false", "False", "FALSE",
                                           "on", "On", "ON", "off", "Off", "OFF"};
  for (string_view w : kWords)
    if (t == w) return true;
  return false;
}

bool is_null(string_view t) { return t == "~" || t == "null" || t == "Null" || t == "NULL"; }

// [-+]?0b[0-1_]+ | [-+]?0[0-7_]+ | [-+]?(0|[1-9][0-9_]*) | [-+]?0x[0-9a-fA-F_]+
// | [-+]?[1-9][0-9_]*(:[0-5]?[0-9])+
bool is_int(string_view t) {
  // The sign is stripped first, so a lone "-" leaves r empty and fails on the next line.
  string_view r = t.substr((!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0);
  if (r.empty()) return false;
  auto all = [](string_view s, bool (*ok)(char)) {
    // At least one character must follow the prefix, and underscores are accepted anywhere, so
    // "0x" fails but "0x_" passes.
    if (s.empty()) return false;
    for (char c : s)
      if (!ok(c) && c != '_') return false;
    return true;
  };
  if (r[0] == '0') {
    if (r.size() == 1) return true;
    if (r[1] == 'b') return all(r.substr(2), [](char c) { return c == '0' || c == '1'; });
    if (r[1] == 'x') return all(r.substr(2), [](char c) { return hex_digit(c); });
    // Any other leading 0 means octal, so "012" is an int while "09" is not.
    return all(r.substr(1), [](char c) { return c >= '0' && c <= '7'; });
  }
  if (!digit(r[0])) return false;
  size_t j = skip_number(r, 1);
  // For example, "1_000" ends at j, and "1:30" reaches the end through one base-60 group.
  return j == r.size() || base60_groups(r, j) == r.size();
}

// ([eE][-+][0-9]+)? to the end, from i.
bool exponent_to_end(string_view s, size_t i) {
  if (i == s.size()) return true;
  // The exponent needs an explicit sign: "1.0e+5" matches, while "1.0e5" and "1.0e+" fail.
  if ((s[i] != 'e' && s[i] != 'E') || i + 1 >= s.size() || (s[i + 1] != '-' && s[i + 1] != '+'))
    return false;
  const size_t begin = i += 2;
  while (i < s.size() && digit(s[i])) ++i;
  return i > begin && i == s.size();
}

// [-+]?[0-9][0-9_]*\.[0-9_]*([eE][-+][0-9]+)? | \.[0-9_]+([eE][-+][0-9]+)?
// | [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]* | [-+]?\.(inf|Inf|INF)
// | \.(nan|NaN|NAN)
bool is_float(string_view t) {
  if (t == ".nan" || t == ".NaN" || t == ".NAN") return true;
  const size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  string_view r = t.substr(i);
  if (r == ".inf" || r == ".Inf" || r == ".INF") return true;
  if (r.empty()) return false;
  if (r[0] == '.') {
    // No sign before a bare fraction; an underscore alone counts as its digits.
    const size_t j = skip_number(r, 1);
    // i == 0 rejects a sign here, so ".5" is a float but "-.5" is not.
    return i == 0 && j > 1 && exponent_to_end(r, j);
  }
  if (!digit(r[0])) return false;
  const size_t j = skip_number(r, 1);
  // The fraction digits may be empty, so "1." is a float.
  if (j < r.size() && r[j] == '.') return exponent_to_end(r, skip_number(r, j + 1));
  if (j < r.size() && r[j] == ':') {
    const size_t k = base60_groups(r, j);
    // A base-60 float needs the point after its groups, as in "1:30.5". "1:30" alone is left for
    // is_int.
    if (k == string_view::npos || k == r.size() || r[k] != '.') return false;
    return skip_number(r, k + 1) == r.size();
  }
  return false;
}

// The fields of a text without the final line break.
std::optional<Stamp> stamp_of(string_view s) {
  Stamp st;
  size_t i = 0;
  // Reads at most max digits and fails when fewer than min were read. It advances the shared index
  // i past what it read.
  auto number = [&](size_t min, size_t max, int& out) {
    size_t n = 0;
    int v = 0;
    while (n < max && i < s.size() && digit(s[i])) v = v * 10 + (s[i++] - '0'), ++n;
    out = v;
    return n >= min;
  };
  auto literal = [&](char c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  };
  // Month and day take one or two digits, so "2002-1-5" parses here.
  if (!number(4, 4, st.year) || !literal('-') || !number(1, 2, st.month) || !literal('-') ||
      !number(1, 2, st.day))
    return std::nullopt;
  if (i == s.size()) return st;
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else if (blank(s[i])) {
    while (i < s.size() && blank(s[i])) ++i;
  } else {
    return std::nullopt;
  }
  st.has_time = true;
  if (!number(1, 2, st.hour) || !literal(':') || !number(2, 2, st.minute) || !literal(':') ||
      !number(2, 2, st.second))
    return std::nullopt;
  if (literal('.')) {
    size_t digits = 0;
    for (; i < s.size() && digit(s[i]); ++i, ++digits)
      if (digits < 6) st.microsecond = st.microsecond * 10 + (s[i] - '0');
    // The first six digits are kept and then scaled to microseconds. ".5" gives 500000, and
    // ".1234567" gives 123456.
    for (; digits < 6; ++digits) st.microsecond *= 10;
  }
  if (i == s.size()) return st;
  while (i < s.size() && blank(s[i])) ++i;
  if (literal('Z')) {
    st.zone = 'Z';
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    st.zone = s[i++];
    if (!number(1, 2, st.zone_hour)) return std::nullopt;
    // The zone minutes are optional, but a colon must be followed by two digits: "+05:30" and "+5"
    // pass, while "+05:" fails.
    if (literal(':') && !number(2, 2, st.zone_minute)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return st;
}

// The implicit timestamp is narrower than the constructor's pattern: a
// date alone needs two-digit month and day.
bool is_timestamp(string_view t) {
  std::optional<Stamp> st = stamp_of(t);
  // "2002-12-14" has length 10 and is a timestamp. "2002-1-5" parses, but it resolves to Str.
  return st && (st->has_time || t.size() == 10);
}

}  // namespace

Tag standard_tag(string_view tag) {
  static constexpr string_view kPrefix = "tag:yaml.org,2002:";
  // substr clamps at the text's end, so a text shorter than the prefix compares unequal and gives
  // Unknown.
  if (tag.substr(0, kPrefix.size()) != kPrefix) return Tag::Unknown;
  tag.remove_prefix(kPrefix.size());
  static constexpr std::pair<string_view, Tag> kTags[] = {
      {"null", Tag::Null}, {"bool", Tag::Bool}, {"int", Tag::Int}, {"float", Tag::Float},
      {"binary", Tag::Binary}, {"timestamp", Tag::Timestamp}, {"str", Tag::Str},
      {"seq", Tag::Seq}, {"omap", Tag::Omap}, {"pairs", Tag::Pairs}, {"map", Tag::Map},
      {"set", Tag::Set}, {"merge", Tag::Merge}, {"value", Tag::Value}, {"yaml", Tag::Yaml}};
  for (const auto& [name, value] : kTags)
    if (tag == name) return value;
  return Tag::Unknown;
}

Tag resolve_plain(string_view value) {
  if (value.empty()) return Tag::Null;
  const string_view t = pattern_text(value);
  // The text is non-empty here, and value[0] is also t[0] unless the text is a lone line break,
  // which falls to default.
  switch (value[0]) {
    case 'y': case 'Y': case 't': case 'T': case 'f': case 'F': case 'o': case 'O':
      return is_bool(t) ? Tag::Bool : Tag::Str;
    case 'n': case 'N':
      // The bool check runs first, so "no" is Bool and "null" is Null.
      return is_bool(t) ? Tag::Bool : is_null(t) ? Tag::Null : Tag::Str;
    case '~':
      return t == "~" ? Tag::Null : Tag::Str;
    case '<':
      return t == "<<" ? Tag::Merge : Tag::Str;
    case '=':
      return t == "=" ? Tag::Value : Tag::Str;
    case '!': case '&': case '*':
      // Only the single character "!", "&" or "*" becomes Yaml, which has no constructor.
      return t.size() == 1 ? Tag::Yaml : Tag::Str;
    case '.':
      return is_float(t) ? Tag::Float : Tag::Str;
    case '-': case '+':
      return is_float(t) ? Tag::Float : is_int(t) ? Tag::Int : Tag::Str;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      // Order matters: "1.5" is Float, "12" is Int, and "2002-12-14" fails both number checks
      // before it reaches the timestamp check.
      return is_float(t)       ? Tag::Float
             : is_int(t)       ? Tag::Int
             : is_timestamp(t) ? Tag::Timestamp
                               : Tag::Str;
    default:
      return Tag::Str;
  }
}

std::optional<Stamp> parse_stamp(string_view value) { return stamp_of(pattern_text(value)); }

}  // namespace nv::yaml
