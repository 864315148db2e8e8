// kernel_state: the shared helpers of the kernel readers.
#include "kernel_state/kernel_state.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/errors.h"
#include "common/text.h"

namespace nv {

namespace {

// "%02x" of the host: a negative value prints its sign and magnitude.
std::string hex2(long v) {
  // 24 bytes fit a sign, sixteen hex digits and the terminator. For example, hex2(10) is "0a" and
  // hex2(-5) is "-5", with no zero padding after the sign. The 0ul - v subtraction gives the
  // magnitude even for LONG_MIN.
  char buf[24];
  if (v < 0)
    std::snprintf(buf, sizeof buf, "-%lx", 0ul - static_cast<unsigned long>(v));
  else
    std::snprintf(buf, sizeof buf, "%02lx", static_cast<unsigned long>(v));
  return buf;
}

std::string format_group_mac(const std::vector<long>& bytes) {
  return "01:00:5e:" + hex2(bytes[1] & 127) + ":" + hex2(bytes[2]) + ":" + hex2(bytes[3]);
}

// Digits of one base, at least one, with no sign, prefix or blank.
bool digits_value(std::string_view text, unsigned base, unsigned long long& v) {
  // An empty run is refused, so "0x" with nothing after the prefix fails.
  if (text.empty()) return false;
  v = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    // A digit valid in hex but too large for the base fails, such as '9' in base 8.
    if (d >= base) return false;
    // Overflow of unsigned long long fails the whole parse rather than wrapping.
    if (__builtin_mul_overflow(v, base, &v) || __builtin_add_overflow(v, d, &v)) return false;
  }
  return true;
}

bool try_parse_int_base0(std::string_view text, long& out) {
  std::string_view t = strip(text);
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
    t = strip(t);  // int('- 1', 0) is -1
  }
  unsigned base = 10;
  // A lone "0" stays base 10. "017" keeps its leading zero and is read as octal, giving 15.
  if (t.size() >= 2 && t[0] == '0') {
    const char p = t[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      t.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      t.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      t.remove_prefix(2);
    } else {
      base = 8;  // the old octal form, 017
    }
  }
  unsigned long long v;
  if (!digits_value(t, base, v)) return false;
  if (neg) {
    // The negative side allows one more than LONG_MAX, so "-9223372036854775808" parses.
    if (v > static_cast<unsigned long long>(LONG_MAX) + 1) return false;
    out = static_cast<long>(0ull - v);
  } else {
    if (v > static_cast<unsigned long long>(LONG_MAX)) return false;
    out = static_cast<long>(v);
  }
  return true;
}

// The common form, four pieces of one to three decimal digits whose values
// are bytes: the MAC of the low bytes (17 bytes into mac), which the general
// rule gives for it too.  False for any other text.
bool quad_group_mac(std::string_view grp, char* mac) {
  unsigned b[4];
  size_t i = 0;
  for (size_t k = 0; k < 4; ++k) {
    if (k > 0 && (i >= grp.size() || grp[i++] != '.')) return false;
    unsigned v = 0;
    size_t n = 0;
    for (; n < 3 && i < grp.size() && grp[i] >= '0' && grp[i] <= '9'; ++n, ++i)
      v = v * 10 + static_cast<unsigned>(grp[i] - '0');
    if (n == 0 || v > 255) return false;
    b[k] = v;
  }
  if (i != grp.size()) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  // The 17 bytes are written without a terminator. The last three fields are then overwritten.
  std::memcpy(mac, "01:00:5e:00:00:00", 17);
  const unsigned low[3] = {b[1] & 127, b[2], b[3]};
  for (size_t k = 0; k < 3; ++k) {
    mac[9 + 3 * k] = kHex[low[k] >> 4];
    mac[10 + 3 * k] = kHex[low[k] & 15];
  }
  return true;
}

bool quad_group_mac(std::string_view grp, std::string& mac) {
  char buf[17];
  if (!quad_group_mac(grp, buf)) return false;
  // The buffer has no terminator, so its length is passed explicitly.
  mac.assign(buf, sizeof buf);
  return true;
}

}  // namespace

// The result is computed once and kept. The returned view points into quad_ or other_, so it stays
// valid only as long as this object does.
std::string_view GroupMac::get() {
  if (have_) return mac_;
  // None.split('.')
  if (none_) throw Error(ErrorKind::Attribute, "'NoneType' object has no attribute 'split'");
  if (quad_group_mac(grp_, quad_)) {
    mac_ = std::string_view(quad_, sizeof quad_);
  } else {
    // If grp_ip2mac throws, have_ stays false and the next call tries again.
    other_ = grp_ip2mac(grp_);
    mac_ = other_;
  }
  // Set only after a MAC was stored, so a throw leaves nothing half-cached.
  have_ = true;
  return mac_;
}

// Pieces after the fourth are parsed but ignored; "224.1.2.3.9" gives 01:00:5e:01:02:03. A bad
// piece throws from parse_int, and fewer than four pieces throws IndexError.
std::string grp_ip2mac(std::string_view grp) {
  std::string mac;
  if (quad_group_mac(grp, mac)) return mac;
  std::vector<long> bytes;
  for (std::string_view piece : split(grp, ".")) bytes.push_back(parse_int(piece, 10));
  if (bytes.size() < 4) throw IndexError();
  return format_group_mac(bytes);
}

// Same rule as grp_ip2mac, but any unparsable piece or a short text gives nullopt instead of an
// exception.
std::optional<std::string> try_grp_ip2mac(std::string_view grp) {
  std::string mac;
  if (quad_group_mac(grp, mac)) return mac;
  std::vector<long> bytes;
  for (std::string_view piece : split(grp, ".")) {
    long v;
    if (!try_parse_int(piece, 10, v)) return std::nullopt;
    bytes.push_back(v);
  }
  if (bytes.size() < 4) return std::nullopt;
  return format_group_mac(bytes);
}

long parse_int_base0(std::string_view text) {
  long v;
  if (try_parse_int_base0(text, v)) return v;
  // Quoted from its first non-blank byte, at most 200 bytes, as the
  // interpreter does.
  size_t b = 0;
  while (b < text.size() && is_space(text[b])) ++b;
  // Trailing blanks are kept in the quoted text; only leading ones are skipped.
  std::string_view quoted = text.substr(b, 200);
  throw ValueError("invalid literal for int() with base 0: " + py_repr(quoted));
}

// Each cache is emplaced afresh and both created flags are cleared. This makes the VLAN and
// VLAN-device caches rebuild lazily on their next use.
void KernelCaches::make_kernel_caches() {
  kern_dev_cache.emplace();
  kern_mdb_cache.emplace();
  flood_mdb_misses = true;
  kern_vlan_cache_created = false;
  kern_vlan_cache.emplace();
  kern_vlan_dev_cache_created = false;
  kern_vlan_dev_cache.emplace();
  kern_br_cache.emplace();
}

// The command is split on whitespace with no quoting, so an argument containing a blank becomes
// two words. The call goes through self_, so a host override of _get_cmd_output sees argv.
std::string KernelState::command_output(const std::string& command_text,
                                        std::string_view fallback) {
  std::vector<std::string> argv;
  for (std::string_view w : words(command_text)) argv.emplace_back(w);
  return self_.get_cmd_output(argv, fallback);
}

// --- the kernel side's methods through the object

namespace {
// These are the host-side names of the methods. Each Self wrapper below runs the core method when
// dispatch reports it as our own, and otherwise calls the host's override and converts its result.
const MethodName kKindParse("_kern_dev_kind_parse");
const MethodName kFilteringParse("_kern_dev_vlan_filtering_parse");
const MethodName kCacheGet("_kern_dev_cache_get");
const MethodName kKindGet("_kern_dev_kind_get");
const MethodName kFilteringGet("_kern_dev_vlan_filtering_get");
const MethodName kDevVlan("_kern_get_dev_vlan");
const MethodName kCreateVlanDevCache("_kern_create_vlan_dev_cache");
const MethodName kVlanAndAtlink("_kern_get_vlan_and_atlink");
const MethodName kBaseDev("_kern_base_dev_kind_get");
const MethodName kCreateVlanCache("_kern_create_vlan_cache");
const MethodName kExpandDev("_expand_kern_dev");
const MethodName kGrpMac("_grp_ip2mac");
const MethodName kCmdOutput("_get_cmd_output");

// A VLAN-filtering value as the expansion tests it.
long filtering_of(const Value& v) {
  // An integer is kept as given, so 2 stays 2. The host's True is an Int and gives 1; anything
  // else gives 1 or 0 by its truth.
  if (v.is_int()) return v.number;
  return truth(v) ? 1 : 0;
}
}  // namespace

std::string KernelState::Self::kern_dev_kind_parse(const std::string& dev) {
  if (d_.own(kKindParse)) return k_.kern_dev_kind_parse(dev);
  return text_result(d_.call(kKindParse, {dev}), kKindParse.name);
}

long KernelState::Self::kern_dev_vlan_filtering_parse(const std::string& dev) {
  if (d_.own(kFilteringParse)) return k_.kern_dev_vlan_filtering_parse(dev);
  return filtering_of(d_.call(kFilteringParse, {dev}));
}

std::string KernelState::Self::kern_dev_kind_get(const std::string& dev) {
  if (d_.own(kKindGet)) return k_.kern_dev_kind_get(dev);
  return text_result(d_.call(kKindGet, {dev}), kKindGet.name);
}

long KernelState::Self::kern_dev_vlan_filtering_get(const std::string& dev) {
  if (d_.own(kFilteringGet)) return k_.kern_dev_vlan_filtering_get(dev);
  return filtering_of(d_.call(kFilteringGet, {dev}));
}

std::pair<std::string, long> KernelState::Self::kern_get_dev_vlan(const std::string& dev,
                                                                  const std::string& kind,
                                                                  long parent_vlan) {
  if (d_.own(kDevVlan)) return k_.kern_get_dev_vlan(dev, kind, parent_vlan);
  // The host's result must unpack into exactly two values: the device text and the VLAN integer.
  const std::vector<Value> r = unpack_result(d_.call(kDevVlan, {dev, kind, parent_vlan}), 2);
  return {text_result(r[0], kDevVlan.name), int_result(r[1], kDevVlan.name)};
}

void KernelState::Self::kern_create_vlan_dev_cache() {
  if (d_.own(kCreateVlanDevCache)) return k_.kern_create_vlan_dev_cache();
  d_.call(kCreateVlanDevCache, {});
}

std::pair<Value, Value> KernelState::Self::kern_get_vlan_and_atlink(const std::string& dev) {
  // The core returns an optional. Here a missing entry becomes (None, None), as the host's method
  // would give.
  if (d_.own(kVlanAndAtlink)) return k_.vlan_and_atlink_or_nones(dev);
  const std::vector<Value> r = unpack_result(d_.call(kVlanAndAtlink, {dev}), 2);
  return {r[0], r[1]};
}

KernBaseDev KernelState::Self::kern_base_dev_kind_get(const std::string& dev,
                                                     std::optional<long> parent_vlan) {
  // A missing parent VLAN becomes -1 for the core. For the host, the argument is left out so that
  // its own default applies.
  if (d_.own(kBaseDev)) return k_.kern_base_dev_kind_get(dev, parent_vlan.value_or(-1));
  const std::vector<Value> r = unpack_result(
      parent_vlan ? d_.call(kBaseDev, {dev, *parent_vlan}) : d_.call(kBaseDev, {dev}), 3);
  KernBaseDev base;
  base.kind = text_result(r[0], kBaseDev.name);
  base.dev = text_result(r[1], kBaseDev.name);
  base.vlan = int_result(r[2], kBaseDev.name);
  base.code = dev_kind_of(base.kind);
  return base;
}

void KernelState::Self::kern_create_vlan_cache() {
  if (d_.own(kCreateVlanCache)) return k_.kern_create_vlan_cache();
  d_.call(kCreateVlanCache, {});
}

void KernelState::Self::expand_kern_dev(const GroupMac& grp, const std::string& dev,
                                        std::optional<long> parent_vlan) {
  if (d_.own(kExpandDev)) return k_.expand_kern_dev(grp.text(), dev, parent_vlan.value_or(-1));
  // The host gets the group as the original Value, not the parsed text.
  if (parent_vlan) d_.call(kExpandDev, {grp.value(), dev, *parent_vlan});
  else d_.call(kExpandDev, {grp.value(), dev});
}

std::string KernelState::Self::grp_ip2mac(GroupMac& grp) {
  // The GroupMac computes its MAC once and reuses it on later calls.
  if (d_.own(kGrpMac)) return std::string(grp.get());
  return text_result(d_.call(kGrpMac, {grp.value()}), kGrpMac.name);
}

std::string KernelState::Self::get_cmd_output(const std::vector<std::string>& argv,
                                              std::string_view fallback) {
  if (d_.own(kCmdOutput)) {
    std::optional<std::string> out = k_.host_.system().capture(argv);
    // A failed capture gives the fallback text, such as "{}" for the bridge VLAN listing.
    return out ? std::move(*out) : std::string(fallback);
  }
  return text_result(d_.call(kCmdOutput, {argv, std::string(fallback)}), kCmdOutput.name);
}

// This reports whether _kern_dev_cache_get is the core's own. Callers use it to read cache entries
// directly instead of going through the host.
bool KernelState::own_cache_get() const { return self_.dispatch().own(kCacheGet); }

Value KernelState::call_cache_get(const std::string& dev) {
  return self_.dispatch().call(kCacheGet, {dev});
}

std::string KernelState::read_file_quietly(const std::string& path) {
  try {
    return host_.system().read_file(path);
  } catch (const Error& e) {
    // Only IO errors are swallowed into an empty text; every other kind of error propagates.
    if (e.kind() != ErrorKind::IO) throw;
    return std::string();
  }
}

}  // namespace nv
