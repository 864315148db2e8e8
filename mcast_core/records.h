// Hardware multicast records: what the checker reads from the ASIC.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/containers.h"
#include "common/text.h"
#include "common/value.h"

namespace nv {

// r.<method>() as the host's code would call it, for a text method of a
// record ("__str__": its text form, as "%s" gives it): ours, `own`, unless
// the record's object has another in its place, whose result is taken by
// its str().
template <class T, class F>
std::string record_text(const T& r, const char* method, F&& own) {
  if (!host_method(r, method)) return own();
  if (std::strcmp(method, "__str__") == 0) return str(RecordHooks<T>::as_value(const_cast<T*>(&r)));
  return str(call_record_method(r, method, {}));
}

// -1 is the no-VLAN (and not-yet-known) value of every VLAN field.
constexpr long kNoVlan = -1;

struct PortmapEntry : Record {
  PortmapEntry(std::string dport, long logical_port, std::optional<std::string> linux_port)
      : dport(std::move(dport)), logical_port(logical_port), linux_port(std::move(linux_port)) {}
  void update_port_vid(long vid) { port_vid = vid; }
  std::string text() const;

  std::string dport;
  long logical_port;
  std::optional<std::string> linux_port;  // none when the port table does not know the port
  long port_vid = kNoVlan;
};

struct VlanXlate : Record {
  VlanXlate(long lport, long ivid, long evid) : lport(lport), ivid(ivid), evid(evid) {}
  std::string text() const;

  long lport, ivid, evid;
};

struct VlanEntry : Record {
  VlanEntry(long vid, List<std::string> untagged_dports)
      : vid(vid), untagged_dports(std::move(untagged_dports)) {}
  std::string text() const;

  long vid;
  List<std::string> untagged_dports;
};

struct Encap : Record {
  Encap(std::string linux_port, std::string bcm_dport, long intf, long vlan, long evid)
      : linux_port(std::move(linux_port)), evid(evid), intf(intf), vlan(vlan),
        bcm_dport(std::move(bcm_dport)) {}
  std::string text() const;
  // The port name the kernel side uses: the port, or "port.vlan" when the
  // copies leave tagged.
  std::string encap2swp() const;

  // The comparison reads the port and its egress VLAN of every target:
  // they lie side by side.
  std::string linux_port;
  long evid;  // egress VLAN, -1 when untagged
  long intf;  // encap id; -1 for an L2 target
  long vlan;  // internal VLAN of the L3 interface
  std::string bcm_dport;
};

using EncapList = List<Encap>;

// Port names one after another, as the route comparison reads a side.
struct PortNames {
  struct Span {
    uint32_t at, size;  // in chars
  };
  const char* chars = nullptr;
  const Span* spans = nullptr;
  size_t count = 0;

  size_t size() const { return count; }
  std::string_view name(size_t i) const { return {chars + spans[i].at, spans[i].size}; }
};

// Port names as they are added, repeats allowed: one side's in a
// comparison (kept from comparison to comparison for their memory), or a
// group's targets' while their block is made.
struct CompareNames {
  std::string chars;  // the names, one after another
  std::vector<PortNames::Span> names;

  void clear() {
    chars.clear();
    names.clear();
  }
  PortNames view() const { return PortNames{chars.data(), names.data(), names.size()}; }
  void add(std::string_view name) {
    const size_t at = chars.size();
    chars.append(name);
    seal(at);
  }
  // "%s.%ld" of port and VLAN.
  void add_with_vlan(std::string_view port, long vlan) {
    const size_t at = chars.size();
    append_with_vlan(chars, port, vlan);
    seal(at);
  }

 private:
  void seal(size_t at) {
    names.push_back(
        PortNames::Span{static_cast<uint32_t>(at), static_cast<uint32_t>(chars.size() - at)});
  }
};

// The encap2swp names of a list's targets, added to out: each target's
// own, or what its object has in encap2swp's place.
void add_target_names(const EncapList& list, CompareNames& out);

struct ReplicationGroup : Record {
  ReplicationGroup(long mcast_grp, EncapList l2, EncapList l3)
      : mcast_grp(mcast_grp), l2_encaps(std::move(l2)), l3_encaps(std::move(l3)) {}
  std::string text() const;
  std::set<std::string> get_l3_linux_encaps() const;
  std::set<std::string> get_l2_linux_encaps() const;

  // The encap2swp names of the L3 and the L2 targets, for the route
  // comparison, which reads them for every route of the group.  They are
  // kept in one block, made when first asked for and made again once a
  // list or a record has changed since (see record_edits); while the host
  // holds either list, or Encap's class has the host's encap2swp, there are
  // none, and the comparison reads the lists.
  struct TargetNames {
    PortNames l3, l2;
  };
  std::optional<TargetNames> target_names() const;
  // Hints that the names will be asked for soon.
  void prefetch_target_names() const;

  long mcast_grp;
  // The group keeps the lists it is given, not copies.
  EncapList l2_encaps;
  EncapList l3_encaps;

 private:
  struct NamesBlock;
  struct FreeBlock {
    void operator()(NamesBlock* b) const;
  };
  mutable std::unique_ptr<NamesBlock, FreeBlock> names_;
};

struct Hmroute : Record {
  // `group_bits` are the type bits the chip adds to a route's group id.  A
  // chip's route table gives the IIF as a number (XGS) or as its own text
  // (DNX); each chip's module shows the one it has as `iif`.
  Hmroute(std::string sip, std::string dip, long iif, long mcast_grp, std::string vrf,
          long group_bits)
      : sip(std::move(sip)), dip(std::move(dip)), iif(iif), grp(mcast_grp | group_bits),
        vrf(std::move(vrf)) {}
  Hmroute(std::string sip, std::string dip, std::string iif_text, long mcast_grp,
          std::string vrf, long group_bits)
      : sip(std::move(sip)), dip(std::move(dip)), iif_text(std::move(iif_text)),
        grp(mcast_grp | group_bits), vrf(std::move(vrf)) {}
  // "%s, (%s,%s), iif: %s" and the notes, with the IIF number.
  std::string text() const;
  // The same with the kernel's IIF once one is set, else the IIF text.
  std::string text_named_iif() const;

  std::string sip, dip;
  long iif = 0;
  std::string iif_text;
  Value kernel_iif;  // None until the comparison sets it
  long grp;
  std::string vrf;
  // The comparison's notes, in the order it made them.
  List<SharedText> iif_mismatch;
  List<SharedText> oil_mismatch;

 private:
  std::string text_with(std::string_view iif_shown) const;
};

// The hardware tables of a checker.
using Portmap = List<PortmapEntry>;
using VlanXlateList = List<VlanXlate>;
using IntMap = Dict<long, long>;
using VlanMap = Dict<long, VlanEntry>;
using ReplicationGroupMap = Dict<long, ReplicationGroup>;
// The dumps sort the keys themselves.
using MrouteMap = Dict<std::string, Hmroute>;

// The route key "%s, (%s,%s)" of VRF name, source and group.
std::string route_key(std::string_view vrf, std::string_view sip, std::string_view dip);

}  // namespace nv
