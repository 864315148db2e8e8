// kernel_state: a kernel device expanded, for one group, into the port names
// the hardware must replicate the group to.

#include "common/text.h"
#include "kernel_state/kernel_state.h"

namespace nv {

void KernelState::expand_kern_dev(const std::optional<std::string>& grp,
                                  const std::string& orig_dev, long parent_vlan) {
  GroupMac mac(grp);
  expand_base_dev(mac, self_.kern_base_dev_kind_get(orig_dev, parent_vlan));
}

void KernelState::expand_base_dev(GroupMac& grp, const KernBaseDev& base) {
  if (base.code == DevKind::other) return;
  // The kinds followed are the object's _devs_supported: ours, unless the
  // host put others in their place.
  static const MethodName kDevs("_devs_supported");
  const Dispatch& d = self_.dispatch();
  if (!d.own(kDevs)) {
    bool supported = false;
    for (const Value& kind : items(d.calls->attr(kDevs))) supported = supported || kind == std::string_view(base.kind);
    if (!supported) return;
  }
  std::string name;
  // Each name goes into tmp_encaps as the checker holds it at that moment.
  auto add = [&](const std::string& n) { need(caches.tmp_encaps, "tmp_encaps").insert(n); };
  if (base.code == DevKind::bridge) {
    // The resolution read the value already when it was our own.
    static const MethodName kFilteringGet("_kern_dev_vlan_filtering_get");
    const long vlan_filtering = base.vlan_filtering && self_.dispatch().own(kFilteringGet)
                                    ? *base.vlan_filtering
                                    : self_.kern_dev_vlan_filtering_get(base.dev);
    const bool vlan_aware = vlan_filtering != 0;
    self_.expand_kern_bridge(vlan_filtering, grp, base.dev, base.vlan,
                             [&](const std::string& member) {
                               if (!vlan_aware) {
                                 add(member);
                                 return;
                               }
                               assign_with_vlan(name, member, base.vlan);
                               add(name);
                             });
  } else if (base.code == DevKind::bond) {
    each_bond_slave(base.dev, base.vlan, add);
  } else if (base.code == DevKind::swp) {
    // The port, or port.VLAN for one seen in a VLAN.
    if (base.vlan == -1) {
      add(base.dev);
    } else {
      assign_with_vlan(name, base.dev, base.vlan);
      add(name);
    }
  }
  // A VLAN device that did not resolve to its lower device leads nowhere.
}

std::vector<std::string> KernelState::expand_kern_bridge(long vlan_filtering,
                                                         const std::optional<std::string>& grp,
                                                         const std::string& dev, long vlan) {
  // The steps of _expand_kern_bridge itself, each through the object.
  std::vector<std::string> members;
  GroupMac mac(grp);
  const std::string grp_mac = self_.grp_ip2mac(mac);
  static const MethodName aware("_expand_kern_vlan_aware_bridge");
  static const MethodName unaware("_expand_kern_vlan_unaware_bridge");
  const Dispatch& d = self_.dispatch();
  const MethodName& m = vlan_filtering != 0 ? aware : unaware;
  if (d.own(m))
    return vlan_filtering != 0 ? expand_kern_vlan_aware_bridge(grp_mac, dev, vlan)
                               : expand_kern_vlan_unaware_bridge(grp_mac, dev);
  const Value r = vlan_filtering != 0 ? d.call(m, {grp_mac, dev, vlan}) : d.call(m, {grp_mac, dev});
  for (const Value& v : items(r)) members.push_back(text_result(v, m.name));
  return members;
}

std::vector<std::string> KernelState::expand_kern_vlan_aware_bridge(const std::string& grp_mac,
                                                                    const std::string& dev,
                                                                    long vlan) {
  std::vector<std::string> ports;
  for_each_bridge_target(true, dev, vlan, grp_mac, [&](const std::string& p) { ports.push_back(p); });
  return ports;
}

std::vector<std::string> KernelState::expand_kern_vlan_unaware_bridge(const std::string& grp_mac,
                                                                      const std::string& dev) {
  std::vector<std::string> ports;
  for_each_bridge_target(false, dev, -1, grp_mac, [&](const std::string& p) { ports.push_back(p); });
  return ports;
}

}  // namespace nv
