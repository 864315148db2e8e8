// mcast_core: translation between ASIC ports, logical ports, Linux ports and
// internal/egress VLANs, and the reader of one VLAN's untagged ports behind
// them.  Each lookup is a scan of its table in stored order, answered by the
// table's index while the table is the core's own.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/errors.h"
#include "common/text.h"
#include "kernel_state/kernel_state.h"
#include "mcast_core/asic.h"

namespace nv {

std::string Asic::grp_ip2mac(std::string_view grp) { return nv::grp_ip2mac(grp); }

// --- port name numbers

uint32_t NameTable::add(std::string_view name, uint64_t key, size_t slot) {
  const uint32_t id = static_cast<uint32_t>(names_.size());
  names_.emplace_back(name);
  slots_[slot] = Slot{key, static_cast<uint32_t>(name.size()), id};
  return id;
}

void NameTable::grow() {
  const size_t cap = slots_.empty() ? 64 : 2 * slots_.size();
  slots_.assign(cap, Slot{});
  mask_ = cap - 1;
  for (uint32_t id = 0; id < names_.size(); ++id) {
    const uint64_t key = key_of(names_[id]);
    size_t i = slot_of(key);
    while (slots_[i].id != kNoName) i = (i + 1) & mask_;
    slots_[i] = Slot{key, static_cast<uint32_t>(names_[id].size()), id};
  }
}

// --- indexes

void Asic::build_port_index(const Portmap& table) {
  PortIndex& idx = port_index_;
  idx.first_by_name.clear();
  idx.next_same.assign(table.size(), kNoName);
  idx.entry_by_linux.clear();
  idx.entry_without_linux.reset();
  std::vector<uint32_t> last_by_name;
  for (size_t i = 0; i < table.size(); ++i) {
    const Ref<PortmapEntry> e = table[i];
    const uint32_t id = port_names_.intern(e->dport);
    if (id >= idx.first_by_name.size()) {
      idx.first_by_name.resize(id + 1, kNoName);
      last_by_name.resize(id + 1, kNoName);
    }
    const uint32_t at = static_cast<uint32_t>(i);
    if (idx.first_by_name[id] == kNoName)
      idx.first_by_name[id] = at;
    else
      idx.next_same[last_by_name[id]] = at;
    last_by_name[id] = at;
    if (e->linux_port)
      idx.entry_by_linux.emplace(*e->linux_port, i);
    else if (!idx.entry_without_linux)
      idx.entry_without_linux = i;
  }
}

void PairIndex::build(const VlanXlateList& table, long VlanXlate::*key,
                            long VlanXlate::*value) {
  // The entries read once, in stored order.
  struct Row {
    long lport, key, value;
  };
  std::vector<Row> rows;
  rows.reserve(table.size());
  table.for_each([&](const Ref<VlanXlate>& x) { rows.push_back(Row{x->lport, (*x).*key, (*x).*value}); });
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable: of the entries with one (lport, key), the first in stored order
  // comes first and is the one kept.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const Row& a = rows[x];
    const Row& b = rows[y];
    return a.lport != b.lport ? a.lport < b.lport : a.key < b.key;
  });
  ranges_.clear();
  entries_.clear();
  entries_.reserve(order.size());
  Range* range = nullptr;
  const Row* last = nullptr;
  for (uint32_t i : order) {
    const Row& x = rows[i];
    if (!last || x.lport != last->lport) {
      range = &ranges_.slot(x.lport);
      range->begin = static_cast<uint32_t>(entries_.size());
    } else if (x.key == last->key) {
      continue;
    }
    entries_.push_back(Entry{x.key, x.value});
    ++range->size;
    last = &x;
  }
}

void Asic::index_vlan(long vid, const List<std::string>& untagged_dports) {
  VlanIndex& idx = vlan_index_;
  std::vector<uint32_t>& ids = idx.scratch;
  uint32_t top = 0;
  ids.clear();
  untagged_dports.for_each([&](const std::string& d) {
    ids.push_back(port_names_.intern(d));
    top = std::max(top, ids.back());
  });
  // A replaced VLAN's old bits stay behind, unused.
  VlanIndex::Set set;
  set.begin = static_cast<uint32_t>(idx.bits.size());
  set.words = ids.empty() ? 0 : top / 64 + 1;
  idx.bits.resize(idx.bits.size() + set.words, 0);
  for (uint32_t n : ids) idx.bits[set.begin + n / 64] |= uint64_t{1} << (n % 64);
  idx.sets.slot(vid) = set;
}

void Asic::build_vlan_index(const VlanMap& table) {
  VlanIndex& idx = vlan_index_;
  idx.sets.clear();
  idx.bits.clear();
  for (const auto& [vid, entry] : table) index_vlan(vid, entry->untagged_dports);
}

void Asic::build_xlate_index(const VlanXlateList& table) {
  XlateIndex& idx = xlate_index_;
  idx.evid_by_ivid.build(table, &VlanXlate::ivid, &VlanXlate::evid);
  idx.ivid_by_evid.build(table, &VlanXlate::evid, &VlanXlate::ivid);
}

void Asic::store_vlan(long vlan, List<std::string> untagged_dports) {
  VlanMap table = need(vlans, "vlans");
  // An index that was current stays so: the one VLAN is indexed again, not
  // the table, which the lookups fill one VLAN at a time.
  const bool current = vlan_index_.stamp && vlan_index_.stamp == table.native_stamp();
  const Ref<VlanEntry> entry =
      table.insert_or_assign(vlan, VlanEntry(vlan, std::move(untagged_dports)));
  const TableStamp stamp = table.native_stamp();
  if (!current || !stamp) return;
  index_vlan(vlan, entry->untagged_dports);
  vlan_index_.stamp = stamp;
}

// --- lookups

long Asic::logical_port_of(std::string_view dport, uint32_t id) {
  if (id == kNotAName) return -1;
  Portmap table = need(portmap, "portmap");
  // The index first: building it numbers the port map's names.
  if (const PortIndex* idx = port_index(table)) {
    if (id == kNoName) id = port_names_.find(dport);
    if (id >= idx->first_by_name.size() || idx->first_by_name[id] == kNoName) return -1;
    return table[idx->first_by_name[id]]->logical_port;
  }
  for (const Ref<PortmapEntry> e : table)
    if (e->dport == dport) return e->logical_port;
  return -1;
}

long Asic::dport2logical_port(const Value& dport) {
  const std::string* text = dport.as_text();
  return logical_port_of(text ? std::string_view(*text) : std::string_view(),
                         text ? kNoName : kNotAName);
}

std::pair<long, long> Asic::port_and_pvid_of_linux(std::string_view linux_port) {
  Portmap table = need(portmap, "portmap");
  if (const PortIndex* idx = port_index(table)) {
    auto it = idx->entry_by_linux.find(std::string(linux_port));
    if (it == idx->entry_by_linux.end()) return {-1, -1};
    const Ref<PortmapEntry> e = table[it->second];
    return {e->logical_port, e->port_vid};
  }
  for (const Ref<PortmapEntry> e : table)
    if (e->linux_port && *e->linux_port == linux_port) return {e->logical_port, e->port_vid};
  return {-1, -1};
}

std::pair<long, long> Asic::get_logical_port_and_pvid(const Value& linux_port) {
  if (const std::string* text = linux_port.as_text()) return port_and_pvid_of_linux(*text);
  // None equals an entry without a Linux port; any other value equals none.
  if (!linux_port.is_none()) return {-1, -1};
  Portmap table = need(portmap, "portmap");
  if (const PortIndex* idx = port_index(table)) {
    if (!idx->entry_without_linux) return {-1, -1};
    const Ref<PortmapEntry> e = table[*idx->entry_without_linux];
    return {e->logical_port, e->port_vid};
  }
  for (const Ref<PortmapEntry> e : table)
    if (!e->linux_port) return {e->logical_port, e->port_vid};
  return {-1, -1};
}

bool Asic::untagged_in_vlan(std::string_view dport, uint32_t id, long vid) {
  static const MethodName kParseVlan("_parse_vlan");
  VlanMap table;
  const VlanIndex* idx = nullptr;
  // Whether the VLAN table, as the checker holds it now, has the VLAN.
  auto known = [&] {
    table = need(vlans, "vlans");
    idx = vlan_index(table);
    return idx ? idx->find(vid) != nullptr : table.contains(vid);
  };
  if (!known()) {
    // Never remembered as absent: a VLAN the shell does not report is asked
    // for again next time.
    if (dispatch_.own(kParseVlan)) parse_vlan(vid);
    else dispatch_.call(kParseVlan, {vid});
    if (!known()) return false;
  }
  if (id == kNotAName) return false;
  if (idx) {
    // Looked up only now: indexing the VLAN may have numbered the name.
    if (id == kNoName) id = port_names_.find(dport);
    return id != kNoName && idx->has(*idx->find(vid), id);
  }
  const Ref<VlanEntry> entry = table.lookup(vid).value;
  if (!entry) return false;
  for (const std::string& d : entry->untagged_dports)
    if (d == dport) return true;
  return false;
}

bool Asic::is_port_untagged_for_vid(const Value& dport, const Value& vid) {
  // A VLAN id that is no integer is in no table: reading it fails.
  if (!vid.is_int()) parse_vlan(vid);
  const std::string* text = dport.as_text();
  return untagged_in_vlan(text ? std::string_view(*text) : std::string_view(),
                          text ? kNoName : kNotAName, vid.number);
}

long Asic::evid_of(std::string_view dport, uint32_t id, long ivid) {
  static const MethodName kLogical("_dport2logical_port");
  static const MethodName kUntagged("_is_port_untagged_for_vid");
  const long lport = dispatch_.own(kLogical)
                         ? logical_port_of(dport, id)
                         : int_result(dispatch_.call(kLogical, {std::string(dport)}), kLogical.name);
  if (lport == -1) return ivid;
  VlanXlateList table = need(vlan_xlate, "vlan_xlate");
  if (const XlateIndex* idx = xlate_index(table)) {
    if (const long* evid = idx->evid_by_ivid.find(lport, ivid)) return *evid;
  } else {
    for (const Ref<VlanXlate> x : table)
      if (x->lport == lport && x->ivid == ivid) return x->evid;
  }
  const bool untagged = dispatch_.own(kUntagged)
                            ? untagged_in_vlan(dport, id, ivid)
                            : truth(dispatch_.call(kUntagged, {std::string(dport), ivid}));
  return untagged ? -1 : ivid;
}

Value Asic::ivid2evid(const Value& dport, const Value& ivid) {
  const std::string* text = dport.as_text();
  // A port outside the port map keeps the VLAN as given, whatever it is.
  if (!text || logical_port_of(*text, kNoName) == -1) return ivid;
  if (!ivid.is_int()) {
    parse_vlan(ivid);  // no translation entry has it; reading it fails
    return ivid;
  }
  return evid_of(*text, kNoName, ivid.number);
}

long Asic::ivid_of(long lport, long evid) {
  VlanXlateList table = need(vlan_xlate, "vlan_xlate");
  if (const XlateIndex* idx = xlate_index(table)) {
    const long* ivid = idx->ivid_by_evid.find(lport, evid);
    return ivid ? *ivid : -1;
  }
  for (const Ref<VlanXlate> x : table)
    if (x->lport == lport && x->evid == evid) return x->ivid;
  return -1;
}

long Asic::evid2ivid(const Value& logical_port, const Value& evid) {
  if (!logical_port.is_int() || !evid.is_int()) return -1;
  return ivid_of(logical_port.number, evid.number);
}

// The first match of `vlan (?P<vlan>\d+).*untagged (?P<ports>\S+)` searched
// for in the whole reply, in one pass: `.` stops at a line feed, so a match
// lies within one line; `.*` is greedy, so it takes the line's last
// "untagged " that a non-blank follows, and the match starts at the line's
// first "vlan <digits>" whose digits end at or before that.
bool search_vlan_line(std::string_view text, std::string_view& vlan, std::string_view& ports) {
  static constexpr std::string_view kVlan = "vlan ", kUntagged = "untagged ";
  size_t begin = 0;
  while (begin < text.size()) {
    size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) lf = text.size();
    const std::string_view line = text.substr(begin, lf - begin);
    begin = lf + 1;

    size_t last = std::string_view::npos;
    for (size_t q = line.rfind(kUntagged); q != std::string_view::npos;
         q = q == 0 ? std::string_view::npos : line.rfind(kUntagged, q - 1)) {
      const size_t b = q + kUntagged.size();
      if (b < line.size() && !is_space(line[b])) {
        last = q;
        break;
      }
    }
    if (last == std::string_view::npos) continue;

    for (size_t at = line.find(kVlan); at != std::string_view::npos && at < last;
         at = line.find(kVlan, at + 1)) {
      const size_t digits = at + kVlan.size();
      size_t e = digits;
      while (e < line.size() && static_cast<unsigned char>(line[e] - '0') < 10) ++e;
      if (e == digits || e > last) continue;
      const size_t b = last + kUntagged.size();
      size_t end = b;
      while (end < line.size() && !is_space(line[end])) ++end;
      vlan = line.substr(digits, e - digits);
      ports = line.substr(b, end - b);
      return true;
    }
  }
  return false;
}

void Asic::parse_vlan(const Value& vid_value) {
  const long vid = percent_d(vid_value);
  const std::string cmd = "vlan show " + std::to_string(vid);
  // The command is formed first: a VLAN id that is no number fails either way.
  if (vid == kNoVlan && !policy_.vlan_show_no_vlan) return;
  ShellOutput out = run_guarded(cmd, cmd);
  std::string_view vlan_text, ports;
  if (!search_vlan_line(out.text, vlan_text, ports)) return;
  long vlan = parse_int(vlan_text, 10);
  const std::string port_cmd = "ports " + std::string(ports);
  ShellOutput listing = run_guarded(port_cmd, port_cmd);
  LineCursor lines(listing.text);
  std::string_view row;
  // Two heading lines, then one port per line.
  if (!lines.next(row) || !lines.next(row) || !lines.next(row)) return;
  List<std::string> names;
  do {
    std::string_view name = first_word(row);
    if (name.empty()) throw IndexError();
    names.emplace_back(name.substr(0, name.find('(')));
  } while (lines.next(row));
  store_vlan(vlan, std::move(names));
}

void Asic::update_portmap_port_vid(std::string_view dport, long port_vid) {
  static constexpr const char* kUpdate = "update_port_vid";
  Portmap table = need(portmap, "portmap");
  // The core's own entries have no objects: the index serves while their
  // class's update_port_vid is ours.
  const PortIndex* idx = host_method<PortmapEntry>(nullptr, kUpdate) ? nullptr : port_index(table);
  if (idx) {
    const uint32_t id = port_names_.find(dport);
    if (id >= idx->first_by_name.size()) return;
    for (uint32_t i = idx->first_by_name[id]; i != kNoName; i = idx->next_same[i])
      table[i]->update_port_vid(port_vid);
    return;
  }
  // Each entry's own, or what its object has in its place (the host's
  // code, which may change the table: the walk holds it and each entry).
  for (const Ref<PortmapEntry> e : table) {
    if (e->dport != dport) continue;
    if (!host_method(*e, kUpdate)) e->update_port_vid(port_vid);
    else call_record_method(*e, kUpdate, {port_vid});
  }
}

}  // namespace nv
