// The indexes of the port and VLAN lookups, and what a read of the hardware
// keeps while it runs.  Each lookup is defined as a scan of its table in
// stored order; its index, where it has one, gives the scan's answer (the
// first match) and exists only while the table is the core's own (see
// List::native_stamp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mcast_core/records.h"

namespace nv {

// One index per table, each built on first use over the table as the core
// last changed it: the stamp it was built for is the table's stamp
// (List::native_stamp), which changes with every change the core makes and
// is gone once the host has reached the table, whose objects the host can
// then change at any time, unseen.  Only fields the core never changes in
// place are indexed.
using TableStamp = std::optional<detail::NativeStamp>;

// The port map by ASIC port name (its number) and by Linux port name.
struct PortIndex {
  static constexpr uint32_t kEnd = UINT32_MAX;
  TableStamp stamp;
  // dport -> first entry with that dport, and entry -> next entry with the
  // same dport; kEnd ends a chain.
  std::unordered_map<std::string, uint32_t> first_by_dport;
  std::vector<uint32_t> next_same;
  std::unordered_map<std::string, size_t> entry_by_linux;  // first entry
  std::optional<size_t> entry_without_linux;
};

// The VLAN translations by (logical port, VLAN), both ways: the first
// entry of each pair.
struct XlateIndex {
  struct Key {
    long lport, vlan;
    bool operator==(const Key& o) const { return lport == o.lport && vlan == o.vlan; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<long>()(k.lport) * 0x9E3779B97F4A7C15ull ^ std::hash<long>()(k.vlan);
    }
  };
  using Map = std::unordered_map<Key, long, KeyHash>;

  TableStamp stamp;
  Map evid_by_ivid;  // (lport, ivid) -> evid
  Map ivid_by_evid;  // (lport, evid) -> ivid
};

// What a read of the hardware keeps until it ends: the port table's
// answers, by ASIC port name.  Only answers are kept: a port the table
// rejects is asked again.
struct ReadContext {
  std::unordered_map<std::string, Encap> port_encaps;
};

}  // namespace nv
