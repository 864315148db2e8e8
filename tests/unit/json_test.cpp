// JSON text read as the interpreter's json.loads reads a byte string: what
// it gives, and the error it raises, for each rule of its scanner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "common/json.h"
#include "common/text.h"
#include "fakes.h"

namespace {

using nv::Json;

// A value as one line: floats in their shortest %g form, integers past a C
// long with an L as the interpreter shows a long, texts as byte-string
// reprs of their UTF-8, objects with one key each in key order.
std::string shown(const Json& v) {
  switch (v.kind) {
    case Json::Kind::Null: return "None";
    case Json::Kind::Bool: return v.boolean ? "True" : "False";
    case Json::Kind::Int: return std::to_string(v.integer);
    case Json::Kind::LongInt: return v.text + "L";
    case Json::Kind::Float: {
      char buf[40];
      for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v.real);
        if (std::isnan(v.real) || std::strtod(buf, nullptr) == v.real) break;
      }
      return std::string(buf) + "f";
    }
    case Json::Kind::Text: return nv::py_repr(v.text);
    case Json::Kind::Array: {
      std::string out = "[";
      for (const Json& item : v.items) out += (out.size() > 1 ? ", " : "") + shown(item);
      return out + "]";
    }
    case Json::Kind::Object: {
      std::map<std::string, std::string> members;
      for (size_t i = 0; i < v.keys.size(); ++i) members[v.keys[i]] = shown(v.items[i]);
      std::string out = "{";
      for (const auto& [k, item] : members)
        out += (out.size() > 1 ? ", " : "") + nv::py_repr(k) + ": " + item;
      return out + "}";
    }
  }
  return "?";
}

// What json.loads gives for `doc`, or the error it raises.
std::string loads(const std::string& doc) {
  try {
    return shown(nv::parse_json(doc));
  } catch (const nv::Error& e) {
    return nvtest::describe(e);
  }
}

struct Case {
  std::string doc;
  std::string want;
};

TEST(Json, ValuesAsTheInterpreterGivesThem) {
  const Case cases[] = {
      // Literals and the three named constants; nothing else by name.
      {"null", "None"},
      {" true\n", "True"},
      {"\t\r\nfalse", "False"},
      {"[NaN, Infinity, -Infinity]", "[nanf, inff, -inff]"},
      // Numbers: past a double's range inf, below it zero; integers of any size.
      {"[1e400, -1e309, 1E+400, 1e-400, -2.5e-400]", "[inff, -inff, inff, 0f, -0f]"},
      {"[4.9e-324, 1.7976931348623157e308]", "[5e-324f, 1.7976931348623157e+308f]"},
      {"[0, -0, 17, 1.5, -0.0, 1e3, 2E-2, 0.5e+1]", "[0, 0, 17, 1.5f, -0f, 1e+03f, 0.02f, 5f]"},
      {"[9223372036854775807, -9223372036854775808]", "[9223372036854775807, -9223372036854775808]"},
      {"[9223372036854775808, -9223372036854775809, 123456789012345678901234567890]",
       "[9223372036854775808L, -9223372036854775809L, 123456789012345678901234567890L]"},
      // Strings: every escape, \u escapes as UTF-8, surrogate pairs joined,
      // a lone surrogate kept; UTF-8 as it is, encoded surrogates too; DEL
      // is no control character.
      {R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20AC\u0000"])",
       R"(['"\\/\x08\x0c\n\r\t', 'A\xc3\xa9\xe2\x82\xac\x00'])"},
      {R"(["\ud83d\ude00", "\ud800", "\ud800\u0041", "\udc00\ud800x"])",
       R"(['\xf0\x9f\x98\x80', '\xed\xa0\x80', '\xed\xa0\x80A', '\xed\xb0\x80\xed\xa0\x80x'])"},
      {"[\"caf\xc3\xa9\", \"\xed\xa0\x80\", \"\x7f\"]", R"(['caf\xc3\xa9', '\xed\xa0\x80', '\x7f'])"},
      // Objects: the last of repeated keys wins, escapes and all.
      {R"({"a": 1, "b": [], "a": 2, "\u0061": 3})", "{'a': 3, 'b': []}"},
      {" { } ", "{}"},
      {"[[], {}, [[{\"x\": null}]]]", "[[], {}, [[{'x': None}]]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(loads(c.doc), c.want) << nv::py_repr(c.doc);
}

TEST(Json, ErrorsAsTheInterpreterRaisesThem) {
  const Case cases[] = {
      // No value where one must start: the decoder's own message.
      {"", "Value: No JSON object could be decoded"},
      {" \n", "Value: No JSON object could be decoded"},
      {"nul", "Value: No JSON object could be decoded"},
      {"-Inf", "Value: No JSON object could be decoded"},
      {"nan", "Value: No JSON object could be decoded"},
      {".5", "Value: No JSON object could be decoded"},
      {"[1,]", "Value: No JSON object could be decoded"},
      {"{\"a\": }", "Value: No JSON object could be decoded"},
      // Text after the value, with its span.
      {"[] x", "Value: Extra data: line 1 column 4 - line 1 column 5 (char 3 - 4)"},
      {" [] \n x ", "Value: Extra data: line 2 column 2 - line 2 column 4 (char 6 - 8)"},
      {"01", "Value: Extra data: line 1 column 2 - line 1 column 3 (char 1 - 2)"},
      {"1.", "Value: Extra data: line 1 column 2 - line 1 column 3 (char 1 - 2)"},
      {"1e+", "Value: Extra data: line 1 column 2 - line 1 column 4 (char 1 - 3)"},
      // Arrays and objects; an unclosed one points at the text's last byte.
      {"[", "Value: Expecting object: line 1 column 1 (char 0)"},
      {"[1", "Value: Expecting object: line 1 column 2 (char 1)"},
      {"{\"a\":1", "Value: Expecting object: line 1 column 6 (char 5)"},
      {"[1 2]", "Value: Expecting , delimiter: line 1 column 4 (char 3)"},
      {"{\"a\":1\n \"b\":2}", "Value: Expecting , delimiter: line 2 column 2 (char 8)"},
      {"{\"a\" 1}", "Value: Expecting : delimiter: line 1 column 6 (char 5)"},
      {"{\"a\"", "Value: Expecting : delimiter: line 1 column 5 (char 4)"},
      {"{\"a\":1,}", "Value: Expecting property name: line 1 column 8 (char 7)"},
      {"{1:2}", "Value: Expecting property name: line 1 column 2 (char 1)"},
      // Strings.
      {"\"abc", "Value: Unterminated string starting at: line 1 column 1 (char 0)"},
      {"[\n\"a\\", "Value: Unterminated string starting at: line 2 column 1 (char 2)"},
      {"[\"", "Value: end is out of bounds"},
      {"\"\\x\"", "Value: Invalid \\escape: line 1 column 2 (char 1)"},
      {"\"\\u12\"", "Value: Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"\\u0041", "Value: Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"\\ud800\\uzzzz\"", "Value: Invalid \\uXXXX escape: line 1 column 9 (char 8)"},
      {"\"a\tb\"", "Value: Invalid control character at: line 1 column 3 (char 2)"},
      // Bytes that are not UTF-8: the codec's message, counted from the
      // last escape.
      {"\"\xff\"", "Value: 'utf8' codec can't decode byte 0xff in position 0: invalid start byte"},
      {"\"a\\n\xe2\x82\\n\"",
       "Value: 'utf8' codec can't decode bytes in position 0-1: unexpected end of data"},
      {"\"\xc3(\"", "Value: 'utf8' codec can't decode byte 0xc3 in position 0: invalid continuation byte"},
      {"\"\xe0\x80\x80\"",
       "Value: 'utf8' codec can't decode bytes in position 0-1: invalid continuation byte"},
      {"\"\xf4\x90\x80\x80\"",
       "Value: 'utf8' codec can't decode bytes in position 0-2: invalid continuation byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(loads(c.doc), c.want) << nv::py_repr(c.doc);
}

TEST(Json, NestingEndsWhereTheInterpretersRecursionLimitDoes) {
  // As for json.loads called from a script's top level: 995 levels, and one
  // more for each call the scanner makes into the interpreter (a string's
  // join, an object's dict, NaN's lookup, an error's message).
  auto nested = [](int n, const std::string& inner) {
    return std::string(n, '[') + inner + std::string(n, ']');
  };
  const std::string kArray = "Runtime: maximum recursion depth exceeded while decoding a JSON array from a byte string";
  const std::string kCall = "Runtime: maximum recursion depth exceeded while calling a Python object";
  const Case cases[] = {
      {nested(995, "1"), "ok"},
      {nested(996, ""), kArray},
      {nested(994, "{}"), kCall},
      {nested(994, "\"a\""), "ok"},
      {nested(995, "\"a\""), kCall},
      {nested(994, "NaN"), "ok"},
      {nested(995, "NaN"), kCall},
      {nested(993, "{\"a\":1}"), "ok"},
      {nested(992, "\"\\x\""), "Value: Invalid \\escape: line 1 column 994 (char 993)"},
      {nested(993, "\"\\x\""), "Runtime: maximum recursion depth exceeded"},
      {nested(995, "\"\\x\""), kCall},
  };
  for (const Case& c : cases) {
    std::string got = loads(c.doc);
    if (got.rfind("Runtime", 0) != 0 && got.rfind("Value", 0) != 0) got = "ok";
    EXPECT_EQ(got, c.want) << c.doc.size();
  }
}

}  // namespace
