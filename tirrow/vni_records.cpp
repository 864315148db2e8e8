// tirrow: the lists of each VNI record: local ports, local and remote MACs,
// and the next hops of the remote ones.
#include <climits>
#include <cstdio>

#include "python/operations.h"
#include "tirrow/asic.h"

namespace nv::vxlan {

using namespace py;

namespace {

Object none() { return Object::none(); }

// The VLANs 3000 to 3999 are the daemon's own, reported as no VLAN.
bool internal_vlan(const Object& vlan) {
  // A value with no small integer reading, such as None or text, never counts as internal.
  const std::optional<long> v = small_integer(vlan.get());
  return v && *v >= 3000 && *v < 4000;
}

Object vlan_seen(const Object& vlan) { return internal_vlan(vlan) ? none() : vlan; }

// The list inside the record is changed in place, so every table holding that record sees the new
// entry.
void append_to(const Object& record, const char* list_name, const Object& entry) {
  append(item(record, list_name), entry);
}

}  // namespace

Object mac_text(const Object& mac) {
  const std::optional<long> number = small_integer(mac.get());
  // LONG_MIN is left as it is because negating it would overflow.
  if (!number || *number == LONG_MIN) return mac;
  long v = *number;
  std::string sign = v < 0 ? "-" : "";
  if (v < 0) v = -v;
  long groups[6];
  // Groups are peeled off from the least significant end: 61 gives 1 and 1 for the last two groups
  // and zeros before them, so "00:00:00:00:01:01". The first group takes whatever remains, so it
  // may exceed 59.
  for (int i = 5; i > 0; --i) {
    groups[i] = v % 60;
    v /= 60;
  }
  groups[0] = v;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld:%02ld:%02ld:%02ld", groups[0], groups[1],
                groups[2], groups[3], groups[4], groups[5]);
  return str(sign + buf);
}

// Needs the tables from parse_vpn_info, parse_vxlan_port_info and build_hw_bonds_dict. It also
// writes linuxIntf into each port record, which build_local_and_remote_mac_dict reads later, so it
// must run first.
void Asic::build_local_port_dict() {
  const Object& vpn_records = need(vniInfoHelperDict);
  if (!truth(vpn_records)) return;
  for (const auto& [vni, vpn_record] : items(vpn_records)) {
    // parse_vpn_info files the no-VNI VPN in the helper table but makes no result record for it.
    if (equals(vni, kNoVni)) continue;
    const Object& results = need(asicVxlanDict);
    if (!contains(results, vni))
      py::raise(PyExc_Exception, format("Vni %d not parsed in kfs dump", Object::tuple_of(vni)));
    // A VPN without gports has no VXLAN ports.
    Object gports = get(vpn_record, "gports");
    if (!truth(gports)) continue;
    // Each gport is an integer id produced by parse_vpn_info and must key a record in
    // vxlanPortHelperDict.
    for (const Object& gport : elements(gports)) {
      Object port = item(need(vxlanPortHelperDict), gport);
      Object type = item(port, "matchPortType");
      Object port_list, linux_intf, hw_if;
      // For a trunk, the reported ports are the bond's slave list and the hardware interface is
      // the trunk id.
      const bool trunk = equals(type, str("trunk"));
      if (trunk) {
        Object trunk_id = item(port, "match_trunk");
        const Object& bonds = need(hwBonds);
        if (!contains(bonds, trunk_id))
          py::raise(PyExc_Exception,
              format("Trunk Id %d is not found in hwBonds", Object::tuple_of(trunk_id)));
        Object bond = item(bonds, trunk_id);
        port_list = item(bond, "linuxSlavePorts");
        linux_intf = item(bond, "linuxIntfName");
        hw_if = trunk_id;
      } else if (equals(type, str("modport"))) {
        // match_modport must split into exactly two parts: "1/5" gives module 1 and port 5.
        std::vector<Object> mod_port = unpack(split(item(port, "match_modport"), "/"), 2);
        try {
          Object to_linux = global("asic2linux");
          Object to_asic = global("modport2interface");
          linux_intf = to_linux(to_asic(to_int(mod_port[0]), to_int(mod_port[1]), need(chip)));
        } catch (...) {
          print(format("Failed to find the linuxIntf forvni %d modport (%s %s)",
                       Object::tuple_of(vni, mod_port[0], mod_port[1])));
          linux_intf = none();
        }
        port_list = linux_intf;
        // The hardware interface keeps the two pieces as text, not as the integers passed to the
        // mapping.
        hw_if = Object::tuple_of(mod_port[0], mod_port[1]);
      } else {
        // Neither kind names a Linux interface: the port is not reported.
        set_item(port, "linuxIntf", none());
        continue;
      }
      set_item(port, "linuxIntf", linux_intf);

      Object vlan = item(port, "match_vlan");
      // When the modport lookup failed, port_list is None and the VLAN stays 0.
      if (equals(vlan, 0) && !port_list.is_none()) {
        // No VLAN of its own: the port's default VLAN.
        Object linux_port = trunk ? item(port_list, py::integer(0)) : port_list;
        Object found = need(bcmApiHelper).attr("_get_logical_port_and_pvid")(linux_port);
        vlan = vlan_seen(unpack(found, 2)[1]);
      }
      Object record = item(results, vni);
      append_to(record, "localPorts", Object::tuple_of(type, port_list, vlan));
      append_to(record, "rawLocalPorts", Object::tuple_of(type, hw_if, linux_intf, vlan));
    }
  }
}

// L2 entries on VXLAN ports are split by is_network_port. Access ports give localMacs, but only
// when the port is one of its VPN's gports. Network ports give provisional five-field remoteMacs
// (mac, sip, dip, egress_if, mtu), which resolveDstIp then rewrites.
void Asic::build_local_and_remote_mac_dict() {
  static const std::string kWrongVpn =
      "Incorrect gport vpn mapping" + std::string(29, ' ') + "(%s %d) vxlanPort 0x%x";
  // No L2 section, or one without entries.
  Object l2 = need(l2Table);
  if (truth(l2)) {
    for (const auto& [key, entry] : items(l2)) {
      if (!truth(item(entry, "isVxlanPort"))) continue;
      Object vxlan_port = item(entry, "port");
      Object vpn = item(entry, "vid");
      Object vni = get(need(vpntoVniTable), vpn, none());
      // The MAC is turned back to text before any check, so messages show it as the daemon wrote
      // it.
      Object mac = mac_text(item(entry, "mac"));
      if (vni.is_none())
        py::raise(PyExc_Exception, format("Vpn %d not mapped to vni", Object::tuple_of(vpn)));
      const Object& results = need(asicVxlanDict);
      if (!contains(results, vni))
        py::raise(PyExc_Exception, format("vni %d info is not programmed", Object::tuple_of(vni)));
      const Object& ports = need(vxlanPortHelperDict);
      if (!contains(ports, vxlan_port))
        py::raise(PyExc_Exception,
            format("vxlanPort 0x%x is not programmed", Object::tuple_of(vxlan_port)));
      Object port = item(ports, vxlan_port);
      Object record = item(results, vni);
      if (!truth(item(port, "is_network_port"))) {
        Object gports = get(item(need(vniInfoHelperDict), vni), "gports");
        // gports holds the integer ids from parse_vpn_info, and these are compared with the
        // entry's port.
        if (!gports.is_none() && contains(gports, vxlan_port)) {
          Object linux_intf = item(port, "linuxIntf");
          append_to(record, "localMacs", Object::tuple_of(mac, linux_intf));
          append_to(record, "rawLocalMacs",
                    Object::tuple_of(mac, hex_of(vxlan_port), linux_intf));
        } else {
          print(format(kWrongVpn.c_str(), Object::tuple_of(mac, vpn, vxlan_port)));
        }
      } else {
        Object mtu = item(port, "mtu");
        Object tunnel_id = item(port, "egress_tunnel_id");
        Object egress_if = item(port, "egress_if");
        const Object& initiators = need(initiatorDict);
        if (contains(initiators, tunnel_id)) {
          Object tunnel = item(initiators, tunnel_id);
          Object dst_ip = item(tunnel, "dip");
          Object src_ip = item(tunnel, "sip");
          append_to(record, "remoteMacs",
                    Object::tuple_of(mac, src_ip, dst_ip, egress_if, mtu));
        } else {
          print(format("No matching egress tunnelId (%s %d) vxlanPort 0x%x",
                       Object::tuple_of(mac, vpn, vxlan_port)));
          // An unknown tunnel leaves dip as None, which resolve_dst_ip reports as unresolved.
          append_to(record, "remoteMacs",
                    Object::tuple_of(mac, none(), none(), egress_if, mtu));
        }
      }
    }
  }
  // This goes through self, so a host override of resolveDstIp runs. It also runs when there is no
  // L2 table.
  call("resolveDstIp");
}

void Asic::resolve_dst_ip() {
  static const char kEifMismatch[] = "Eif on tunnel port is different from dstIpegressIf";
  for (const auto& [vni, record] : items(need(asicVxlanDict))) {
    Object provisional = item(record, "remoteMacs");
    // A fresh list replaces the provisional one before any appends. The loop walks the old list,
    // held in provisional, while resolved and unresolved append to the new one.
    set_item(record, "remoteMacs", list());
    for (const Object& entry : elements(provisional)) {
      std::vector<Object> f = unpack(entry, 5);
      const Object &remote_mac = f[0], &src_ip = f[1], &eif = f[3], &mtu = f[4];
      Object dst_ip = f[2];
      auto unresolved = [&] {
        // An unresolved MAC keeps seven fields in remoteMacs and ten in rawRemoteMacs. The
        // next-hop slots are None, and the raw row keeps the tunnel's egress interface.
        append_to(record, "remoteMacs",
                  Object::tuple_of(remote_mac, src_ip, dst_ip, none(), none(), none(), mtu));
        append_to(record, "rawRemoteMacs",
                  Object::tuple_of(remote_mac, src_ip, dst_ip, eif, none(), none(), none(),
                                   none(), none(), mtu));
      };
      auto resolved = [&](const Object& next_hop) {
        // get_next_hop gives (mac, dst_intf, vlan, type, hw_intf, hw_vlan). remoteMacs takes the
        // first three; the raw row reorders them after eif.
        std::vector<Object> nh = unpack(next_hop, 6);
        append_to(record, "remoteMacs",
                  Object::tuple_of(remote_mac, src_ip, dst_ip, nh[0], nh[1], nh[2], mtu));
        append_to(record, "rawRemoteMacs",
                  Object::tuple_of(remote_mac, src_ip, dst_ip, eif, nh[0], nh[3], nh[4], nh[1],
                                   nh[5], mtu));
      };
      if (dst_ip.is_none()) {
        unresolved();
        continue;
      }
      // An address that loaded as a number cannot key a route, and our own
      // _insert_ip_addr_mask cannot take it; the host's may.
      if (!is_text(dst_ip.get()) && is_own(kInsertMask)) {
        print(format("No route entry found for dstIp %s", Object::tuple_of(dst_ip)));
        unresolved();
        continue;
      }
      dst_ip = call(kInsertMask, &Asic::insert_ip_addr_mask, dst_ip);
      const Object& routes = need(routeTable);
      if (!contains(routes, dst_ip)) {
        print(format("No route entry found for dstIp %s", Object::tuple_of(dst_ip)));
        unresolved();
        continue;
      }
      Object route = item(routes, dst_ip);
      if (truth(item(route, "is_ecmp"))) {
        // MultiPathNH must have exactly two words, both integers. A mismatch with the tunnel's
        // egress interface is only printed.
        std::vector<Object> group = unpack(split(item(route, "MultiPathNH")), 2);
        Object ecmp_nh = to_int(group[0]);
        to_int(group[1]);  // the next-hop count, checked but not used
        if (!equals(ecmp_nh, eif)) print(kEifMismatch);
        Object next_hops = item(route, "egress-ifs");
        if (!truth(next_hops)) {
          print(format(" No next hops created for ecmp path %d", Object::tuple_of(ecmp_nh)));
          unresolved();
          continue;
        }
        // Every ECMP next hop adds its own row, so one remote MAC can appear several times.
        for (const Object& key : elements(next_hops))
          resolved(call(kNextHop, &Asic::get_next_hop, next_hops, key));
      } else {
        Object egress_if = item(route, "SinglePathNH");
        if (!equals(egress_if, eif)) print(kEifMismatch);
        Object next_hops = item(route, "egress-ifs");
        if (!truth(next_hops)) {
          print(format(" No next hops created for egressIf %d", Object::tuple_of(egress_if)));
          unresolved();
          continue;
        }
        // A single path uses only the first key of egress-ifs in its iteration order.
        resolved(call(kNextHop, &Asic::get_next_hop, next_hops, elements(next_hops).front()));
      }
    }
  }
}

Object Asic::get_next_hop(Object nh_dict, Object keys) {
  Object next_hop = item(nh_dict, keys);
  // The type comes through the host-overridable helper, so a host class may classify flags
  // differently.
  Object type = call(kIntfType, &Asic::get_egress_dst_intf_type, item(next_hop, "flags"));
  Object dst_intf, hw_intf;
  if (equals(type, str("trunk"))) {
    Object trunk_id = item(next_hop, "trunk");
    const Object& bonds = need(hwBonds);
    if (contains(bonds, trunk_id)) {
      dst_intf = item(item(bonds, trunk_id), "linuxIntfName");
      hw_intf = trunk_id;
    } else {
      print(format("Trunk Id %d is not found in hwBonds", Object::tuple_of(trunk_id)));
      dst_intf = hw_intf = str("unknown");
    }
  } else {
    Object mod_id = item(next_hop, "module");
    Object port = item(next_hop, "port");
    try {
      Object to_linux = global("asic2linux");
      Object to_asic = global("modport2interface");
      dst_intf = to_linux(to_asic(mod_id, port, need(chip)));
      hw_intf = Object::tuple_of(mod_id, port);
    } catch (...) {
      dst_intf = hw_intf = str("unknown");
    }
  }
  Object hw_vlan = item(next_hop, "vlan");
  Object mac = mac_text(item(next_hop, "mac_addr"));
  return Object::tuple_of(mac, dst_intf, vlan_seen(hw_vlan), type, hw_intf, hw_vlan);
}

Object Asic::get_egress_dst_intf_type(Object flags) {
  // The trunk bit is tested first, so flags with both bits set count as a trunk.
  if (truth(bit_and(flags, 0x200))) return str("trunk");
  if (truth(bit_and(flags, 0x1000))) return str("cpuPort");
  return str("modport");
}

Object Asic::insert_ip_addr_mask(Object ipaddr) {
  // Any text containing "." counts as IPv4 and gets "/32"; everything else gets "/128". A non-text
  // address would fail the add, which resolve_dst_ip guards against before calling this.
  return add(ipaddr, str(contains(ipaddr, str(".")) ? "/32" : "/128"));
}

}  // namespace nv::vxlan
