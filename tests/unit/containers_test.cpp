// The core's own storage of mappings and sets: insertion order, one entry
// per key, erased keys gone, and records that stay where they were made,
// on both sides of the size at which the storage starts indexing its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/containers.h"

namespace {

struct Rec : nv::Record {
  explicit Rec(long v) : v(v) {}
  long v;
};

std::vector<std::string> members(const nv::Set<std::string>& s) { return s.values(); }

TEST(NativeStorage, DictKeepsOrderAndOneEntryPerKeyAtEverySize) {
  for (size_t n : {0, 1, 7, 8, 9, 16, 17, 300}) {
    nv::Dict<std::string, long> d;
    for (size_t i = 0; i < n; ++i) d.insert_or_assign("k" + std::to_string(i), long(i));
    // Replacing keeps the key's place.
    for (size_t i = 0; i < n; i += 3) d.insert_or_assign("k" + std::to_string(i), -long(i));
    ASSERT_EQ(d.size(), n);
    size_t at = 0;
    for (const auto& [k, v] : d) {
      EXPECT_EQ(k, "k" + std::to_string(at)) << n;
      EXPECT_EQ(v, at % 3 == 0 ? -long(at) : long(at)) << n;
      ++at;
    }
    EXPECT_EQ(at, n);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(d.contains("k" + std::to_string(i)));
    EXPECT_FALSE(d.contains("k" + std::to_string(n)));
    EXPECT_FALSE(d.contains("k"));
  }
}

TEST(NativeStorage, ErasedKeysAreGoneAndComeBackLast) {
  for (size_t n : {5, 8, 9, 40}) {
    nv::Set<std::string> s;
    for (size_t i = 0; i < n; ++i) s.insert("swp" + std::to_string(i));
    EXPECT_TRUE(s.erase("swp0"));
    EXPECT_FALSE(s.erase("swp0"));
    EXPECT_FALSE(s.contains("swp0"));
    EXPECT_EQ(s.size(), n - 1);
    EXPECT_TRUE(s.insert("swp0"));
    EXPECT_FALSE(s.insert("swp0"));
    std::vector<std::string> want;
    for (size_t i = 1; i < n; ++i) want.push_back("swp" + std::to_string(i));
    want.push_back("swp0");
    EXPECT_EQ(members(s), want) << n;
    // Many erasures and insertions of other keys: the index is rebuilt
    // over and over and still finds every live key.
    for (int round = 0; round < 200; ++round) {
      s.insert("x" + std::to_string(round));
      if (round % 2) s.erase("x" + std::to_string(round - 1));
    }
    for (int round = 0; round < 200; ++round)
      EXPECT_EQ(s.contains("x" + std::to_string(round)), round % 2 == 1) << round;
    for (const std::string& w : want) EXPECT_TRUE(s.contains(w));
  }
}

TEST(NativeStorage, RecordsStayWhereTheyWereMadeAndIntegerKeysWork) {
  nv::Dict<long, Rec> d;
  std::vector<const Rec*> where;
  for (long k = -3; k < 1000; ++k) where.push_back(d.insert_or_assign(k * 4096, Rec(k)).get());
  for (long k = -3; k < 1000; ++k) {
    auto found = d.lookup(k * 4096);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.value.get(), where[static_cast<size_t>(k + 3)]);
    EXPECT_EQ(found.get().v, k);
  }
  EXPECT_TRUE(d.lookup(1).empty());
  d.clear();
  EXPECT_EQ(d.size(), 0u);
  EXPECT_TRUE(d.lookup(0).empty());
  d.insert_or_assign(0, Rec(9));
  EXPECT_EQ(d.at(0)->v, 9);
}

// Integer keys hash to themselves: keys alike in their low bits, or alike
// but for bits far above any index's size, must still part, through
// erasures and growth alike.
TEST(NativeStorage, IntegerKeysAlikeInTheirLowBitsAreFoundAndErased) {
  std::vector<std::vector<long>> families(5);
  for (long i = 0; i < 500; ++i) {
    families[0].push_back(i);
    families[1].push_back(i << 12);
    families[2].push_back(i << 40);
    families[3].push_back(i % 2 ? 0x2000000 | (i / 2) : i / 2);  // with and without type bits
    families[4].push_back(-1 - i);
  }
  for (size_t f = 0; f < families.size(); ++f) {
    const std::vector<long>& keys = families[f];
    nv::Dict<long, long> d;
    for (long k : keys) d.insert_or_assign(k, k + 1);
    for (size_t i = 0; i < keys.size(); i += 3) EXPECT_TRUE(d.erase(keys[i])) << f;
    for (size_t i = 0; i < keys.size(); ++i) {
      auto found = d.lookup(keys[i]);
      ASSERT_EQ(found.empty(), i % 3 == 0) << f << " " << keys[i];
      if (i % 3) {
        EXPECT_EQ(found.get(), keys[i] + 1);
      }
    }
    EXPECT_TRUE(d.lookup(keys.back() + (1L << 50)).empty());
    // The erased ones come back last, in the order they come back.
    for (size_t i = 0; i < keys.size(); i += 3) d.insert_or_assign(keys[i], -1);
    std::vector<long> order, want;
    for (const auto& [k, v] : d) order.push_back(k);
    for (size_t i = 0; i < keys.size(); ++i)
      if (i % 3) want.push_back(keys[i]);
    for (size_t i = 0; i < keys.size(); i += 3) want.push_back(keys[i]);
    EXPECT_EQ(order, want) << f;
  }
}

}  // namespace

namespace {

// A record that counts its live copies.
struct Counted : nv::Record {
  static inline int live = 0;
  explicit Counted(long v) : v(v) { ++live; }
  Counted(Counted&& o) noexcept : v(o.v) { ++live; }
  ~Counted() { --live; }
  long v;
};

TEST(Holds, AHeldRecordOutlivesItsTableAndGoesWithItsLastHolder) {
  Counted::live = 0;
  {
    nv::Dict<long, Counted> d;
    d.insert_or_assign(1, Counted(1));
    d.insert_or_assign(2, Counted(2));
    nv::Ref<Counted> one = d.lookup(1).value;
    nv::Ref<Counted> two = d.at(2);
    d.clear();
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(one->v + two->v, 3);
    two = nullptr;
    EXPECT_EQ(Counted::live, 1);
    d.insert_or_assign(1, Counted(5));  // another record under the old key
    EXPECT_EQ(one->v, 1);
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Holds, AHandleKeepsTheStorageWhateverBecomesOfItsHolder) {
  std::optional<nv::List<std::string>> attr(nv::List<std::string>{"a", "b"});
  nv::List<std::string> held = attr->share();
  attr = nv::List<std::string>{"c"};  // replaced
  EXPECT_EQ(held.values(), (std::vector<std::string>{"a", "b"}));
  attr.reset();  // deleted
  held.push_back("d");
  EXPECT_EQ(held.values(), (std::vector<std::string>{"a", "b", "d"}));
  // A walk goes on over what it walks, as it then stands.
  nv::List<std::string> walked{"x", "y"};
  std::vector<std::string> seen;
  walked.for_each([&](const std::string& s) {
    seen.push_back(s);
    if (s == "x") walked.push_back("z");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "z"}));
}

TEST(Holds, AMappingWalkEndsWhenItsSizeChanges) {
  nv::Dict<long, long> d{{1, 1}, {2, 2}};
  try {
    for (const auto& kv : d)
      if (kv.first == 1) d.insert_or_assign(3, 3);
    FAIL() << "no error";
  } catch (const nv::Error& e) {
    EXPECT_EQ(e.message(), "dictionary changed size during iteration");
  }
}

}  // namespace
