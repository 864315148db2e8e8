// The YAML loader's text rules: the implicit type of a plain scalar, the
// standard tags and the fields of a timestamp.
#include <gtest/gtest.h>

#include <string>

#include "tirrow/yaml_resolver.h"

namespace {

using nv::yaml::Tag;

const char* name(Tag t) {
  switch (t) {
    case Tag::Null: return "null";
    case Tag::Bool: return "bool";
    case Tag::Int: return "int";
    case Tag::Float: return "float";
    case Tag::Binary: return "binary";
    case Tag::Timestamp: return "timestamp";
    case Tag::Str: return "str";
    case Tag::Seq: return "seq";
    case Tag::Omap: return "omap";
    case Tag::Pairs: return "pairs";
    case Tag::Map: return "map";
    case Tag::Set: return "set";
    case Tag::Merge: return "merge";
    case Tag::Value: return "value";
    case Tag::Yaml: return "yaml";
    case Tag::Unknown: return "unknown";
  }
  return "?";
}

TEST(YamlResolver, ImplicitTypes) {
  struct Case {
    const char* text;
    Tag tag;
  } cases[] = {
      // null: the empty text, ~ and three spellings of null
      {"", Tag::Null}, {"~", Tag::Null}, {"null", Tag::Null}, {"Null", Tag::Null},
      {"NULL", Tag::Null}, {"nULL", Tag::Str}, {"~~", Tag::Str}, {"None", Tag::Str},
      // bool: six words in three casings
      {"yes", Tag::Bool}, {"No", Tag::Bool}, {"TRUE", Tag::Bool}, {"off", Tag::Bool},
      {"On", Tag::Bool}, {"y", Tag::Str}, {"n", Tag::Str}, {"tRUE", Tag::Str}, {"yES", Tag::Str},
      // int in every base, and base 60 (groups of one digit or two up to 59)
      {"0", Tag::Int}, {"-0", Tag::Int}, {"+7", Tag::Int}, {"1_000", Tag::Int}, {"1__", Tag::Int},
      {"0b1010", Tag::Int}, {"0b_", Tag::Int}, {"0b", Tag::Str}, {"0B1", Tag::Str},
      {"0x1F", Tag::Int}, {"-0x_", Tag::Int}, {"0x", Tag::Str}, {"0xg", Tag::Str},
      {"017", Tag::Int}, {"0_", Tag::Int}, {"08", Tag::Str}, {"0o17", Tag::Str},
      {"1:20", Tag::Int}, {"1:7", Tag::Int}, {"10:20:30:40:50:59", Tag::Int},
      {"1:60", Tag::Str}, {"1:123", Tag::Str}, {"01:20", Tag::Str}, {"1:", Tag::Str},
      {"00:11:22:33:44:55", Tag::Str}, {"0a:1b:2c:3d:4e:5f", Tag::Str},
      // float: a point with digits before it, or a bare fraction (no sign),
      // an exponent only with its sign, base 60 with a point, inf, nan
      {"1.5", Tag::Float}, {"1.", Tag::Float}, {"-1_0.5", Tag::Float}, {"1.5e+3", Tag::Float},
      {"1.E-3", Tag::Float}, {"1.5e3", Tag::Str}, {"1e+3", Tag::Str}, {"1.5e+", Tag::Str},
      {".5", Tag::Float}, {"._5", Tag::Float}, {"._", Tag::Float}, {".", Tag::Str},
      {"-.5", Tag::Str}, {".5e-1", Tag::Float}, {"190:20:30.15", Tag::Float},
      {"1:60.5", Tag::Str}, {"1:2", Tag::Int}, {"1:2.", Tag::Float},
      {".inf", Tag::Float}, {"-.Inf", Tag::Float}, {"+.INF", Tag::Float}, {".iNf", Tag::Str},
      {".nan", Tag::Float}, {".NaN", Tag::Float}, {"-.nan", Tag::Str}, {"nan", Tag::Str},
      // timestamps: a date with two-digit month and day, or a date and time
      {"2001-12-14", Tag::Timestamp}, {"2001-1-1", Tag::Str}, {"2001-12-1", Tag::Str},
      {"2001-12-14t21:59:43.10-05:00", Tag::Timestamp},
      {"2001-12-14 \t 21:59:43.10 -5", Tag::Timestamp}, {"2001-1-2 3:04:05", Tag::Timestamp},
      {"2001-12-14T02:59:43.1Z", Tag::Timestamp}, {"2001-12-14t21:59:43.10z", Tag::Str},
      {"2001-12-14 21:59", Tag::Str}, {"2001-12-14 21:59:43 ", Tag::Str},
      {"2001-12-14 21:59:43+1:", Tag::Str}, {"2001-12-14x", Tag::Str},
      // merge and value keys, and the three characters of no type
      {"<<", Tag::Merge}, {"<<x", Tag::Str}, {"=", Tag::Value}, {"==", Tag::Str},
      {"!", Tag::Yaml}, {"&", Tag::Yaml}, {"*", Tag::Yaml}, {"!!", Tag::Str},
      // one final line break is allowed, and no more
      {"12\n", Tag::Int}, {"12\n\n", Tag::Str}, {"null\n", Tag::Null}, {"~\n", Tag::Null},
      {"\n", Tag::Str}, {"2001-12-14\n", Tag::Timestamp}, {"*\n", Tag::Yaml}, {"12 ", Tag::Str},
      // other text
      {"xe0", Tag::Str}, {"10.1.1.1", Tag::Str}, {"fe80::1", Tag::Str}, {"caf\xc3\xa9", Tag::Str},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(name(nv::yaml::resolve_plain(c.text)), name(c.tag)) << '"' << c.text << '"';
}

TEST(YamlResolver, StandardTags) {
  EXPECT_EQ(nv::yaml::standard_tag("tag:yaml.org,2002:int"), Tag::Int);
  EXPECT_EQ(nv::yaml::standard_tag("tag:yaml.org,2002:omap"), Tag::Omap);
  EXPECT_EQ(nv::yaml::standard_tag("tag:yaml.org,2002:merge"), Tag::Merge);
  EXPECT_EQ(nv::yaml::standard_tag("tag:yaml.org,2002:yaml"), Tag::Yaml);
  EXPECT_EQ(nv::yaml::standard_tag("tag:yaml.org,2002:python/tuple"), Tag::Unknown);
  EXPECT_EQ(nv::yaml::standard_tag("tag:yaml.org,2002:"), Tag::Unknown);
  EXPECT_EQ(nv::yaml::standard_tag("!int"), Tag::Unknown);
}

TEST(YamlResolver, TimestampFields) {
  auto st = nv::yaml::parse_stamp("2001-1-2 3:04:05.1234567 -05:30\n");
  ASSERT_TRUE(st);
  EXPECT_EQ(std::to_string(st->year) + "-" + std::to_string(st->month) + "-" +
                std::to_string(st->day),
            "2001-1-2");
  EXPECT_TRUE(st->has_time);
  EXPECT_EQ(st->hour * 10000 + st->minute * 100 + st->second, 30405);
  EXPECT_EQ(st->microsecond, 123456);
  EXPECT_EQ(st->zone, '-');
  EXPECT_EQ(st->zone_hour * 100 + st->zone_minute, 530);

  st = nv::yaml::parse_stamp("2001-12-14t21:59:43.1Z");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->microsecond, 100000);
  EXPECT_EQ(st->zone, 'Z');

  st = nv::yaml::parse_stamp("2001-1-2");
  ASSERT_TRUE(st);
  EXPECT_FALSE(st->has_time);

  for (const char* bad : {"2001", "01-01-01", "2001-01-01 1:2:3", "2001-01-01T01:02:03.5 +",
                          "2001-01-01 01:02:03 +1:5", "2001-01-01\n\n"})
    EXPECT_FALSE(nv::yaml::parse_stamp(bad)) << bad;
}

}  // namespace
