// Declarative export of a C++ class as an interpreter class:
//
//   py::Class<Encap>(module, "Encap")
//       .init<std::string, std::string, long, long, long>(
//           {"linux_port", "bcm_dport", "intf", "vlan", "evid"})
//       .field("linux_port", &Encap::linux_port)
//       .method("encap2swp", &Encap::encap2swp)
//       .str(&Encap::text);
//
// An instance holds its C++ value in itself, has an instance dictionary for
// attributes the host adds, takes part in the cycle collector through the
// members its declaration names, and compares and hashes by identity, as
// an instance of a Python class does.  A field's type says what it takes:
// a container field is the host's own list, dict or set (see
// python/containers.h).
#pragma once

#include <Python.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "python/adapters.h"
#include "python/containers.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/function.h"

namespace py {

namespace detail {

// The span of one of the host's calls of a method of T, for a T that keeps
// something for it (a nested type HostCall, made from the instance).
template <class T, class = void>
struct CallScope {
  explicit CallScope(T&) {}
};
template <class T>
struct CallScope<T, std::void_t<typename T::HostCall>> {
  explicit CallScope(T& t) : scope(t) {}
  typename T::HostCall scope;
};

// Creates the type object, readies it and binds it in the module.
// `untracked_objects`: whether objects of the class can exist outside the
// cycle collector (a record's, made when the host first reaches it), to be
// tracked once an attribute is set on them.
PyTypeObject* new_class(PyObject* module, const char* name, Py_ssize_t basicsize,
                        destructor dealloc, newfunc tp_new, initproc tp_init,
                        traverseproc traverse, inquiry clear, bool untracked_objects);
void set_class_attr(PyTypeObject* type, const char* name, const Object& value);
void instance_clear(InstanceHead* self);
// A class's version tag, or 0 while it has none valid: any change to the
// class or a base takes it away.
inline unsigned int version_tag(PyTypeObject* t) {
  return PyType_HasFeature(t, Py_TPFLAGS_VALID_VERSION_TAG) ? t->tp_version_tag : 0u;
}
// Whether the class has every method of `methods` (by name), and
// `own_str` as its __str__ when one is given, as its own: what a subclass's
// override or a patch of the class or a base would change.  The lookups
// give the class its version tag when it can have one.
bool class_has_own(PyTypeObject* type, PyObject* methods, PyObject* own_str);
// Whether what the object `o` has for `method` is not ours (`methods` by
// name, and `own_str` for "__str__"); for no object, whether our class
// `type` has another.  `own_tag` is set to the class's version tag when
// the class has all of its own, else to 0.
bool host_method(PyObject* o, PyTypeObject* type, const char* method, PyObject* methods,
                 PyObject* own_str, unsigned int& own_tag);


template <class T>
struct Hooks {
  static inline std::function<void(void* storage, PyObject* self)> construct;
  static inline std::function<void(PyObject*, PyObject*, PyObject*)> init;

  static void destroy_value(PyObject* o) {
    auto* inst = instance_cast<T>(o);
    if (!inst->ready) return;
    inst->ready = false;
    inst->value().~T();
  }
  static void dealloc(PyObject* o) {
    PyObject_GC_UnTrack(o);
    Py_TRASHCAN_SAFE_BEGIN(o)
    instance_clear(instance_cast<T>(o));
    destroy_value(o);
    Py_TYPE(o)->tp_free(o);
    Py_TRASHCAN_SAFE_END(o)
  }
  static PyObject* tp_new(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* o = type->tp_alloc(type, 0);
    if (!o) return nullptr;
    auto* inst = instance_cast<T>(o);
    inst->ready = false;
    if (construct) {
      try {
        construct(inst->storage, o);
        inst->ready = true;
      } catch (...) {
        Py_DECREF(o);
        set_error_from_current_exception();
        return nullptr;
      }
    }
    return o;
  }
  static int tp_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!init) {
      PyErr_SetString(PyExc_TypeError, "cannot create instances of this class");
      return -1;
    }
    return guarded_status([&] { init(self, args, kwargs); });
  }
  static int traverse(PyObject* self, visitproc visit, void* arg) {
    auto* inst = instance_cast<T>(self);
    Py_VISIT(inst->dict);
    if (!inst->ready) return 0;
    for (auto& f : ClassInfo<T>::visit)
      if (int r = f(inst->value(), visit, arg)) return r;
    return 0;
  }
  static int clear(PyObject* self) {
    auto* inst = instance_cast<T>(self);
    Py_CLEAR(inst->dict);
    if (inst->ready)
      for (auto& f : ClassInfo<T>::clear) f(inst->value());
    return 0;
  }
};

template <class T, class... A, size_t... I, class... Fixed>
void construct_from(void* at, const Args& a, std::index_sequence<I...>, const Fixed&... fixed) {
  std::tuple<decltype(argument<std::decay_t<A>>(nullptr))...> values{
      argument<std::decay_t<A>>(a[I])...};
  new (at) T(std::move(std::get<I>(values))..., fixed...);
}

// Converted in order, first to last, as the host's own code reads them.
template <class... A, size_t... I, class F>
auto call_converted(const Args& a, size_t offset, std::index_sequence<I...>, F&& f) {
  std::tuple<decltype(argument<std::decay_t<A>>(nullptr))...> values{
      argument<std::decay_t<A>>(a[offset + I])...};
  return std::apply(f, values);
}

// f called with the first arguments converted to the leading types of
// Tuple (the others are the module's own values), in order.
template <class Tuple, size_t... I, class F>
void call_leading(const Args& a, std::index_sequence<I...>, F&& f) {
  std::tuple<decltype(argument<std::decay_t<std::tuple_element_t<I, Tuple>>>(nullptr))...> values{
      argument<std::decay_t<std::tuple_element_t<I, Tuple>>>(a[I])...};
  std::apply(f, values);
}

// Instances of exported classes live in memory of their own allocation, laid
// out as the cycle collector expects (its head first), so that the core can
// allocate a record before its object exists.
inline constexpr size_t kGcHead = sizeof(PyGC_Head);
// The head zeroed and marked untracked; the rest as it was.
void* allocate_object_memory(size_t size);
void free_object_memory(void* memory, size_t size);

// A getset descriptor of the type, over C++ closures; the setter gets null
// for a deletion, and a type without one refuses assignment.
Object accessor(PyTypeObject* type, const char* name, std::function<Object(PyObject*)> get,
                std::function<void(PyObject*, PyObject*)> set);

// An instance that holds objects of the interpreter takes part in the
// cycle collector from then on.
inline void track(PyObject* self) {
  if (!_PyObject_GC_IS_TRACKED(self)) PyObject_GC_Track(self);
}

// The interpreter's AttributeError for an instance of a plain class.
[[noreturn]] inline void no_attribute(const std::string& cls, const char* name) {
  throw nv::missing_attribute(cls, name, nv::ClassStyle::Classic);
}

// f(v...) converted back for the host: None for a function that gives
// nothing.
template <class R, class F, class... V>
Object result_of(F& f, V&... v) {
  if constexpr (std::is_void_v<R>) {
    f(v...);
    return Object::none();
  } else {
    return Convert<std::decay_t<R>>::to(f(v...));
  }
}

// f called with the arguments from slot `offset` on, converted to A..., and
// its result converted back (None for a function that gives nothing).
template <class R, class... A, class F>
Object invoke(const Args& a, size_t offset, F&& f) {
  return call_converted<A...>(a, offset, std::index_sequence_for<A...>{},
                              [&](auto&&... v) { return result_of<R>(f, v...); });
}

// f called with the first arguments converted to the leading types of
// Tuple (the others are the module's own values), and its result
// converted back.
template <class R, class Tuple, size_t... I, class F>
Object invoke_leading(const Args& a, std::index_sequence<I...>, F&& f) {
  std::tuple<decltype(argument<std::decay_t<std::tuple_element_t<I, Tuple>>>(nullptr))...> values{
      argument<std::decay_t<std::tuple_element_t<I, Tuple>>>(a[I])...};
  return std::apply(
      [&](auto&&... v) { return result_of<R>(f, v...); },
      values);
}

}  // namespace detail

template <class T>
T& self_of(PyObject* args) {
  if (!args || PyTuple_GET_SIZE(args) < 1) raise(PyExc_TypeError, "method needs its object");
  return unwrap<T>(PyTuple_GET_ITEM(args, 0));
}

template <class T>
class Class {
 public:
  using Names = std::vector<const char*>;

  Class(const Object& module, const char* name) : name_(name) {
    type_ = detail::new_class(module.get(), name, sizeof(Instance<T>), &detail::Hooks<T>::dealloc,
                              &detail::Hooks<T>::tp_new, &detail::Hooks<T>::tp_init,
                              &detail::Hooks<T>::traverse, &detail::Hooks<T>::clear,
                              nv::is_record_v<T>);
    ClassInfo<T>::type = type_;
    // A module loaded again (after its first load failed) declares anew.
    ClassInfo<T>::visit.clear();
    ClassInfo<T>::clear.clear();
    ClassInfo<T>::methods = Object::steal(PyDict_New());
    ClassInfo<T>::str_method = Object();
    ClassInfo<T>::own_tag = 0;
    detail::Hooks<T>::construct = nullptr;
    detail::Hooks<T>::init = nullptr;
    if constexpr (nv::is_record_v<T>) {
      // The core allocates its records inside room for their objects: the
      // holders' count is the object's reference count, and the object,
      // once made, frees the record.
      using H = nv::RecordHooks<T>;
      constexpr size_t at = kStorageAt<T>;
      // The core's records and the host's instances are the same size, so
      // that their memory is interchangeable.
      static_assert(at + sizeof(T) == sizeof(Instance<T>));
      H::prefix = detail::kGcHead + at;
      H::count_back = at - offsetof(PyObject, ob_refcnt);
      H::made_back = at - offsetof(PyObject, ob_type);
      H::allocate = &detail::allocate_object_memory;
      H::free = &detail::free_object_memory;
      H::drop_object = [](T* p) { Py_DECREF(reinterpret_cast<PyObject*>(instance_of_record(p))); };
      H::as_value = [](T* p) { return Convert<nv::Value>::from(record_object(p)); };
      H::host_method = [](const T* p, const char* method) {
        PyObject* o = p ? reinterpret_cast<PyObject*>(instance_of_record(const_cast<T*>(p))) : nullptr;
        if (o && !Py_TYPE(o)) o = nullptr;  // no object yet: its class alone
        // The common case in a few loads: a record of our class, unchanged
        // since it was seen to have all of its own, with no attributes of
        // its own.
        PyTypeObject* t = ClassInfo<T>::type;
        const unsigned int own = ClassInfo<T>::own_tag;
        if (own && (!o || (Py_TYPE(o) == t && !reinterpret_cast<InstanceHead*>(o)->dict)) &&
            detail::version_tag(t) == own)
          return false;
        return detail::host_method(o, t, method, ClassInfo<T>::methods.get(),
                                   ClassInfo<T>::str_method.get(), ClassInfo<T>::own_tag);
      };
    }
  }

  PyTypeObject* type() const { return type_; }

  // Makes the value of a new instance in place, before __init__ runs.
  Class& factory(std::function<void(void* storage, PyObject* self)> f) {
    detail::Hooks<T>::construct = std::move(f);
    return *this;
  }

  // __init__(self, *args, **kwargs) written by hand.
  Class& init_raw(std::function<void(PyObject* self, const Args&)> f, Names names,
                  size_t required) {
    std::string fname = "__init__";
    detail::Hooks<T>::init = [f, names, required, fname](PyObject* self, PyObject* args,
                                                        PyObject* kwargs) {
      Args a(fname, args, kwargs, names, required);
      ++nv::record_edits;
      f(self, a);
    };
    return *this;
  }

  // __init__ that passes the converted arguments to a constructor of T,
  // followed by the module's own fixed values, if any.  A container
  // argument is the host's object itself.
  template <class... A, class... Fixed>
  Class& init(Names names, Fixed... fixed) {
    return init_with_optional<A...>(names, sizeof...(A), fixed...);
  }
  // The same with the arguments after the first `required` optional.
  template <class... A, class... Fixed>
  Class& init_with_optional(Names names, size_t required, Fixed... fixed) {
    return init_raw(
        [fixed...](PyObject* self, const Args& a) {
          auto* inst = instance_cast<T>(self);
          alignas(T) unsigned char fresh[sizeof(T)];
          detail::construct_from<T, A...>(fresh, a, std::index_sequence_for<A...>{}, fixed...);
          T& made = *std::launder(reinterpret_cast<T*>(fresh));
          if (!inst->ready) {
            new (inst->storage) T(std::move(made));
            made.~T();
            inst->ready = true;
            return;
          }
          // __init__ called again remakes the value in its place; the old
          // one is let go of only once the new one stands (the core may
          // hold the record).
          T old(std::move(inst->value()));
          inst->value().~T();
          new (inst->storage) T(std::move(made));
          made.~T();
        },
        names, required);
  }

  // __init__ as a member function of T: the host's arguments converted, then
  // the module's fixed values.  Arguments left out take `defaults` (the
  // last parameters' default values, as the host writes them).
  template <class U, class... A, class... Fixed,
            class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& init(void (U::*fn)(A...), Names names, std::vector<Object> defaults,
              const Fixed&... fixed) {
    static_assert(sizeof...(A) >= sizeof...(Fixed));
    const size_t required = names.size() - defaults.size();
    return init_raw(
        [fn, defaults, fixed...](PyObject* self, const Args& given) {
          Args a = given;
          a.fill_defaults(defaults);
          T& obj = unwrap<T>(self);
          detail::CallScope<T> scope(obj);
          detail::call_leading<std::tuple<A...>>(
              a, std::make_index_sequence<sizeof...(A) - sizeof...(Fixed)>{},
              [&](auto&&... v) { (obj.*fn)(v..., fixed...); });
        },
        names, required);
  }

  // A field the instance always has.  What it takes is its type's: a
  // number, a text, None where the type is optional, the host's own list,
  // dict or set for a container; anything for a Value.  It cannot be
  // deleted.
  template <class M, class U, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& field(const char* name, M U::*member) {
    members(member);
    return property_raw(
        name,
        [member](PyObject* self) {
          Object v = FieldValue<M>::get(unwrap<T>(self).*member);
          if constexpr (HoldsObjects<M>::value) detail::track(self);
          return v;
        },
        [member, name](PyObject* self, PyObject* value) {
          if (!value) raise(PyExc_AttributeError, "can't delete attribute");
          ++nv::record_edits;
          FieldValue<M>::set(unwrap<T>(self).*member, value, name);
          if constexpr (HoldsObjects<M>::value) detail::track(self);
        });
  }

  // An attribute that exists once the core (or the host) has given it a
  // value: reading it before, or after it was deleted, is the host's
  // AttributeError.
  template <class V, class U, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& optional_field(const char* name, std::optional<V> U::*member) {
    members(member);
    std::string cls = name_;
    return property_raw(
        name,
        [member, name, cls](PyObject* self) {
          auto& v = unwrap<T>(self).*member;
          if (!v) detail::no_attribute(cls, name);
          Object out = FieldValue<V>::get(*v);
          if constexpr (HoldsObjects<V>::value) detail::track(self);
          return out;
        },
        [member, name](PyObject* self, PyObject* value) {
          auto& v = unwrap<T>(self).*member;
          ++nv::record_edits;
          if (!value) {
            // The attribute is gone before what it held is let go of.
            std::optional<V> old;
            old.swap(v);
            return;
          }
          if constexpr (nv::is_container_v<V>) {
            v = Container<V>::of(value, name);
          } else {
            V fresh = Convert<V>::from(value);
            v = std::move(fresh);
          }
          if constexpr (HoldsObjects<V>::value) detail::track(self);
        });
  }

  // One of the host's objects that the core uses through an interface:
  // `adapt` wraps what the host assigns, and reading gives that object back.
  template <class I, class U, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& service_field(const char* name, std::shared_ptr<I> U::*member,
                       std::shared_ptr<I> (*adapt)(Object)) {
    ClassInfo<T>::visit.push_back([member](T& self, visitproc visit, void* arg) {
      const auto& p = self.*member;
      // Only the one holder visits: a shared adapter is not the
      // instance's alone.
      if (p && p.use_count() == 1) {
        Object o = object_of(p);
        Py_VISIT(o.get());
      }
      return 0;
    });
    std::string cls = name_;
    return property(
        name,
        [member, name, cls](T& self) {
          if (!(self.*member)) detail::no_attribute(cls, name);
          return object_of(self.*member);
        },
        [member, adapt](T& self, PyObject* value) {
          self.*member = value ? adapt(Object::borrow(value)) : nullptr;
        });
    // (Instances that hold services are made by the host, and tracked.)
  }

  // An attribute with its own getter and (optional) setter; the setter gets
  // null for a deletion.
  Class& property(const char* name, std::function<Object(T&)> get,
                  std::function<void(T&, PyObject*)> set = {}) {
    std::function<void(PyObject*, PyObject*)> raw_set;
    if (set) raw_set = [set](PyObject* self, PyObject* v) { set(unwrap<T>(self), v); };
    return property_raw(name, [get](PyObject* self) { return get(unwrap<T>(self)); }, raw_set);
  }

  // An attribute whose getter and setter see the instance object itself.
  Class& property_raw(const char* name, std::function<Object(PyObject* self)> get,
                      std::function<void(PyObject* self, PyObject* value)> set) {
    detail::set_class_attr(type_, name,
                           detail::accessor(type_, name, std::move(get), std::move(set)));
    return *this;
  }

  // A method written by hand over the parsed arguments.
  Class& def(const char* name, Names names, size_t required,
             std::function<Object(PyObject* self, const Args&)> f) {
    std::string fname = name;
    return own_method(name, function(name, [f, names, required, fname](PyObject* args,
                                                                       PyObject* kwargs) {
      self_of<T>(args);
      Args a(fname, args, kwargs, names, required, 1);
      return f(PyTuple_GET_ITEM(args, 0), a);
    }));
  }

  // A member function with converted arguments and result; it may be a
  // member of a base class of T.  The arguments after the first `required`
  // may be left out (their types say what stands for them).
  template <class R, class U, class... A, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& method(const char* name, R (U::*fn)(A...), Names names = {},
                size_t required = sizeof...(A)) {
    return method_impl<R, A...>(name, names, required,
                                [fn](T& self, auto&&... a) -> decltype(auto) { return (self.*fn)(a...); });
  }
  template <class R, class U, class... A, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& method(const char* name, R (U::*fn)(A...) const, Names names = {},
                size_t required = sizeof...(A)) {
    return method_impl<R, A...>(name, names, required,
                                [fn](T& self, auto&&... a) -> decltype(auto) { return (self.*fn)(a...); });
  }
  // The same, with the host's default values of the last parameters.
  template <class R, class U, class... A, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& method(const char* name, R (U::*fn)(A...), Names names, std::vector<Object> defaults) {
    const size_t required = names.size() - defaults.size();
    return method_impl<R, A...>(
        name, names, required, [fn](T& self, auto&&... a) -> decltype(auto) { return (self.*fn)(a...); }, defaults);
  }

  // A method that does not use its instance.
  template <class R, class... A>
  Class& method(const char* name, R (*fn)(A...), Names names = {},
                size_t required = sizeof...(A)) {
    return method_impl<R, A...>(name, names, required,
                                [fn](T&, auto&&... a) -> decltype(auto) { return fn(a...); });
  }

  // A static method of the class.
  template <class R, class... A>
  Class& static_method(const char* name, R (*fn)(A...), Names names,
                       size_t required = sizeof...(A)) {
    return static_def(name, names, required, [fn](const Args& a) {
      return detail::invoke<R, A...>(a, 0, fn);
    });
  }
  // A static method whose first argument is an instance.
  template <class R, class U, class... A, class = std::enable_if_t<std::is_base_of_v<U, T>>>
  Class& static_method(const char* name, R (U::*fn)(A...), Names names) {
    return static_def(name, names, names.size(), [fn](const Args& a) {
      T& self = unwrap<T>(a[0]);
      detail::CallScope<T> scope(self);
      return detail::invoke<R, A...>(a, 1, [&](auto&&... v) -> decltype(auto) { return (self.*fn)(v...); });
    });
  }

  // The same, with the module's own values after the host's arguments.
  template <class R, class... A, class... Fixed>
  Class& static_method(const char* name, R (*fn)(A...), Names names, size_t required,
                       const Fixed&... fixed) {
    static_assert(sizeof...(A) > sizeof...(Fixed));
    return static_def(name, names, required, [fn, fixed...](const Args& a) {
      return detail::invoke_leading<R, std::tuple<A...>>(
          a, std::make_index_sequence<sizeof...(A) - sizeof...(Fixed)>{},
          [&](auto&&... v) -> decltype(auto) { return fn(v..., fixed...); });
    });
  }

  Class& static_def(const char* name, Names names, size_t required,
                    std::function<Object(const Args&)> f) {
    std::string fname = name;
    return own_method(name, py::static_method(function(name, [f, names, required, fname](
                                                                 PyObject* args, PyObject* kwargs) {
      Args a(fname, args, kwargs, names, required);
      return f(a);
    })));
  }

  Class& attr(const char* name, const Object& value) {
    detail::set_class_attr(type_, name, value);
    return *this;
  }
  // A class attribute that the core reads as its own while the object's
  // class and the object leave it in place (see SelfCalls::own); the host
  // may shadow it or patch it as a method.
  Class& own_attr(const char* name, const Object& value) {
    detail::set_class_attr(type_, name, value);
    if (PyDict_SetItemString(ClassInfo<T>::methods.get(), name, value.get()) < 0) throw_pending();
    return *this;
  }

  // The text form, as the class's own __str__ method: str() finds it on
  // the class as on any class of the host, so a subclass inherits it or
  // overrides it, and an assignment to Cls.__str__ is what str() then runs.
  Class& str(std::function<std::string(const T&)> f) {
    def("__str__", {}, 0, [f](PyObject* self, const Args&) {
      T& obj = unwrap<T>(self);
      detail::CallScope<T> scope(obj);
      return py::str(f(obj));
    });
    ClassInfo<T>::str_method = Object::borrow(PyDict_GetItemString(type_->tp_dict, "__str__"));
    return *this;
  }

 private:
  // A callable of the class, bound as the class's attribute and known as
  // its own method of that name.
  Class& own_method(const char* name, const Object& f) {
    detail::set_class_attr(type_, name, f);
    // Special methods are the interpreter's to call, never the core's.
    const bool special = std::strncmp(name, "__", 2) == 0;
    if (!special && PyDict_SetItemString(ClassInfo<T>::methods.get(), name, f.get()) < 0)
      throw_pending();
    return *this;
  }

  // The member's share of the instance's traversal and clear.
  template <class M, class U>
  void members(M U::*member) {
    ClassInfo<T>::visit.push_back([member](T& self, visitproc visit, void* arg) {
      return Members<M>::visit(self.*member, visit, arg);
    });
    ClassInfo<T>::clear.push_back([member](T& self) { Members<M>::clear(self.*member); });
  }

  template <class R, class... A, class F>
  Class& method_impl(const char* name, Names names, size_t required, F call,
                     std::vector<Object> defaults = {}) {
    if (names.empty())
      for (size_t i = 0; i < sizeof...(A); ++i) names.push_back("arg");
    return def(name, names, required, [call, defaults](PyObject* self, const Args& given) -> Object {
      Args a = given;
      a.fill_defaults(defaults);
      T& obj = unwrap<T>(self);
      detail::CallScope<T> scope(obj);
      return detail::invoke<R, A...>(a, 0, [&](auto&&... v) -> decltype(auto) { return call(obj, v...); });
    });
  }

  const char* name_;
  PyTypeObject* type_;
};

}  // namespace py
