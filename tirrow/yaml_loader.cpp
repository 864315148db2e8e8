#include "tirrow/yaml_loader.h"

#include <datetime.h>
#include <yaml.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/errors.h"
#include "python/function.h"
#include "tirrow/yaml_resolver.h"

namespace nv::yaml {

namespace {

using std::string_view;

// A failure found while loading; raised as YAMLError with its place.
struct LoadError {
  std::string message;
  bool placed = false;
};

// The text of the pending interpreter error, which is cleared.
std::string pending_text() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  std::string text = type ? PyExceptionClass_Name(type) : "error";
  if (value) {
    if (PyObject* s = PyObject_Str(value)) {
      if (PyString_Check(s) && PyString_GET_SIZE(s) > 0)
        text += std::string(": ") + PyString_AS_STRING(s);
      Py_DECREF(s);
    }
    PyErr_Clear();
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return text;
}

// A new reference from the interpreter; a failure becomes a LoadError with
// its text (whatever the safe loader raises, the load fails), except that
// running out of memory stays MemoryError.
py::Object own(PyObject* p) {
  if (!p) {
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) py::throw_pending();
    throw LoadError{pending_text()};
  }
  return py::Object::steal(p);
}

void check(int status) {
  if (status < 0) own(nullptr);
}

std::string quoted(string_view s) { return "'" + std::string(s) + "'"; }

enum class Kind : unsigned char { Scalar, Sequence, Mapping };

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Scalar: return "scalar";
    case Kind::Sequence: return "sequence";
    case Kind::Mapping: return "mapping";
  }
  return "node";
}

// --- the scalar constructors

bool is_ascii(string_view s) {
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

py::Object byte_string(string_view s) {
  return own(PyString_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// str for ASCII text, unicode for the rest (libyaml gives UTF-8).
py::Object make_text(string_view s) {
  if (is_ascii(s)) return byte_string(s);
  return own(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict"));
}

// The constructors take str(text), which fails on text that is not ASCII.
std::string ascii(string_view text, const char* what) {
  if (!is_ascii(text)) throw LoadError{std::string("invalid ") + what + " " + quoted(text)};
  return std::string(text);
}

// The text without underscores, and its sign taken off: +1 or -1.  The
// sign of an empty text is an error, as indexing its first character is.
int take_sign(std::string& v, string_view original, const char* what) {
  std::string out;
  out.reserve(v.size());
  for (char c : v)
    if (c != '_') out += c;
  v.swap(out);
  if (v.empty()) throw LoadError{std::string("invalid ") + what + " " + quoted(original)};
  const int sign = v[0] == '-' ? -1 : 1;
  if (v[0] == '-' || v[0] == '+') v.erase(0, 1);
  return sign;
}

py::Object times(int sign, const py::Object& x) {
  return own(PyNumber_Multiply(py::integer(sign).get(), x.get()));
}

// The interpreter's int(text, base) and float(text).
py::Object int_of(string_view text, int base) {
  return own(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyInt_Type),
                                   const_cast<char*>("Oi"), byte_string(text).get(), base));
}

py::Object float_of(string_view text) {
  return own(PyFloat_FromString(byte_string(text).get(), nullptr));
}

// Decimal digits only, with their value when it fits a C long with room to
// spare.
std::optional<long> small_decimal(string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (!digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Base 60 as the safe loader sums it, the first group the most significant:
// from the last group on, each group (made by `group`) times a place value
// that grows by 60, added to `zero` (0, or 0.0 for a float), in the
// interpreter's arithmetic, so that an int turns long where it does there.
py::Object sexagesimal(string_view v, py::Object zero, py::Object (*group)(string_view)) {
  std::vector<py::Object> digits;
  for (size_t begin = 0;;) {
    const size_t colon = v.find(':', begin);
    digits.push_back(
        group(v.substr(begin, colon == string_view::npos ? string_view::npos : colon - begin)));
    if (colon == string_view::npos) break;
    begin = colon + 1;
  }
  py::Object sum = std::move(zero), place = py::integer(1), sixty = py::integer(60);
  for (size_t i = digits.size(); i-- > 0;) {
    py::Object term = own(PyNumber_Multiply(digits[i].get(), place.get()));
    sum = own(PyNumber_Add(sum.get(), term.get()));
    place = own(PyNumber_Multiply(place.get(), sixty.get()));
  }
  return sum;
}

py::Object decimal_of(string_view text) { return int_of(text, 10); }

// A plain decimal or hexadecimal text of a C long, the daemon's numbers:
// int(text) would be an int, and so is its product with the sign.
std::optional<long> plain_int(string_view text) {
  if (text == "0") return 0;
  if (!text.empty() && text[0] != '0') return small_decimal(text);
  if (text.size() < 3 || text.size() > 17 || text[1] != 'x') return std::nullopt;
  long v = 0;
  for (char c : text.substr(2)) {
    const int d = digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

py::Object make_int(string_view text) {
  if (std::optional<long> v = plain_int(text)) return own(PyInt_FromLong(*v));
  std::string v = ascii(text, "integer");
  const int sign = take_sign(v, text, "integer");
  if (v.empty()) throw LoadError{"invalid integer " + quoted(text)};
  if (v == "0") return py::integer(0);
  string_view r(v);
  if (r.substr(0, 2) == "0b") return times(sign, int_of(r.substr(2), 2));
  if (r.substr(0, 2) == "0x") return times(sign, int_of(r.substr(2), 16));
  if (r[0] == '0') return times(sign, int_of(r, 8));
  if (r.find(':') != string_view::npos)
    return times(sign, sexagesimal(r, py::integer(0), decimal_of));
  return times(sign, int_of(r, 10));
}

// inf and the one NaN object of the safe loader, made at run time as it
// makes them: the NaN is -inf/inf, whose sign bit the processor sets.  Every
// .nan is that object, so two of them are one key.
struct FloatConstants {
  PyObject* inf;
  PyObject* nan;
};

const FloatConstants& float_constants() {
  static const FloatConstants constants = [] {
    py::Object inf = own(PyFloat_FromDouble(1e300));
    for (;;) {
      py::Object square = own(PyNumber_Multiply(inf.get(), inf.get()));
      if (PyFloat_AS_DOUBLE(square.get()) == PyFloat_AS_DOUBLE(inf.get())) break;
      inf = square;
    }
    py::Object negative = own(PyNumber_Negative(inf.get()));
    py::Object nan = own(PyNumber_TrueDivide(negative.get(), inf.get()));
    return FloatConstants{inf.release(), nan.release()};  // kept for the interpreter's life
  }();
  return constants;
}

py::Object make_float(string_view text) {
  std::string v = ascii(text, "float");
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const int sign = take_sign(v, text, "float");
  if (v == ".inf") return times(sign, py::Object::borrow(float_constants().inf));
  if (v == ".nan") return py::Object::borrow(float_constants().nan);
  if (v.find(':') == std::string::npos) return times(sign, float_of(v));
  return times(sign, sexagesimal(v, own(PyFloat_FromDouble(0.0)), float_of));
}

// The six words, in any case (no other character lowers to their letters).
py::Object make_bool(string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "yes" || lower == "true" || lower == "on") return py::boolean(true);
  if (lower == "no" || lower == "false" || lower == "off") return py::boolean(false);
  throw LoadError{"invalid boolean " + quoted(text)};
}

// Dates as date, date and time as a naive datetime in UTC.
py::Object make_timestamp(string_view text) {
  std::optional<Stamp> st = parse_stamp(text);
  if (!st) throw LoadError{"invalid timestamp " + quoted(text)};
  if (!PyDateTimeAPI) {
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) own(nullptr);
  }
  // Through the types themselves: the C interface's constructors do not
  // check the fields (a 30th of February would load).
  auto* date_type = reinterpret_cast<PyObject*>(PyDateTimeAPI->DateType);
  auto* datetime_type = reinterpret_cast<PyObject*>(PyDateTimeAPI->DateTimeType);
  if (!st->has_time)
    return own(PyObject_CallFunction(date_type, const_cast<char*>("iii"), st->year, st->month,
                                     st->day));
  py::Object t = own(PyObject_CallFunction(datetime_type, const_cast<char*>("iiiiiii"), st->year,
                                           st->month, st->day, st->hour, st->minute, st->second,
                                           st->microsecond));
  if (st->zone == '+' || st->zone == '-') {
    int seconds = st->zone_hour * 3600 + st->zone_minute * 60;
    if (st->zone == '-') seconds = -seconds;
    if (seconds != 0) {
      py::Object offset = own(PyDelta_FromDSU(0, seconds, 0));
      t = own(PyNumber_Subtract(t.get(), offset.get()));
    }
  }
  return t;
}

// The interpreter's base64 decoding, which skips what is not base64.
py::Object make_binary(string_view text) {
  std::string v = ascii(text, "base64 data");
  static PyObject* decode = nullptr;  // kept for the life of the interpreter
  if (!decode) {
    py::Object binascii = own(PyImport_ImportModule("binascii"));
    decode = own(PyObject_GetAttrString(binascii.get(), "a2b_base64")).release();
  }
  return own(PyObject_CallFunctionObjArgs(decode, byte_string(v).get(), nullptr));
}

// --- the node graph

struct Node {
  PyObject* object = nullptr;  // once constructed; owned by the loader
  uint32_t data = 0;           // a scalar's text in the text arena, a collection's list
  uint32_t size = 0;           // the length of a scalar's text
  uint32_t line = 0, column = 0;
  uint32_t tag_name = 0;  // for a tag of no constructor, its text in tag_names_
  Kind kind;
  Tag tag;
};

// A collection's items in the item arena: node ids, key and value in turn
// for a mapping.  A node names its list by id, so that merging can change a
// list in place (seen by whoever holds the id) or give the node another.
struct List {
  uint32_t begin, size;
};

std::string place(uint32_t line, uint32_t column) {
  return " (line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) + ")";
}

class Loader {
 public:
  explicit Loader(string_view input) : input_(input) {}
  ~Loader() {
    for (Node& n : nodes_) Py_XDECREF(n.object);
    for (auto& [id, u] : unicode_) Py_DECREF(u);
  }
  py::Object run();

 private:
  // Composing
  void compose();
  void scalar(const yaml_event_t& e);
  void start(const yaml_event_t& e, Kind kind);
  void end();
  uint32_t add_node(Kind kind, const yaml_mark_t& mark);
  void add_item(uint32_t id);
  void keep_anchor(const yaml_char_t* anchor, uint32_t id);
  void set_tag(Node& node, const char* tag, Tag implicit);
  [[noreturn]] static void parse_error(const yaml_parser_t& p);

  // Constructing
  PyObject* construct(uint32_t id);
  void fill(uint32_t id);
  py::Object construct_mapping(uint32_t id);
  void flatten(uint32_t id, size_t depth);
  uint32_t scalar_source(uint32_t id, size_t depth);
  py::Object make_str(uint32_t source);
  py::Object make_scalar(uint32_t id);
  [[noreturn]] void fail(uint32_t id, const std::string& message) const;
  std::string tag_text(const Node& n) const;

  uint32_t new_list(size_t size);
  string_view text_of(const Node& n) const { return string_view(text_).substr(n.data, n.size); }

  string_view input_;
  std::vector<Node> nodes_;
  std::string text_;             // scalar texts
  std::vector<uint32_t> items_;  // list items
  std::vector<List> lists_;
  std::vector<std::string> tag_names_;

  struct Open {
    uint32_t id;
    size_t first_item;  // in pending_
  };
  std::vector<Open> open_;
  std::vector<uint32_t> pending_;  // the items of the open collections
  std::unordered_map<std::string, uint32_t> anchors_;
  std::optional<uint32_t> root_;

  std::unordered_map<uint32_t, PyObject*> unicode_;  // by scalar node
  std::vector<uint32_t> to_fill_;  // collections made, in the order they are filled
  size_t merged_pairs_ = 0;
};

// --- composing

void Loader::parse_error(const yaml_parser_t& p) {
  if (p.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
  std::string m;
  if (p.context)
    m = std::string(p.context) + place(p.context_mark.line, p.context_mark.column) + ": ";
  m += p.problem ? p.problem : "invalid YAML";
  if (p.error == YAML_READER_ERROR) {
    if (p.problem_value != -1) {
      char code[16];
      std::snprintf(code, sizeof code, " #x%X", static_cast<unsigned>(p.problem_value));
      m += code;
    }
    m += " at byte " + std::to_string(p.problem_offset);
  } else {
    m += place(p.problem_mark.line, p.problem_mark.column);
  }
  py::raise(error_type().get(), m);
}

void Loader::compose() {
  struct Parser {
    yaml_parser_t p;
    Parser() {
      if (!yaml_parser_initialize(&p)) throw std::bad_alloc();
    }
    ~Parser() { yaml_parser_delete(&p); }
  } parser;
  struct Event {
    yaml_event_t e;
    ~Event() { yaml_event_delete(&e); }
  };
  yaml_parser_set_input_string(&parser.p, reinterpret_cast<const unsigned char*>(input_.data()),
                               input_.size());
  text_.reserve(input_.size() / 2);
  int documents = 0;
  for (;;) {
    Event ev;  // yaml_parser_parse clears it first, even when it fails
    if (!yaml_parser_parse(&parser.p, &ev.e)) parse_error(parser.p);
    try {
      switch (ev.e.type) {
        case YAML_STREAM_END_EVENT: return;
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1)
            throw LoadError{"expected a single document in the stream, but found another document"};
          break;
        case YAML_ALIAS_EVENT: {
          const char* name = reinterpret_cast<const char*>(ev.e.data.alias.anchor);
          auto it = anchors_.find(name);
          if (it == anchors_.end()) throw LoadError{"found undefined alias " + quoted(name)};
          add_item(it->second);
          break;
        }
        case YAML_SCALAR_EVENT: scalar(ev.e); break;
        case YAML_SEQUENCE_START_EVENT: start(ev.e, Kind::Sequence); break;
        case YAML_MAPPING_START_EVENT: start(ev.e, Kind::Mapping); break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: end(); break;
        default: break;
      }
    } catch (LoadError& err) {
      err.message += place(ev.e.start_mark.line, ev.e.start_mark.column);
      err.placed = true;
      throw;
    }
  }
}

uint32_t Loader::add_node(Kind kind, const yaml_mark_t& mark) {
  if (nodes_.size() >= std::numeric_limits<uint32_t>::max())
    throw LoadError{"too many nodes in one document"};
  Node n;
  n.kind = kind;
  n.line = static_cast<uint32_t>(mark.line);
  n.column = static_cast<uint32_t>(mark.column);
  nodes_.push_back(n);
  return static_cast<uint32_t>(nodes_.size() - 1);
}

void Loader::add_item(uint32_t id) {
  if (open_.empty()) {
    root_ = id;
  } else {
    pending_.push_back(id);
  }
}

void Loader::keep_anchor(const yaml_char_t* anchor, uint32_t id) {
  if (!anchor) return;
  auto [it, fresh] = anchors_.emplace(reinterpret_cast<const char*>(anchor), id);
  if (!fresh) throw LoadError{"found duplicate anchor " + quoted(it->first)};
}

// No tag or the non-specific "!" takes the implicit one.
void Loader::set_tag(Node& node, const char* tag, Tag implicit) {
  if (!tag || std::strcmp(tag, "!") == 0) {
    node.tag = implicit;
    if (implicit == Tag::Yaml) {
      node.tag_name = static_cast<uint32_t>(tag_names_.size());
      tag_names_.emplace_back("tag:yaml.org,2002:yaml");
    }
    return;
  }
  node.tag = standard_tag(tag);
  if (node.tag == Tag::Unknown || node.tag == Tag::Yaml) {
    node.tag_name = static_cast<uint32_t>(tag_names_.size());
    tag_names_.emplace_back(tag);
  }
}

void Loader::scalar(const yaml_event_t& e) {
  const auto& s = e.data.scalar;
  string_view value(reinterpret_cast<const char*>(s.value), s.length);
  const char* tag = reinterpret_cast<const char*>(s.tag);
  const uint32_t id = add_node(Kind::Scalar, e.start_mark);
  Node& node = nodes_[id];
  if (text_.size() + value.size() > std::numeric_limits<uint32_t>::max())
    throw LoadError{"document too large"};
  node.data = static_cast<uint32_t>(text_.size());
  node.size = static_cast<uint32_t>(value.size());
  text_.append(value);
  // A plain scalar, or any scalar with the "!" tag (even an empty one, for
  // which libyaml leaves plain_implicit unset), is typed by its text.
  set_tag(node, tag, (tag || s.plain_implicit) ? resolve_plain(value) : Tag::Str);
  keep_anchor(s.anchor, id);
  add_item(id);
}

void Loader::start(const yaml_event_t& e, Kind kind) {
  if (open_.size() >= kMaxDepth)
    throw LoadError{"collections nested deeper than " + std::to_string(kMaxDepth) + " levels"};
  const bool sequence = kind == Kind::Sequence;
  const uint32_t id = add_node(kind, e.start_mark);
  set_tag(nodes_[id],
          reinterpret_cast<const char*>(sequence ? e.data.sequence_start.tag
                                                 : e.data.mapping_start.tag),
          sequence ? Tag::Seq : Tag::Map);
  // Registered before the content, so that an alias inside is the node itself.
  keep_anchor(sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor, id);
  open_.push_back(Open{id, pending_.size()});
}

uint32_t Loader::new_list(size_t size) {
  if (items_.size() + size > std::numeric_limits<uint32_t>::max())
    throw LoadError{"too many items in one document"};
  lists_.push_back(List{static_cast<uint32_t>(items_.size()), static_cast<uint32_t>(size)});
  items_.resize(items_.size() + size);
  return static_cast<uint32_t>(lists_.size() - 1);
}

void Loader::end() {
  const Open o = open_.back();
  open_.pop_back();
  const size_t count = pending_.size() - o.first_item;
  const uint32_t list = new_list(count);
  std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(o.first_item), pending_.end(),
            items_.begin() + lists_[list].begin);
  pending_.resize(o.first_item);
  nodes_[o.id].data = list;
  add_item(o.id);
}

// --- constructing, in the safe loader's order

void Loader::fail(uint32_t id, const std::string& message) const {
  throw LoadError{message + place(nodes_[id].line, nodes_[id].column), true};
}

std::string Loader::tag_text(const Node& n) const {
  switch (n.tag) {
    case Tag::Merge: return "tag:yaml.org,2002:merge";
    case Tag::Value: return "tag:yaml.org,2002:value";
    default: return tag_names_[n.tag_name];
  }
}

// The scalar node whose text a node has: a mapping stands for its value
// key's value.
uint32_t Loader::scalar_source(uint32_t id, size_t depth) {
  const Node& n = nodes_[id];
  if (n.kind == Kind::Mapping) {
    if (depth > kMaxDepth) fail(id, "value keys nested too deep");
    const List l = lists_[n.data];
    for (uint32_t i = 0; i < l.size; i += 2)
      if (nodes_[items_[l.begin + i]].tag == Tag::Value)
        return scalar_source(items_[l.begin + i + 1], depth + 1);
  }
  if (n.kind != Kind::Scalar)
    fail(id, std::string("expected a scalar node, but found ") + kind_name(n.kind));
  return id;
}

// Text that is not ASCII is the scalar's own unicode object, one for every
// node that takes that scalar's text.
py::Object Loader::make_str(uint32_t source) {
  const string_view text = text_of(nodes_[source]);
  if (is_ascii(text)) return byte_string(text);
  PyObject*& u = unicode_[source];
  if (!u) u = make_text(text).release();
  return py::Object::borrow(u);
}

py::Object Loader::make_scalar(uint32_t id) {
  const Tag tag = nodes_[id].tag;
  const uint32_t source = scalar_source(id, 0);
  const string_view text = text_of(nodes_[source]);
  try {
    switch (tag) {
      case Tag::Str: return make_str(source);
      case Tag::Null: return py::Object::none();
      case Tag::Bool: return make_bool(text);
      case Tag::Int: return make_int(text);
      case Tag::Float: return make_float(text);
      case Tag::Binary: return make_binary(text);
      case Tag::Timestamp:
        // The pattern is matched against the node's own value, which for a
        // mapping is no text.
        if (nodes_[id].kind != Kind::Scalar)
          throw LoadError{"expected a scalar node for a timestamp"};
        return make_timestamp(text);
      default: break;
    }
  } catch (LoadError& err) {
    if (!err.placed) fail(id, err.message);
    throw;
  }
  fail(id, "could not determine a constructor for the tag " + quoted(tag_text(nodes_[id])));
}

// The object of a node, made once: a collection empty, to be filled when
// the collections made before it are.
PyObject* Loader::construct(uint32_t id) {
  if (PyObject* o = nodes_[id].object) return o;
  py::Object o;
  switch (nodes_[id].tag) {
    case Tag::Seq: case Tag::Omap: case Tag::Pairs: o = own(PyList_New(0)); break;
    case Tag::Map: o = own(PyDict_New()); break;
    case Tag::Set: o = own(PySet_New(nullptr)); break;
    case Tag::Merge: case Tag::Value: case Tag::Yaml: case Tag::Unknown:
      fail(id, "could not determine a constructor for the tag " + quoted(tag_text(nodes_[id])));
    default:
      o = make_scalar(id);
      break;
  }
  switch (nodes_[id].tag) {
    case Tag::Seq: case Tag::Omap: case Tag::Pairs: case Tag::Map: case Tag::Set:
      to_fill_.push_back(id);
      break;
    default: break;
  }
  return nodes_[id].object = o.release();
}

// Merge keys replaced by the pairs they merge, on the node itself: merged
// pairs first, those of a list of mappings with the last mapping first, the
// merged mappings flattened first; a value key becomes a text key.
void Loader::flatten(uint32_t id, size_t depth) {
  if (depth > kMaxDepth) fail(id, "merges nested too deep");
  std::vector<uint32_t> merge;
  auto take = [&](uint32_t list) {
    const List l = lists_[list];
    merged_pairs_ += l.size / 2;
    if (merged_pairs_ > kMaxMergedPairs)
      fail(id, "merge keys copy more than " + std::to_string(kMaxMergedPairs) + " pairs");
    merge.insert(merge.end(), items_.begin() + l.begin, items_.begin() + l.begin + l.size);
  };
  // The node's list is read again at each step: a merge of the node into
  // itself flattens it meanwhile.
  for (uint32_t index = 0; index < lists_[nodes_[id].data].size;) {
    List& l = lists_[nodes_[id].data];
    const uint32_t key = items_[l.begin + index], value = items_[l.begin + index + 1];
    if (nodes_[key].tag == Tag::Merge) {
      // Out of the list in place, for whoever holds it.
      std::copy(items_.begin() + l.begin + index + 2, items_.begin() + l.begin + l.size,
                items_.begin() + l.begin + index);
      l.size -= 2;
      const Node& v = nodes_[value];
      if (v.kind == Kind::Mapping) {
        flatten(value, depth + 1);
        take(nodes_[value].data);
      } else if (v.kind == Kind::Sequence) {
        std::vector<uint32_t> lists;
        const List seq = lists_[v.data];
        for (uint32_t i = 0; i < seq.size; ++i) {
          const uint32_t sub = items_[seq.begin + i];
          if (nodes_[sub].kind != Kind::Mapping)
            fail(sub, std::string("expected a mapping for merging, but found ") +
                          kind_name(nodes_[sub].kind));
          flatten(sub, depth + 1);
          lists.push_back(nodes_[sub].data);
        }
        for (size_t i = lists.size(); i-- > 0;) take(lists[i]);
      } else {
        fail(value, std::string("expected a mapping or list of mappings for merging, but found ") +
                        kind_name(v.kind));
      }
    } else {
      if (nodes_[key].tag == Tag::Value) nodes_[key].tag = Tag::Str;
      index += 2;
    }
  }
  if (merge.empty()) return;
  const List own_items = lists_[nodes_[id].data];
  const uint32_t list = new_list(merge.size() + own_items.size);
  const List l = lists_[list];
  std::copy(merge.begin(), merge.end(), items_.begin() + l.begin);
  std::copy(items_.begin() + own_items.begin, items_.begin() + own_items.begin + own_items.size,
            items_.begin() + l.begin + merge.size());
  nodes_[id].data = list;
}

// A dict of the mapping's pairs in document order, a later key replacing an
// equal earlier one.
py::Object Loader::construct_mapping(uint32_t id) {
  if (nodes_[id].kind == Kind::Mapping) flatten(id, 0);
  if (nodes_[id].kind != Kind::Mapping)
    fail(id, std::string("expected a mapping node, but found ") + kind_name(nodes_[id].kind));
  py::Object mapping = own(PyDict_New());
  const List l = lists_[nodes_[id].data];
  for (uint32_t i = 0; i < l.size; i += 2) {
    const uint32_t key_id = items_[l.begin + i];
    PyObject* key = construct(key_id);
    if (PyObject_Hash(key) == -1) {
      std::string why = pending_text();
      fail(key_id, "found unacceptable key (" + why + ")");
    }
    PyObject* value = construct(items_[l.begin + i + 1]);
    check(PyDict_SetItem(mapping.get(), key, value));
  }
  return mapping;
}

void Loader::fill(uint32_t id) {
  PyObject* target = nodes_[id].object;
  const Node& n = nodes_[id];
  switch (n.tag) {
    case Tag::Seq: {
      if (n.kind != Kind::Sequence)
        fail(id, std::string("expected a sequence node, but found ") + kind_name(n.kind));
      const List l = lists_[n.data];
      py::Object items = own(PyList_New(l.size));
      for (uint32_t i = 0; i < l.size; ++i) {
        PyObject* item = construct(items_[l.begin + i]);
        Py_INCREF(item);
        PyList_SET_ITEM(items.get(), i, item);
      }
      own(_PyList_Extend(reinterpret_cast<PyListObject*>(target), items.get()));
      return;
    }
    case Tag::Map:
      check(PyDict_Update(target, construct_mapping(id).get()));
      return;
    case Tag::Set:
      check(_PySet_Update(target, construct_mapping(id).get()));
      return;
    case Tag::Omap:
    case Tag::Pairs: {
      if (n.kind != Kind::Sequence)
        fail(id, std::string("expected a sequence, but found ") + kind_name(n.kind));
      const List l = lists_[n.data];
      for (uint32_t i = 0; i < l.size; ++i) {
        const uint32_t sub = items_[l.begin + i];
        if (nodes_[sub].kind != Kind::Mapping)
          fail(sub, std::string("expected a mapping of length 1, but found ") +
                        kind_name(nodes_[sub].kind));
        const List pair = lists_[nodes_[sub].data];
        if (pair.size != 2)
          fail(sub, "expected a single mapping item, but found " + std::to_string(pair.size / 2) +
                        " items");
        PyObject* key = construct(items_[pair.begin]);
        PyObject* value = construct(items_[pair.begin + 1]);
        py::Object tuple =
            py::Object::tuple_of(py::Object::borrow(key), py::Object::borrow(value));
        check(PyList_Append(target, tuple.get()));
      }
      return;
    }
    default:
      return;
  }
}

py::Object Loader::run() {
  compose();
  if (!root_) return py::Object::none();
  PyObject* root = construct(*root_);
  // Filling may make more collections, each filled after those before it.
  for (size_t next = 0; next < to_fill_.size(); ++next) fill(to_fill_[next]);
  return py::Object::borrow(root);
}

}  // namespace

py::Object error_type() {
  static PyObject* type = nullptr;  // created once, kept for the life of the interpreter
  if (!type) {
    type = PyErr_NewExceptionWithDoc(const_cast<char*>("yaml.YAMLError"),
                                     const_cast<char*>("The YAML text could not be loaded."),
                                     PyExc_Exception, nullptr);
    if (!type) py::throw_pending();
  }
  return py::Object::borrow(type);
}

py::Object safe_load(PyObject* text) {
  py::Object bytes;
  if (PyString_Check(text)) {
    bytes = py::Object::borrow(text);
  } else if (PyUnicode_Check(text)) {
    bytes = py::Object::steal(PyUnicode_AsUTF8String(text));
  } else {
    py::raise(PyExc_TypeError,
              std::string("safe_load() expects a string, not ") + Py_TYPE(text)->tp_name);
  }
  // The cycle collector would walk the growing document again and again;
  // nothing the load makes is garbage, so it rests until the load is done.
  struct CollectorPause {
    py::Object gc;
    bool paused = false;
    CollectorPause() : gc(py::Object::steal(PyImport_ImportModule("gc"))) {
      paused = py::truth(gc.call_method("isenabled", py::Object()).get());
      if (paused) gc.call_method("disable", py::Object());
    }
    ~CollectorPause() {
      if (!paused) return;
      PyObject *type, *value, *traceback;
      PyErr_Fetch(&type, &value, &traceback);
      PyObject* r = PyObject_CallMethod(gc.get(), const_cast<char*>("enable"), nullptr);
      if (r) Py_DECREF(r);
      PyErr_Restore(type, value, traceback);
    }
  } pause;
  Loader loader(string_view(PyString_AS_STRING(bytes.get()),
                            static_cast<size_t>(PyString_GET_SIZE(bytes.get()))));
  try {
    return loader.run();
  } catch (const LoadError& err) {
    py::raise(error_type().get(), err.message);
  }
}

py::Object make_module() {
  py::Object module = py::Object::steal(PyModule_New("yaml"));
  auto set = [&](const char* name, const py::Object& value) {
    if (PyObject_SetAttrString(module.get(), name, value.get()) < 0) py::throw_pending();
  };
  set("__doc__", py::str("YAML loading by the safe loader's rules."));
  set("YAMLError", error_type());
  set("safe_load", py::function(
                       "safe_load",
                       [](PyObject* args, PyObject* kwargs) {
                         py::Args a("safe_load", args, kwargs, {"stream"}, 1);
                         return safe_load(a[0]);
                       },
                       false));
  return module;
}

}  // namespace nv::yaml
