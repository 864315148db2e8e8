// The interpreter's json scanner for byte strings, rule for rule: where it
// looks, what it accepts and the position each message names.
#include "common/json.h"

#include <locale.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/errors.h"

namespace nv {

const Json* Json::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (size_t i = keys.size(); i-- > 0;)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

namespace {

// The interpreter's default recursion limit, less what a call of json.loads
// from a script's top level already takes: the frames of loads, decode and
// raw_decode and the call into the scanner.
constexpr int kDepthLimit = 1000 - 5;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// The interpreter decodes each run of a string between escapes that holds a
// byte past ASCII with its UTF-8 codec, which takes encoded surrogates; its
// UnicodeDecodeError counts positions from the start of that run.  Gives
// that error's message, or an empty text for a run that decodes.
std::string utf8_error(std::string_view run) {
  const auto* s = reinterpret_cast<const unsigned char*>(run.data());
  const size_t size = run.size();
  auto cont = [&](size_t i) { return (s[i] & 0xc0) == 0x80; };
  for (size_t i = 0; i < size;) {
    const unsigned char ch = s[i];
    if (ch < 0x80) {
      ++i;
      continue;
    }
    const size_t n = ch < 0xc2 ? 0 : ch < 0xe0 ? 2 : ch < 0xf0 ? 3 : ch < 0xf5 ? 4 : 0;
    size_t end = i + 1;
    const char* why = "invalid continuation byte";
    if (i + n > size) {
      why = "unexpected end of data";
      for (size_t k = i + 1; k < size && cont(k); ++k) ++end;
    } else if (n == 0) {
      why = "invalid start byte";
    } else if (n == 2) {
      if (cont(i + 1)) {
        i += 2;
        continue;
      }
    } else if (n == 3) {
      if (cont(i + 1) && cont(i + 2) && !(ch == 0xe0 && s[i + 1] < 0xa0)) {
        i += 3;
        continue;
      }
      if (cont(i + 1)) ++end;
    } else {
      if (cont(i + 1) && cont(i + 2) && cont(i + 3) && !(ch == 0xf0 && s[i + 1] < 0x90) &&
          !(ch == 0xf4 && s[i + 1] > 0x8f)) {
        i += 4;
        continue;
      }
      if (cont(i + 1)) {
        ++end;
        if (cont(i + 2)) ++end;
      }
    }
    char head[96];
    if (end == i + 1)
      std::snprintf(head, sizeof head, "'utf8' codec can't decode byte 0x%02x in position %zu: ",
                    ch, i);
    else
      std::snprintf(head, sizeof head, "'utf8' codec can't decode bytes in position %zu-%zu: ", i,
                    end - 1);
    return head + std::string(why);
  }
  return {};
}

double to_double(const std::string& number) {
  // The C locale's decimal point whatever the host set; like the
  // interpreter's, the conversion gives inf past the range, 0 below it.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(number.c_str(), nullptr, c_locale);
}

class Scanner {
 public:
  explicit Scanner(std::string_view doc) : doc_(doc), s_(doc.data()), len_(doc.size()) {}

  size_t skip_white(size_t idx) const {
    while (idx < len_ && is_white(s_[idx])) ++idx;
    return idx;
  }

  // The value at idx; `next` is where it ends.  False where the
  // interpreter's scanner finds no value there (its StopIteration, which
  // only the top level turns into a message).
  bool value(size_t idx, Json& out, size_t& next) {
    if (idx >= len_) return false;
    const std::string_view rest = doc_.substr(idx);
    switch (s_[idx]) {
      case '"':
        out.kind = Json::Kind::Text;
        next = string(idx + 1, out.text);
        return true;
      case '{':
        out.kind = Json::Kind::Object;
        return container(idx + 1, out, next);
      case '[':
        out.kind = Json::Kind::Array;
        return container(idx + 1, out, next);
      case 'n':
        if (rest.substr(0, 4) == "null") return literal(Json::Kind::Null, false, idx + 4, out, next);
        break;
      case 't':
        if (rest.substr(0, 4) == "true") return literal(Json::Kind::Bool, true, idx + 4, out, next);
        break;
      case 'f':
        if (rest.substr(0, 5) == "false") return literal(Json::Kind::Bool, false, idx + 5, out, next);
        break;
      case 'N':
        if (rest.substr(0, 3) == "NaN") return constant(__builtin_nan(""), idx + 3, out, next);
        break;
      case 'I':
        if (rest.substr(0, 8) == "Infinity")
          return constant(__builtin_inf(), idx + 8, out, next);
        break;
      case '-':
        if (rest.substr(0, 9) == "-Infinity")
          return constant(-__builtin_inf(), idx + 9, out, next);
        break;
    }
    return number(idx, out, next);
  }

  // Line and column of a position, as the json module's linecol counts them.
  std::string where(size_t pos) const {
    size_t line = 1, last_lf = 0;
    for (size_t i = 0; i < pos && i < len_; ++i)
      if (s_[i] == '\n') {
        ++line;
        last_lf = i;
      }
    const size_t column = line == 1 ? pos + 1 : pos - last_lf;
    return "line " + std::to_string(line) + " column " + std::to_string(column);
  }

 private:
  [[noreturn]] static void too_deep(const char* what) {
    throw RuntimeError(std::string("maximum recursion depth exceeded") + what);
  }

  // The scanner calls into the interpreter at its depth: one level for the
  // call and one for each Python frame the call runs.  Near the recursion
  // limit that raises RuntimeError in place of what the call would do.
  void call(int frames) const {
    if (depth_ + 1 > kDepthLimit) too_deep(" while calling a Python object");
    if (depth_ + 1 + frames > kDepthLimit) too_deep("");
  }

  // Its messages come from the json module's errmsg, which runs linecol.
  [[noreturn]] void fail(const std::string& msg, size_t pos) const {
    call(2);
    throw ValueError(msg + ": " + where(pos) + " (char " + std::to_string(pos) + ")");
  }

  void enter(const char* what) {
    if (depth_ + 1 > kDepthLimit) too_deep(what);
    ++depth_;
  }

  static bool literal(Json::Kind kind, bool b, size_t end, Json& out, size_t& next) {
    out.kind = kind;
    out.boolean = b;
    next = end;
    return true;
  }

  // NaN and the infinities come from a call to the decoder's parse_constant.
  bool constant(double v, size_t end, Json& out, size_t& next) const {
    call(0);
    out.kind = Json::Kind::Float;
    out.real = v;
    next = end;
    return true;
  }

  // An array or an object, by out.kind: the scanner reads both alike, an
  // object's member being a key and a colon before the value.
  bool container(size_t idx, Json& out, size_t& next) {
    const bool object = out.kind == Json::Kind::Object;
    const char close = object ? '}' : ']';
    enter(object ? " while decoding a JSON object from a byte string"
                 : " while decoding a JSON array from a byte string");
    const size_t end_idx = len_ - 1;
    idx = skip_white(idx);
    if (idx <= end_idx && s_[idx] != close) {
      while (idx <= end_idx) {
        if (object) {
          if (s_[idx] != '"') fail("Expecting property name", idx);
          out.keys.emplace_back();
          idx = skip_white(string(idx + 1, out.keys.back()));
          if (idx > end_idx || s_[idx] != ':') fail("Expecting : delimiter", idx);
          idx = skip_white(idx + 1);
        }
        size_t after;
        out.items.emplace_back();
        if (!value(idx, out.items.back(), after)) return false;
        idx = skip_white(after);
        if (idx > end_idx || s_[idx] == close) break;
        if (s_[idx] != ',') fail("Expecting , delimiter", idx);
        idx = skip_white(idx + 1);
      }
    }
    if (idx > end_idx || s_[idx] != close) fail("Expecting object", end_idx);
    if (object) call(0);  // dict(pairs)
    --depth_;
    next = idx + 1;
    return true;
  }

  bool hex4(size_t at, uint32_t& cp) const {
    cp = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const int d = hex_digit(s_[i]);
      if (d < 0) return false;
      cp = cp << 4 | static_cast<uint32_t>(d);
    }
    return true;
  }

  // The string whose text starts at `end`, just after its quote; gives the
  // index after its closing quote.
  size_t string(size_t end, std::string& out) {
    const size_t begin = end - 1;
    // A quote that ends the text: the scanner's own bounds check speaks.
    if (end == len_) throw ValueError("end is out of bounds");
    for (;;) {
      size_t next = end;
      char c = 0;
      bool past_ascii = false;
      for (; next < len_; ++next) {
        c = s_[next];
        if (c == '"' || c == '\\') break;
        if (static_cast<unsigned char>(c) <= 0x1f) fail("Invalid control character at", next);
        if (static_cast<unsigned char>(c) > 0x7f) past_ascii = true;
      }
      if (c != '"' && c != '\\') fail("Unterminated string starting at", begin);
      const std::string_view run = doc_.substr(end, next - end);
      if (past_ascii) {
        std::string error = utf8_error(run);
        if (!error.empty()) {
          call(0);  // the codec makes its exception by a call
          throw ValueError(std::move(error));
        }
      }
      out.append(run);
      ++next;
      if (c == '"') {
        call(0);  // the pieces are joined by a call
        return next;
      }
      if (next == len_) fail("Unterminated string starting at", begin);
      c = s_[next];
      if (c != 'u') {
        end = next + 1;
        switch (c) {
          case '"': case '\\': case '/': break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          default: fail("Invalid \\escape", end - 2);
        }
        out.push_back(c);
        continue;
      }
      ++next;
      end = next + 4;
      // The scanner wants a byte after the four digits (a quote, at least).
      if (end >= len_) fail("Invalid \\uXXXX escape", next - 1);
      uint32_t cp;
      if (!hex4(next, cp)) fail("Invalid \\uXXXX escape", end - 5);
      // A high surrogate takes a low one from a \u escape right after it;
      // any other escape there is read on its own.
      if ((cp & 0xfc00) == 0xd800 && end + 6 < len_ && s_[end] == '\\' && s_[end + 1] == 'u') {
        end += 6;
        uint32_t low;
        if (!hex4(end - 4, low)) fail("Invalid \\uXXXX escape", end - 5);
        if ((low & 0xfc00) == 0xdc00)
          cp = 0x10000 + (((cp - 0xd800) << 10) | (low - 0xdc00));
        else
          end -= 6;
      }
      append_utf8(out, cp);
    }
  }

  bool number(size_t start, Json& out, size_t& next) {
    const size_t end_idx = len_ - 1;
    size_t idx = start;
    if (s_[idx] == '-') {
      ++idx;
      if (idx > end_idx) return false;
    }
    if (s_[idx] >= '1' && s_[idx] <= '9') {
      ++idx;
      while (idx <= end_idx && is_digit(s_[idx])) ++idx;
    } else if (s_[idx] == '0') {
      ++idx;
    } else {
      return false;
    }
    bool is_float = false;
    if (idx < end_idx && s_[idx] == '.' && is_digit(s_[idx + 1])) {
      is_float = true;
      idx += 2;
      while (idx <= end_idx && is_digit(s_[idx])) ++idx;
    }
    if (idx < end_idx && (s_[idx] == 'e' || s_[idx] == 'E')) {
      const size_t e_start = idx++;
      if (idx < end_idx && (s_[idx] == '-' || s_[idx] == '+')) ++idx;
      while (idx <= end_idx && is_digit(s_[idx])) ++idx;
      // No exponent digits: the number ends before the e.
      if (is_digit(s_[idx - 1]))
        is_float = true;
      else
        idx = e_start;
    }
    std::string text(s_ + start, idx - start);
    next = idx;
    if (is_float) {
      out.kind = Json::Kind::Float;
      out.real = to_double(text);
      return true;
    }
    const bool negative = text[0] == '-';
    unsigned long long v = 0;
    bool fits = true;
    for (size_t i = negative ? 1 : 0; i < text.size() && fits; ++i)
      fits = !__builtin_mul_overflow(v, 10ull, &v) &&
             !__builtin_add_overflow(v, static_cast<unsigned long long>(text[i] - '0'), &v);
    const unsigned long long limit = negative ? 1ull + static_cast<unsigned long long>(LONG_MAX)
                                              : static_cast<unsigned long long>(LONG_MAX);
    if (fits && v <= limit) {
      out.kind = Json::Kind::Int;
      out.integer = negative ? static_cast<long>(0ull - v) : static_cast<long>(v);
    } else {
      out.kind = Json::Kind::LongInt;
      out.text = std::move(text);
    }
    return true;
  }

  std::string_view doc_;
  const char* s_;
  size_t len_;
  int depth_ = 0;  // containers entered
};

}  // namespace

Json parse_json(std::string_view doc) {
  Scanner scanner(doc);
  Json out;
  size_t end;
  if (!scanner.value(scanner.skip_white(0), out, end))
    throw ValueError("No JSON object could be decoded");
  end = scanner.skip_white(end);
  if (end != doc.size())
    throw ValueError("Extra data: " + scanner.where(end) + " - " + scanner.where(doc.size()) +
                     " (char " + std::to_string(end) + " - " + std::to_string(doc.size()) + ")");
  return out;
}

}  // namespace nv
