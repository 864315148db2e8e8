// A value the host hands to one of the checker's methods, as the checker
// compares, formats and returns it.  The host may pass any object where the
// checker only compares: a text equals only an equal text, an integer only
// an equal integer, None only None, and anything else nothing.  The object
// itself is kept (by the binding layer), so that a method that gives back
// what it was given gives back that very object.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nv {

struct Value;
struct Arg;

// A callable passed down a call, by reference (nothing is copied or
// allocated): it must outlive the call it is passed to.
template <class Signature>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f)  // NOLINT: made from any callable, as std::function is
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(object_, std::forward<A>(a)...); }

 private:
  void* object_;
  R (*call_)(void*, A...);
};
using Args = std::vector<Arg>;

// The host's object behind a Value.
class HostObject {
 public:
  virtual ~HostObject() = default;
  virtual std::string str() const = 0;        // str(o)
  virtual std::string type_name() const = 0;  // type(o).__name__
  virtual bool truth() const = 0;             // bool(o)
  virtual std::vector<Value> items() const = 0;    // list(o)
  virtual Value attr(const char* name) const = 0;  // o.name
  virtual Value call_method(const char* name, const Args& args) const = 0;  // o.name(args...)
};

struct Value {
  enum class Kind { None, Int, Text, Other };

  Value() = default;
  Value(std::nullopt_t) {}
  Value(long n) : kind(Kind::Int), number(n) {}
  Value(int n) : Value(static_cast<long>(n)) {}
  Value(std::string s) : kind(Kind::Text), text(std::move(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const std::optional<std::string>& s) : Value(s ? Value(*s) : Value()) {}

  bool is_none() const { return kind == Kind::None; }
  bool is_int() const { return kind == Kind::Int; }
  bool is_text() const { return kind == Kind::Text; }
  // The text, or null when the value is none.
  const std::string* as_text() const { return is_text() ? &text : nullptr; }

  // The host's ==, against a text, an integer or an optional text (None).
  bool operator==(std::string_view s) const { return is_text() && text == s; }
  bool operator==(const char* s) const { return *this == std::string_view(s); }
  bool operator==(long n) const { return is_int() && number == n; }
  bool operator==(const std::optional<std::string>& s) const {
    return s ? *this == std::string_view(*s) : is_none();
  }
  bool operator==(const Value& o) const;

  // True or False of the host: an integer that the host sees as a bool.
  static Value boolean(bool b) {
    Value v(b ? 1L : 0L);
    v.is_bool = true;
    return v;
  }

  Kind kind = Kind::None;
  long number = 0;
  bool is_bool = false;
  std::string text;
  std::shared_ptr<const HostObject> origin;  // set when the host gave it
};

// One argument of a call of the host's: a value, or a list of texts (a command's
// words), which the host gets as a list.
struct Arg {
  Arg(Value v) : value(std::move(v)) {}
  Arg(const char* s) : value(s) {}
  Arg(const std::string& s) : value(s) {}
  Arg(long n) : value(n) {}
  Arg(const std::vector<std::string>& words) : words(&words) {}
  Value value;
  const std::vector<std::string>* words = nullptr;
};

// o.name(args...) of one of the host's objects.
Value call_method(const Value& o, const char* name, const Args& args);

// What a method gives back: its own result, or, where the host's override
// of a method it calls gave the result, that as it was given.
template <class T>
struct Either {
  std::optional<T> own;
  Value given;
};

// bool(v) of the host.
bool truth(const Value& v);
// list(v) and v.name of one of the host's objects; TypeError and
// AttributeError for anything else.
std::vector<Value> items(const Value& v);
Value attr(const Value& v, const char* name);

// A flag of the checker: what the core sets is True or False, and what the
// host sets is kept as the host gave it; the core takes its truth, as the
// host's `if` does.
struct Flag : Value {
  Flag(bool b) : Value(Value::boolean(b)) {}
  explicit Flag(Value v) : Value(std::move(v)) {}
  explicit operator bool() const { return truth(*this); }
};

// An argument the host may leave out or give as anything false (None, an
// empty list): no value then, as the host's own `if x:` decides.
template <class T>
struct WhenTrue : std::optional<T> {
  using std::optional<T>::optional;
};

// An iterable of texts that the host hands in (a route's OIL), used as the
// host's own code uses it: walked only when the checker walks it, item by
// item as the host's `for` goes (a generator yields each item when it is
// asked for it and what it raises comes out of the walk; a list changed
// during the walk yields what it then holds), asked for its length and for
// a member, and its items compared, by the host's own operators.
class TextIterable {
 public:
  // One item: its text, valid during the call that gives it, and the host's
  // object of an item that is not a plain text (which compares by its own
  // __eq__); null for a plain text.
  struct Item {
    std::string_view text;
    const void* host = nullptr;
  };
  using Each = FunctionRef<void(const Item&)>;

  virtual ~TextIterable() = default;
  virtual void for_each(Each f) const = 0;
  // len(o) == 0
  virtual bool empty() const = 0;
  // text in o
  virtual bool contains(std::string_view text) const = 0;
  // item == text
  virtual bool equals(const Item& item, std::string_view text) const {
    return item.text == text;
  }
};

// An iterable of keys that the host hands in (a dump's choice of routes),
// walked as the host's `for` goes, each key hashed as a dict lookup hashes
// it; empty, None, or anything else false to the host's `if` stands for
// none given.
class KeyIterable {
 public:
  virtual ~KeyIterable() = default;
  virtual bool truth() const = 0;
  virtual void for_each(FunctionRef<void(const Value&)> f) const = 0;
};

// Keys given as a list, or none (nothing given): for the core's own tests.
class KeyList : public KeyIterable {
 public:
  KeyList() = default;
  KeyList(std::vector<Value> items) : given_(true), items_(std::move(items)) {}
  bool truth() const override { return given_ && !items_.empty(); }
  void for_each(FunctionRef<void(const Value&)> f) const override {
    for (const Value& v : items_) f(v);
  }

 private:
  bool given_ = false;
  std::vector<Value> items_;
};

// A list of plain texts: the core's own tests and benchmarks hand it in.
class TextList : public TextIterable {
 public:
  TextList(std::vector<std::string> items) : items_(std::move(items)) {}
  TextList(std::initializer_list<std::string> items) : items_(items) {}
  void for_each(Each f) const override {
    for (const std::string& x : items_) f(Item{x});
  }
  bool empty() const override { return items_.empty(); }
  bool contains(std::string_view text) const override {
    for (const std::string& x : items_)
      if (x == text) return true;
    return false;
  }

 private:
  std::vector<std::string> items_;
};

// type(v).__name__
std::string type_name(const Value& v);
// str(v)
std::string str(const Value& v);
// int(v, base): TypeError for anything but a text.
long int_with_base(const Value& v, int base);
// "%d" % v: TypeError for anything but an integer.
long percent_d(const Value& v);

}  // namespace nv
