// The lists, mappings and sets that the checker's tables and records are
// made of, and the handles through which the core holds records.
//
// A container is kept in one of two ways: as plain C++ storage while only
// the core has used it (construction fills them so), or, once the host has
// reached it, as the host's own object, which is from then on its only
// storage.  The core reads and writes both the same way, through the calls
// below, which follow the standard containers'.
//
// The host's code can run in the middle of the core's work (its callbacks,
// its objects' __eq__, __hash__ and __del__, the cycle collector), and it
// can reach, clear, replace or drop any table or record.  So nothing the
// core uses is borrowed across such a moment:
// - every record lives in an allocation of its own, with room before it
//   for the host's object, and never moves; the core holds it through a
//   Ref, which counts it as the host's object counts its references;
// - a container's storage is counted too: a handle on the container
//   (share()) keeps that storage, whatever happens to the attribute or
//   record that held it, and a walk holds the storage it walks;
// - containers hold their elements by value or by Ref, and every change
//   lets go of what it replaces only once the storage is consistent again.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/value.h"

namespace nv {

// The base of every record the host sees as an object of its own.
struct Record {};

// Counts the host's changes to records in their place (a field set,
// __init__ called again): what the core derives from records checks it
// before it uses what it derived.  It derives only from fields that the
// core sets before a container holds the record, so the host's changes are
// the ones to count.
inline uint64_t record_edits = 0;

template <class T>
inline constexpr bool is_record_v = std::is_base_of_v<Record, T>;

template <class T>
class List;
template <class K, class V>
class Dict;
template <class T>
class Set;

template <class T>
struct IsContainerT : std::false_type {};
template <class T>
struct IsContainerT<List<T>> : std::true_type {};
template <class K, class V>
struct IsContainerT<Dict<K, V>> : std::true_type {};
template <class T>
struct IsContainerT<Set<T>> : std::true_type {};
template <class T>
inline constexpr bool is_container_v = IsContainerT<T>::value;

namespace detail {
inline void* zeroed_memory(size_t n) {
  void* p = std::calloc(1, n);
  if (!p) throw std::bad_alloc();
  return p;
}
inline void plain_free(void* p, size_t) { std::free(p); }
}  // namespace detail

// How the records of a class are laid out in memory.  Each record has an
// allocation of its own with `prefix` bytes before it; two words in them,
// counted back from the record, are its count of holders and a word that
// is set once the host's object of the record exists (from then on the
// count is that object's reference count, and the object frees the record).
// The binding lays the prefix out as the head of the record's object, so
// that the object is made in place the first time the host reaches the
// record.  Without a binding (the core's own tests) the prefix is just the
// two words.
template <class T>
struct RecordHooks {
  static inline size_t prefix = 2 * sizeof(std::intptr_t);
  static inline size_t count_back = 2 * sizeof(std::intptr_t);
  static inline size_t made_back = sizeof(std::intptr_t);
  static inline void* (*allocate)(size_t) = &detail::zeroed_memory;  // the prefix zeroed
  static inline void (*free)(void*, size_t) = &detail::plain_free;   // memory and its size
  // Lets go of a hold on a record whose object exists (the host's own
  // release, which frees it with its last reference).
  static inline void (*drop_object)(T*) = nullptr;
  // The record as the host's object, to pass to the host's code (made the
  // first time); none without a binding.
  static inline Value (*as_value)(T*) = nullptr;
  // Whether the record's object has something other than our method
  // `method` in its place ("__str__" for its text form): a host's subclass,
  // a patched class, an attribute of the object; for a record without an
  // object, or none given, whether our class has.  It runs none of the
  // host's code.
  static inline bool (*host_method)(const T*, const char* method) = nullptr;
};

template <class T>
bool host_method(const T* r, const char* method) {
  return RecordHooks<T>::host_method && RecordHooks<T>::host_method(r, method);
}
template <class T>
bool host_method(const T& r, const char* method) {
  return host_method(&r, method);
}
// r.<method>(args...) through the record's object, as the host's code
// calls it: what runs is what the object has there.
template <class T>
Value call_record_method(const T& r, const char* method, const Args& args) {
  return call_method(RecordHooks<T>::as_value(const_cast<T*>(&r)), method, args);
}

// One hold on a record: the record lives while any Ref (or the host's
// object) holds it.  Letting go of the last hold may run the host's code
// (the object's attributes are released), so a Ref is let go of only where
// nothing borrowed is used afterwards.
template <class T>
class Ref {
  static_assert(is_record_v<T>, "a Ref holds a record");

 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // A new record, held once.
  template <class... A>
  static Ref make(A&&... a) {
    using H = RecordHooks<T>;
    char* mem = static_cast<char*>(H::allocate(H::prefix + sizeof(T)));
    T* p;
    try {
      p = new (mem + H::prefix) T(std::forward<A>(a)...);
    } catch (...) {
      H::free(mem, H::prefix + sizeof(T));
      throw;
    }
    count(p) = 1;
    return Ref(p);
  }
  // One more hold on a record that lives in room for its object.
  static Ref hold(T* p) {
    if (p) ++count(p);
    return Ref(p);
  }
  // The hold that the caller had, taken over.
  static Ref adopt(T* p) { return Ref(p); }

  Ref(const Ref& o) : p_(o.p_) {
    if (p_) ++count(p_);
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) drop(p);
  }
  // The hold, given up to the caller (who lets go of it with drop()).
  T* release() { return std::exchange(p_, nullptr); }

  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }
  bool operator!=(const Ref& o) const { return p_ != o.p_; }

  static void drop(T* p) {
    using H = RecordHooks<T>;
    if (made(p)) {
      H::drop_object(p);
    } else if (--count(p) == 0) {
      char* mem = reinterpret_cast<char*>(p) - H::prefix;
      p->~T();
      H::free(mem, H::prefix + sizeof(T));
    }
  }
  static std::intptr_t& count(T* p) {
    return *reinterpret_cast<std::intptr_t*>(reinterpret_cast<char*>(p) -
                                             RecordHooks<T>::count_back);
  }
  static bool made(T* p) {
    return *reinterpret_cast<void* const*>(reinterpret_cast<char*>(p) -
                                           RecordHooks<T>::made_back) != nullptr;
  }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// What a container keeps of an element, and what it gives out: a record
// by a Ref, a container as a handle on its storage, anything else by value.
template <class T>
using Stored = std::conditional_t<is_record_v<T>, Ref<T>, T>;
template <class T>
using Get = Stored<T>;

// The element as a container keeps it.
template <class T>
Stored<T> store_value(T&& v) {
  if constexpr (is_record_v<T>) return Ref<T>::make(std::move(v));
  else return std::move(v);
}
// What a container gives out of an element it keeps.
template <class T>
Get<T> give(const Stored<T>& s) {
  if constexpr (is_container_v<T>) return s.share();
  else return s;
}

// Where a found element is: the record, the container, or a copy of the
// value; empty when nothing was found.
template <class T>
struct Slot {
  std::optional<T> value;
  T& get() { return *value; }
  bool empty() const { return !value; }
};
template <class T>
struct RecordSlot {
  Ref<T> value;
  T& get() { return *value; }
  bool empty() const { return !value; }
};
template <class T>
using SlotOf = std::conditional_t<is_record_v<T>, RecordSlot<T>, Slot<T>>;

// The host's side of a container, implemented by the binding.
template <class T>
struct ListHost {
  virtual ~ListHost() = default;
  virtual size_t size() const = 0;
  virtual Get<T> at(size_t i) const = 0;
  virtual Get<T> append(Stored<T>&& v) = 0;
  virtual void set(size_t i, Stored<T>&& v) = 0;
  virtual void clear() = 0;
};

template <class K, class V>
struct DictHost {
  virtual ~DictHost() = default;
  virtual size_t size() const = 0;
  virtual bool find(const K& key, SlotOf<V>& out) const = 0;
  // Steps through the entries from `pos` (0 at the start); false at the end.
  virtual bool next(size_t& pos, std::optional<K>& key, SlotOf<V>& value) const = 0;
  virtual Get<V> put(const K& key, Stored<V>&& value) = 0;
  virtual bool erase(const K& key) = 0;
  virtual void clear() = 0;
};

template <class T>
struct SetHost {
  virtual ~SetHost() = default;
  virtual size_t size() const = 0;
  virtual bool contains(const T& v) const = 0;
  virtual bool next(size_t& pos, std::optional<T>& v) const = 0;
  virtual bool insert(const T& v) = 0;
  virtual bool erase(const T& v) = 0;
  virtual void clear() = 0;
};

namespace detail {

// The storage of a container, counted: the container and every handle or
// walk on it hold it.  One thread only.
struct Counted {
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  size_t refs = 0;
};

template <class S>
class Shared {
 public:
  Shared() = default;
  explicit Shared(S* p) : p_(p) {
    if (p_) ++p_->refs;
  }
  Shared(const Shared& o) : Shared(o.p_) {}
  Shared(Shared&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // What is let go of goes only after the assignment is done.
  Shared& operator=(Shared o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Shared() { reset(); }
  void reset() {
    if (S* p = std::exchange(p_, nullptr))
      if (--p->refs == 0) destroy(p);
  }
  S* get() const { return p_; }
  S* operator->() const { return p_; }
  S& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  size_t use_count() const { return p_ ? p_->refs : 0; }

 private:
  // Out of line: the last holder's path is the rare one, and the compiler,
  // which cannot see that a holder keeps the count above one, would take
  // two holders' releases inlined one after the other for a use after free.
  [[gnu::noinline]] static void destroy(S* p) { delete p; }
  S* p_ = nullptr;
};

// A hint to fetch the line at p into the cache.  The compiler takes a call
// that does nothing but prefetch for one without effect and drops it; the
// empty volatile asm that uses p keeps the hint where it is written.
inline void prefetch(const void* p) {
  __builtin_prefetch(p);
  asm volatile("" : : "r"(p));
}
inline void prefetch_for_write(const void* p) {
  __builtin_prefetch(p, 1);
  asm volatile("" : : "r"(p));
}

// Keys are looked up by a view of themselves: texts as string_view.
template <class K>
using KeyView = std::conditional_t<std::is_same_v<K, std::string>, std::string_view, K>;

inline uint64_t mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}
inline uint64_t key_hash(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ left;
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  uint64_t w = 0;
  for (size_t k = 0; k < left; ++k) w |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  return mix64(h ^ w);
}
// An integer is its own hash, as in the interpreter and the standard
// library: ids read in order (groups, interfaces, VLANs) take neighbouring
// index slots, so that filling and reading a table of them stays within a
// few cache lines at a time.  The index's probe sequence (Ordered::Probe)
// parts keys that share their low bits.
template <class K, class = std::enable_if_t<std::is_integral_v<K>>>
uint64_t key_hash(K key) {
  return static_cast<uint64_t>(key);
}

// An iterator over the positions of a container with operator[].
template <class C, class R>
class IndexIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::remove_cv_t<std::remove_reference_t<R>>;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = R;
  IndexIterator(const C* c, size_t i) : c_(c), i_(i) {}
  R operator*() const { return (*c_)[i_]; }
  IndexIterator& operator++() {
    ++i_;
    return *this;
  }
  bool operator!=(const IndexIterator& o) const { return i_ != o.i_; }
  bool operator==(const IndexIterator& o) const { return i_ == o.i_; }

 private:
  const C* c_;
  size_t i_;
};

// Elements in insertion order whose addresses never change: chunks of 8,
// 8, 16, 32, ... elements, allocated as they fill.  Nothing is allocated
// while it is empty.
template <class E>
class StableVector {
 public:
  StableVector() = default;
  StableVector(StableVector&& o) noexcept : size_(o.size_) {
    std::copy(std::begin(o.chunks_), std::end(o.chunks_), std::begin(chunks_));
    std::fill(std::begin(o.chunks_), std::end(o.chunks_), nullptr);
    o.size_ = 0;
  }
  StableVector& operator=(StableVector&& o) noexcept {
    if (this != &o) {
      clear();
      size_ = o.size_;
      std::copy(std::begin(o.chunks_), std::end(o.chunks_), std::begin(chunks_));
      std::fill(std::begin(o.chunks_), std::end(o.chunks_), nullptr);
      o.size_ = 0;
    }
    return *this;
  }
  StableVector(const StableVector&) = delete;
  StableVector& operator=(const StableVector&) = delete;
  ~StableVector() { clear(); }

  size_t size() const { return size_; }
  E& operator[](size_t i) const {
    const size_t c = chunk_of(i);
    return chunks_[c][i - start_of(c)];
  }
  template <class... A>
  E& emplace_back(A&&... a) {
    const size_t c = chunk_of(size_);
    if (!chunks_[c]) chunks_[c] = std::allocator<E>().allocate(capacity_of(c));
    E* e = new (chunks_[c] + (size_ - start_of(c))) E{std::forward<A>(a)...};
    ++size_;
    return *e;
  }
  // Destroys every element and keeps the memory for new ones.
  void truncate() {
    for (size_t c = 0; c < kChunks && chunks_[c]; ++c) {
      const size_t begin = start_of(c);
      const size_t n = std::min(size_, begin + capacity_of(c)) - std::min(size_, begin);
      std::destroy_n(chunks_[c], n);
    }
    size_ = 0;
  }
  // Destroys every element and gives the memory back.
  void clear() {
    truncate();
    for (size_t c = 0; c < kChunks && chunks_[c]; ++c) {
      std::allocator<E>().deallocate(chunks_[c], capacity_of(c));
      chunks_[c] = nullptr;
    }
  }

  using iterator = IndexIterator<StableVector, E&>;
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size_); }

 private:
  static constexpr size_t kFirst = 8;
  static constexpr size_t kChunks = 32;  // room for 2^34 elements
  static size_t chunk_of(size_t i) {
    return i < kFirst ? 0 : static_cast<size_t>(64 - __builtin_clzll(i / kFirst));
  }
  static size_t start_of(size_t c) { return c == 0 ? 0 : kFirst << (c - 1); }
  static size_t capacity_of(size_t c) { return c == 0 ? kFirst : kFirst << (c - 1); }

  E* chunks_[kChunks] = {};
  size_t size_ = 0;
};


template <class K, class V>
struct Ordered {
  struct Entry {
    uint64_t hash;  // key_hash of the key, next to it
    K key;
    std::optional<Stored<V>> value;  // none once erased
    Get<V> get() const { return give<V>(*value); }
  };
  StableVector<Entry> items;  // addresses stay put

  // It stays where it was made (inside its container's store).
  Ordered() = default;
  Ordered(const Ordered&) = delete;
  Ordered& operator=(const Ordered&) = delete;

  size_t size() const { return items.size() - erased; }
  Entry* find(const KeyView<K>& key) { return find_hashed(key, key_hash(key)); }
  // Stores value under key (a new key comes last) and gives it out.  What
  // it replaces is let go of last.
  Get<V> put(K key, Stored<V> value) {
    const uint64_t h = key_hash(KeyView<K>(key));
    if (Entry* e = find_hashed(key, h)) {
      std::swap(*e->value, value);
      return e->get();
    }
    return add_hashed(std::move(key), std::move(value), h).get();
  }
  // The entry of key, made with value when there is none; true when made.
  std::pair<Entry*, bool> insert_new(const K& key, Stored<V> value) {
    const uint64_t h = key_hash(KeyView<K>(key));
    if (Entry* e = find_hashed(key, h)) return {e, false};
    return {&add_hashed(key, std::move(value), h), true};
  }
  bool erase(const K& key) {
    Entry* e = find(key);
    if (!e) return false;
    if (!slots.empty()) {
      for (Probe p(e->hash, mask);; p.next(mask)) {
        IndexSlot& s = slots[p.at];
        if (s.pos != kGone && &items[s.pos] == e) {
          s.pos = kGone;
          break;
        }
      }
    }
    [[maybe_unused]] std::optional<Stored<V>> old = std::move(e->value);
    e->value.reset();
    ++erased;
    return true;  // old is let go of here, the storage consistent
  }
  // Empties it and keeps its memory for new entries (for values that hold
  // nothing of the host's).
  void clear_keeping_memory() {
    static_assert(!is_record_v<V> && !is_container_v<V>);
    items.truncate();
    std::fill(slots.begin(), slots.end(), IndexSlot{});
    used = 0;
    erased = 0;
  }
  // Empties it and gives its memory back; the entries are let go of once
  // it is empty.
  void clear_and_free() {
    StableVector<Entry> old = std::move(items);
    std::vector<IndexSlot>().swap(slots);
    mask = 0;
    used = 0;
    erased = 0;
  }
  void reserve(size_t n) {
    if (n > kScan && 2 * n > slots.size()) reindex(n);
  }
  // Hints that the key will be looked up soon: its index slot is fetched
  // into the cache; then, once that is there, its entry.
  void prefetch_slot(const KeyView<K>& key) const {
    if (!slots.empty()) prefetch(&slots[Probe(key_hash(key), mask).at]);
  }
  void prefetch_entry(const KeyView<K>& key) const {
    if (const Entry* e = likely_entry(key)) {
      // The entry's first lines: its hash and key, and a record's fields.
      const char* p = reinterpret_cast<const char*>(e);
      for (size_t at = 0; at < std::min<size_t>(sizeof(Entry), 320); at += 64)
        prefetch(p + at);
    }
  }
  // Then, once the entry is there: what it points to, a long key's text
  // and a record kept in its own allocation.
  void prefetch_held(const KeyView<K>& key) const {
    const Entry* e = likely_entry(key);
    if (!e) return;
    if constexpr (std::is_same_v<K, std::string>) prefetch(e->key.data());
    if constexpr (is_record_v<V>) {
      if (e->value) {
        const char* p = reinterpret_cast<const char*>(e->value->get());
        for (size_t at = 0; at < std::min<size_t>(sizeof(V), 256); at += 64) prefetch(p + at);
      }
    }
  }

 private:
  // The entry whose hash matches key's, by the index only (the key itself
  // is not compared): for hints.
  const Entry* likely_entry(const KeyView<K>& key) const {
    if (slots.empty()) return nullptr;
    const uint64_t h = key_hash(key);
    const uint32_t tag = tag_of(h);
    for (Probe p(h, mask);; p.next(mask)) {
      const IndexSlot& s = slots[p.at];
      if (s.pos == kFree) return nullptr;
      if (s.pos != kGone && s.tag == tag) return &items[s.pos];
    }
  }

  static constexpr size_t kScan = 8;
  static constexpr uint32_t kFree = UINT32_MAX, kGone = UINT32_MAX - 1;
  struct IndexSlot {
    uint32_t tag = 0;  // the hash mixed: most keys are told apart by it alone
    uint32_t pos = kFree;
  };
  static uint32_t tag_of(uint64_t h) {
    return static_cast<uint32_t>((h * 0x9E3779B97F4A7C15ull) >> 32);
  }
  // The slots that a search for a hash visits: the hash's own slot, then,
  // as the interpreter's dictionaries probe, a sequence that brings in the
  // hash's higher bits, so that keys that share their low bits soon part
  // and a run of taken slots does not grow from them.  Once those bits are
  // used up it goes through every slot.
  struct Probe {
    size_t at;
    uint64_t perturb;
    Probe(uint64_t h, size_t mask) : at(h & mask), perturb(h) {}
    void next(size_t mask) {
      at = (at * 5 + perturb + 1) & mask;
      perturb >>= 5;
    }
  };

  Entry* find_hashed(const KeyView<K>& key, uint64_t h) {
    if (slots.empty()) {
      for (size_t i = 0, n = items.size(); i < n; ++i) {
        Entry& e = items[i];
        if (e.hash == h && e.value && KeyView<K>(e.key) == key) return &e;
      }
      return nullptr;
    }
    const uint32_t tag = tag_of(h);
    for (Probe p(h, mask);; p.next(mask)) {
      const IndexSlot& s = slots[p.at];
      if (s.pos == kFree) return nullptr;
      if (s.pos != kGone && s.tag == tag) {
        Entry& e = items[s.pos];
        if (e.hash == h && KeyView<K>(e.key) == key) return &e;
      }
    }
  }
  Entry& add_hashed(K key, Stored<V> value, uint64_t h) {
    Entry& e = items.emplace_back(h, std::move(key), std::move(value));
    const uint32_t pos = static_cast<uint32_t>(items.size() - 1);
    if (!slots.empty()) {
      if (2 * (used + 1) > slots.size()) reindex();
      else place(h, pos);
    } else if (items.size() > kScan) {
      reindex();
    }
    return e;
  }
  void place(uint64_t h, uint32_t pos) {
    Probe p(h, mask);
    while (slots[p.at].pos != kFree) p.next(mask);
    slots[p.at] = IndexSlot{tag_of(h), pos};
    ++used;
  }
  // Builds the index anew over the live entries, with room for at least
  // `want` of them.
  void reindex(size_t want = 0) {
    const size_t live = std::max(size(), want);
    size_t cap = 16;
    while (cap < 2 * live + 2) cap *= 2;
    slots.assign(cap, IndexSlot{});
    mask = cap - 1;
    used = 0;
    for (size_t p = 0, n = items.size(); p < n; ++p)
      if (items[p].value) place(items[p].hash, static_cast<uint32_t>(p));
  }

  std::vector<IndexSlot> slots;  // empty while the entries are few
  size_t mask = 0;
  size_t used = 0;  // slots taken, erased ones included

 public:
  size_t erased = 0;
};

struct Present {};

inline uint64_t next_serial() {
  static uint64_t last = 0;
  return ++last;
}

// What a container's storage knows of the core's changes: which storage it
// is and how often the core changed it, while the host has never reached
// it; what an index over it checks before it answers.
struct NativeStamp {
  uint64_t serial, edits;
  bool operator==(const NativeStamp& o) const { return serial == o.serial && edits == o.edits; }
  bool operator!=(const NativeStamp& o) const { return !(*this == o); }
};

[[noreturn]] inline void changed_during_walk(const char* what) {
  throw RuntimeError(std::string(what) + " changed size during iteration");
}

}  // namespace detail

template <class T>
class List {
 public:
  struct Store : detail::Counted {
    Store() { ++changes; }
    // A change the core made, or the host's taking the list over.
    void changed() {
      ++edits;
      ++changes;
    }
    std::vector<Stored<T>> items;
    std::unique_ptr<ListHost<T>> host;
    uint64_t serial = detail::next_serial();
    uint64_t edits = 0;
  };
  // Counts every list of this type made or changed (see Store): what the
  // core derives from such lists checks it, and which lists it read,
  // without reaching each list.
  static inline uint64_t changes = 0;
  using Handle = detail::Shared<Store>;

  List() = default;
  List(std::vector<T> items) : s_(new Store) {
    s_->items.reserve(items.size());
    for (T& v : items) s_->items.push_back(store_value(std::move(v)));
  }
  List(std::initializer_list<T> items) : List(std::vector<T>(items)) {}
  explicit List(std::unique_ptr<ListHost<T>> host) : s_(new Store) { s_->host = std::move(host); }
  List(List&&) noexcept = default;
  List& operator=(List&&) noexcept = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Another handle on this very list: what the core holds while the host's
  // code may run, so that the list stays whatever becomes of its holder.
  List share() const {
    List l;
    l.s_ = own();
    return l;
  }
  bool same_as(const List& o) const { return s_.get() == o.s_.get(); }

  size_t size() const { return s_ ? size_of(*s_) : 0; }
  bool empty() const { return size() == 0; }
  // Element i, which must exist.
  Get<T> operator[](size_t i) const { return at_of(*s_, i); }
  Get<T> back() const { return (*this)[size() - 1]; }
  // A copy of the values, for a list of values.
  std::vector<T> values() const {
    std::vector<T> out;
    for_each([&](const Get<T>& v) { out.push_back(v); });
    return out;
  }

  // Calls f(element) for every element in order, as the host's own
  // iteration of a list goes: the list is held, and each step reads what
  // it then holds.
  template <class F>
  void for_each(F&& f) const {
    if (!s_) return;
    const Handle keep = s_;
    for (size_t i = 0; i < size_of(*keep); ++i) f(at_of(*keep, i));
  }

  // Calls f(element) for every element in order, for reading only: f gets
  // each element as the list holds it, borrowed, so f must not run any of
  // the host's code (which could take the elements away meanwhile).
  template <class F>
  void read_each(F&& f) const {
    if (!s_) return;
    if (s_->host) {
      for (size_t i = 0, n = s_->host->size(); i < n; ++i) {
        const Get<T> v = s_->host->at(i);
        if constexpr (is_record_v<T>) f(*v);
        else f(v);
      }
      return;
    }
    for (const Stored<T>& v : s_->items) {
      if constexpr (is_record_v<T>) f(*v);
      else f(v);
    }
  }

  // The same walk as for_each, for a range-for.
  class iterator {
   public:
    Get<T> operator*() const { return at_of(*s_, i_); }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(std::nullptr_t) const { return s_ && i_ < size_of(*s_); }

   private:
    friend class List;
    Handle s_;
    size_t i_ = 0;
  };
  iterator begin() const {
    iterator it;
    it.s_ = s_;
    return it;
  }
  std::nullptr_t end() const { return nullptr; }

  // Hints that the list will be added to soon: its store, then, once that
  // is in the cache, where the next element of a core's own list goes.
  void prefetch_store() const {
    if (s_) detail::prefetch(s_.get());
  }
  void prefetch_end() const {
    if (s_ && !s_->host) detail::prefetch_for_write(s_->items.data() + s_->items.size());
  }

  // While the list is the core's own (the host has never reached it, so
  // only the core can have changed it): a stamp that changes with every
  // change the core makes through these calls, different for every list.
  // None once the host holds it.  Elements changed in their place do not
  // change it.
  std::optional<detail::NativeStamp> native_stamp() const {
    if (!s_ || s_->host) return std::nullopt;
    return detail::NativeStamp{s_->serial, s_->edits};
  }
  // Whether the host may hold it: false while it is the core's own.
  bool held_by_host() const { return s_ && s_->host; }

  template <class... A>
  Get<T> emplace_back(A&&... a) {
    const Handle keep = own();
    Store& s = *keep;
    if constexpr (is_record_v<T>) {
      Ref<T> r = Ref<T>::make(std::forward<A>(a)...);
      if (s.host) return s.host->append(std::move(r));
      s.changed();
      s.items.push_back(r);
      return r;
    } else {
      if (s.host) return s.host->append(T(std::forward<A>(a)...));
      s.changed();
      return give<T>(s.items.emplace_back(std::forward<A>(a)...));
    }
  }
  // Appends a record the core already holds (the host's own, or a new one).
  template <class U = T, class = std::enable_if_t<is_record_v<U>>>
  void push_back(Ref<T> r) {
    const Handle keep = own();
    if (keep->host) {
      keep->host->append(std::move(r));
      return;
    }
    keep->changed();
    keep->items.push_back(std::move(r));
  }
  void push_back(T v) { emplace_back(std::move(v)); }
  void set(size_t i, T v) {
    const Handle keep = own();
    Stored<T> fresh = store_value(std::move(v));
    if (keep->host) {
      keep->host->set(i, std::move(fresh));
      return;
    }
    keep->changed();
    std::swap(keep->items.at(i), fresh);  // the old one goes last
  }
  void reserve(size_t n) {
    Store& s = *own();
    if (!s.host) s.items.reserve(n);
  }
  void clear() {
    if (!s_) return;
    const Handle keep = s_;
    if (keep->host) {
      keep->host->clear();
      return;
    }
    keep->changed();
    if constexpr (is_record_v<T>) {
      // Records are let go of once the list is empty.
      std::vector<Stored<T>> old;
      old.swap(keep->items);
    } else {
      keep->items.clear();
    }
  }

  // For the binding.
  Store& store() { return *own(); }
  const Store* peek() const { return s_.get(); }
  size_t holders() const { return s_.use_count(); }

 private:
  const Handle& own() const {
    if (!s_) s_ = Handle(new Store);
    return s_;
  }
  static size_t size_of(const Store& s) { return s.host ? s.host->size() : s.items.size(); }
  static Get<T> at_of(const Store& s, size_t i) {
    if (s.host) return s.host->at(i);
    return give<T>(s.items[i]);
  }

  mutable Handle s_;
};

// Lists of values compare by their values.
template <class T, class = std::enable_if_t<!is_record_v<T> && !is_container_v<T>>>
bool operator==(const List<T>& a, const std::vector<T>& b) {
  return a.values() == b;
}

template <class K, class V>
class Dict {
 public:
  using Native = detail::Ordered<K, V>;
  using Entry = typename Native::Entry;
  struct Store : Native, detail::Counted {
    std::unique_ptr<DictHost<K, V>> host;
    uint64_t serial = detail::next_serial();
    uint64_t edits = 0;
  };
  using Handle = detail::Shared<Store>;

  // One entry as the walks give it.
  struct Item {
    K first;
    Get<V> second;
  };

  Dict() = default;
  template <class W = V, class = std::enable_if_t<!is_record_v<W> && !is_container_v<W>>>
  Dict(std::initializer_list<std::pair<K, V>> items) {
    for (const auto& [k, v] : items) insert_or_assign(k, v);
  }
  explicit Dict(std::unique_ptr<DictHost<K, V>> host) : s_(new Store) {
    s_->host = std::move(host);
  }
  Dict(Dict&&) noexcept = default;
  Dict& operator=(Dict&&) noexcept = default;
  Dict(const Dict&) = delete;
  Dict& operator=(const Dict&) = delete;

  // Another handle on this very mapping (see List::share).
  Dict share() const {
    Dict d;
    d.s_ = own();
    return d;
  }

  size_t size() const {
    if (!s_) return 0;
    return s_->host ? s_->host->size() : s_->Native::size();
  }
  bool empty() const { return size() == 0; }

  // A walk over the entries in the container's order, holding the
  // mapping.  A mapping whose size, or whose kind of storage, changes
  // under the walk ends it with the interpreter's RuntimeError, as the
  // host's own iteration of a dict does.
  class iterator {
   public:
    Item operator*() const { return Item{*key_, std::move(slot_value())}; }
    iterator& operator++() {
      advance();
      return *this;
    }
    bool operator!=(std::nullptr_t) const { return key_.has_value(); }

   private:
    friend class Dict;
    Get<V> slot_value() const {
      if constexpr (is_record_v<V>) return slot_.value;
      else return *slot_.value;
    }
    void start(const Handle& s) {
      s_ = s;
      host_ = s_->host != nullptr;
      size_ = host_ ? s_->host->size() : s_->Native::size();
      advance();
    }
    void advance() {
      key_.reset();
      slot_ = SlotOf<V>{};
      if (!s_) return;
      Store& s = *s_;
      if ((s.host != nullptr) != host_ || (host_ ? s.host->size() : s.Native::size()) != size_)
        detail::changed_during_walk("dictionary");
      if (host_) {
        if (!s.host->next(pos_, key_, slot_)) key_.reset();
        return;
      }
      while (pos_ < s.items.size()) {
        Entry& e = s.items[pos_++];
        if (!e.value) continue;
        key_ = e.key;
        if constexpr (is_record_v<V>) slot_.value = *e.value;
        else slot_.value = give<V>(*e.value);
        return;
      }
    }
    Handle s_;
    bool host_ = false;
    size_t size_ = 0;
    size_t pos_ = 0;
    std::optional<K> key_;
    mutable SlotOf<V> slot_{};
  };

  iterator begin() const {
    iterator it;
    if (s_) it.start(s_);
    return it;
  }
  std::nullptr_t end() const { return nullptr; }

  bool contains(const K& key) const { return !lookup(key).empty(); }
  size_t count(const K& key) const { return contains(key) ? 1 : 0; }
  // The value under key; std::out_of_range when there is none.
  Get<V> at(const K& key) const {
    SlotOf<V> found = lookup(key);
    if (found.empty()) throw std::out_of_range("no such key");
    if constexpr (is_record_v<V>) return found.value;
    else return std::move(*found.value);
  }

  // The value stored under key; the record itself for a record, a handle
  // on a container.
  SlotOf<V> lookup(const K& key) const { return lookup_as(key); }

  // The record under key, borrowed, or null: for reading at once, before
  // any of the host's code runs (which could take it away).  lookup()
  // holds it.
  template <class W = V, class = std::enable_if_t<is_record_v<W>>>
  V* peek(const K& key) const {
    if (!s_) return nullptr;
    if (!s_->host) {
      Entry* e = s_->find(key);
      return e ? e->value->get() : nullptr;
    }
    return lookup_as(key).value.get();  // the mapping keeps it
  }

  // Hints for a lookup of key that comes soon (nothing for the host's
  // object): see Ordered.
  void prefetch_slot(const detail::KeyView<K>& key) const {
    if (s_ && !s_->host) s_->prefetch_slot(key);
  }
  void prefetch_entry(const detail::KeyView<K>& key) const {
    if (s_ && !s_->host) s_->prefetch_entry(key);
  }
  void prefetch_held(const detail::KeyView<K>& key) const {
    if (s_ && !s_->host) s_->prefetch_held(key);
  }

  // The value under key while the mapping is the core's own, for hints
  // only; nothing otherwise.
  SlotOf<V> peek_native(const K& key) const {
    if (!s_ || s_->host) return SlotOf<V>{};
    return lookup_as(key);
  }

  // lookup() by a view of a text key, made into a text only for the host.
  template <class KK = K, class = std::enable_if_t<std::is_same_v<KK, std::string>>>
  SlotOf<V> lookup_text(std::string_view key) const { return lookup_as(key); }

  // Stores value under key, in the place of an earlier value; a new key
  // comes last.  Gives the value as stored.
  Get<V> insert_or_assign(K key, V value) {
    return put_stored(std::move(key), store_value(std::move(value)));
  }
  // The same for a record the core already holds.
  template <class W = V, class = std::enable_if_t<is_record_v<W>>>
  Get<V> insert_or_assign(K key, Ref<V> value) {
    return put_stored(std::move(key), std::move(value));
  }
  // The value under key, made from args when there is none.
  template <class... A>
  Get<V> try_emplace(const K& key, A&&... args) {
    SlotOf<V> found = lookup(key);
    if (!found.empty()) {
      if constexpr (is_record_v<V>) return found.value;
      else return std::move(*found.value);
    }
    return insert_or_assign(key, V(std::forward<A>(args)...));
  }
  // Stores value under key unless the key has one; true when stored.
  bool emplace(const K& key, V value) {
    if (contains(key)) return false;
    insert_or_assign(key, std::move(value));
    return true;
  }
  bool erase(const K& key) {
    if (!s_) return false;
    const Handle keep = s_;
    if (keep->host) return keep->host->erase(key);
    ++keep->edits;
    return keep->erase(key);
  }
  void clear() {
    if (!s_) return;
    const Handle keep = s_;
    if (keep->host) {
      keep->host->clear();
      return;
    }
    ++keep->edits;
    keep->clear_and_free();
  }
  void reserve(size_t n) {
    Store& s = *own();
    if (!s.host) s.Native::reserve(n);
  }

  // See List::native_stamp.
  std::optional<detail::NativeStamp> native_stamp() const {
    if (!s_ || s_->host) return std::nullopt;
    return detail::NativeStamp{s_->serial, s_->edits};
  }

  // For the binding.
  Store& store() { return *own(); }
  const Store* peek() const { return s_.get(); }
  size_t holders() const { return s_.use_count(); }

 private:
  const Handle& own() const {
    if (!s_) s_ = Handle(new Store);
    return s_;
  }
  Get<V> put_stored(K key, Stored<V> value) {
    const Handle keep = own();
    if (keep->host) return keep->host->put(key, std::move(value));
    ++keep->edits;
    return keep->put(std::move(key), std::move(value));
  }
  // lookup() by the key or a view of it; the host is asked with a key.
  template <class KV>
  SlotOf<V> lookup_as(const KV& key) const {
    SlotOf<V> out{};
    if (!s_) return out;
    if (s_->host) {
      const Handle keep = s_;
      if constexpr (std::is_same_v<KV, K>) keep->host->find(key, out);
      else keep->host->find(K(key), out);
      return out;
    }
    Entry* e = s_->find(key);
    if (!e) return out;
    if constexpr (is_record_v<V>) out.value = *e->value;
    else out.value = give<V>(*e->value);
    return out;
  }

  mutable Handle s_;
};

// Mappings of values compare by their entries, in any order.
template <class K, class V, class = std::enable_if_t<!is_record_v<V> && !is_container_v<V>>>
bool operator==(const Dict<K, V>& a, const Dict<K, V>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [k, v] : a) {
    auto other = b.lookup(k);
    if (other.empty() || !(other.get() == v)) return false;
  }
  return true;
}

template <class T>
class Set {
 public:
  using Native = detail::Ordered<T, detail::Present>;
  struct Store : Native, detail::Counted {
    std::unique_ptr<SetHost<T>> host;
  };
  using Handle = detail::Shared<Store>;

  Set() = default;
  explicit Set(std::unique_ptr<SetHost<T>> host) : s_(new Store) { s_->host = std::move(host); }
  Set(Set&&) noexcept = default;
  Set& operator=(Set&&) noexcept = default;
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  // Another handle on this very set (see List::share).
  Set share() const {
    Set s;
    s.s_ = own();
    return s;
  }

  size_t size() const {
    if (!s_) return 0;
    return s_->host ? s_->host->size() : s_->Native::size();
  }
  bool empty() const { return size() == 0; }
  bool contains(const T& v) const {
    if (!s_) return false;
    if (s_->host) {
      const Handle keep = s_;
      return keep->host->contains(v);
    }
    return s_->find(v) != nullptr;
  }
  size_t count(const T& v) const { return contains(v) ? 1 : 0; }
  bool insert(const T& v) {
    const Handle& s = own();
    if (s->host) {
      const Handle keep = s;
      return keep->host->insert(v);
    }
    return s->insert_new(v, detail::Present{}).second;
  }
  bool erase(const T& v) {
    if (!s_) return false;
    const Handle keep = s_;
    if (keep->host) return keep->host->erase(v);
    return keep->erase(v);
  }
  void clear() {
    if (!s_) return;
    const Handle keep = s_;
    if (keep->host) keep->host->clear();
    else keep->clear_and_free();
  }

  // Whether the host may hold it: false while it is the core's own.
  bool held_by_host() const { return s_ && s_->host; }
  // Empties a set that is the core's own, keeping its memory.
  void clear_native() {
    if (s_ && !s_->host) s_->clear_keeping_memory();
  }

  // Calls f(value) for every member, in the container's order, holding
  // the set; one whose size or kind of storage changes under the walk
  // ends it with the interpreter's RuntimeError.
  template <class F>
  void for_each(F&& f) const {
    if (!s_) return;
    const Handle keep = s_;
    Store& s = *keep;
    const bool host = s.host != nullptr;
    const size_t n = size();
    auto check = [&] {
      if ((s.host != nullptr) != host || size_of(s) != n) detail::changed_during_walk("Set");
    };
    if (host) {
      size_t pos = 0;
      std::optional<T> v;
      while (s.host->next(pos, v)) {
        f(*v);
        check();
      }
      return;
    }
    for (size_t i = 0; i < s.items.size(); ++i) {
      const auto& e = s.items[i];
      if (!e.value) continue;
      const T key = e.key;
      f(key);
      check();
    }
  }
  // Calls f(value) for every member, for reading only: borrowed, so f must
  // not run any of the host's code.
  template <class F>
  void read_each(F&& f) const {
    if (!s_) return;
    if (s_->host) {
      size_t pos = 0;
      std::optional<T> v;
      while (s_->host->next(pos, v)) f(*v);
      return;
    }
    for (const auto& e : s_->items)
      if (e.value) f(e.key);
  }
  std::vector<T> values() const {
    std::vector<T> out;
    read_each([&](const T& v) { out.push_back(v); });
    return out;
  }

  Store& store() { return *own(); }
  const Store* peek() const { return s_.get(); }
  size_t holders() const { return s_.use_count(); }

 private:
  const Handle& own() const {
    if (!s_) s_ = Handle(new Store);
    return s_;
  }
  static size_t size_of(const Store& s) { return s.host ? s.host->size() : s.Native::size(); }

  mutable Handle s_;
};

}  // namespace nv
