// kernel_state: the ports of each bridge VLAN and the members of each bridge.
#include "common/errors.h"
#include "common/json.h"
#include "common/text.h"
#include "kernel_state/kernel_state.h"

namespace nv {

namespace {

// A VLAN object's "vlan": an integer, a text of digits, or none at all
// (VLAN 0).  Anything else (a float, inf and nan among them) is skipped.
bool usable_vlan_id(const Json* vlan) {
  if (!vlan) return true;
  switch (vlan->kind) {
    case Json::Kind::Int:
    case Json::Kind::LongInt:
      return true;
    case Json::Kind::Text:
      if (vlan->text.empty()) return false;
      for (char c : vlan->text)
        if (c < '0' || c > '9') return false;
      return true;
    default:
      return false;
  }
}

// Its value.  Past a C long, where the interpreter would go on with a long,
// it is refused with ValueError, as every number of the switch's output
// beyond 64 bits is.
long vlan_id(const Json* vlan) {
  if (!vlan) return 0;
  if (vlan->kind == Json::Kind::Int) return vlan->integer;
  return parse_int(vlan->text, 10);
}

bool egress_untagged(const Json& vlan) {
  const Json* flags = vlan.find("flags");
  if (!flags || flags->kind != Json::Kind::Array) return false;
  for (const Json& flag : flags->items)
    if (flag.kind == Json::Kind::Text && flag.text == "Egress Untagged") return true;
  return false;
}

}  // namespace

void KernelState::kern_create_vlan_cache() {
  // Set first: a failed build is not repeated.
  caches.kern_vlan_cache_created = true;
  const Json devices = parse_json(command_output("/sbin/bridge -j vlan show", "{}"));
  // What does not fit the layout carries no VLANs.
  if (devices.kind != Json::Kind::Array) return;
  for (const Json& device : devices.items) {
    const Json* ifname = device.find("ifname");
    const Json* vlans = device.find("vlans");
    if (!ifname || ifname->kind != Json::Kind::Text) continue;
    if (!vlans || vlans->kind != Json::Kind::Array) continue;
    const std::string& name = ifname->text;
    for (const Json& vlan : vlans->items) {
      if (vlan.kind != Json::Kind::Object) continue;
      const Json* vid_value = vlan.find("vlan");
      if (!usable_vlan_id(vid_value)) continue;
      // A bridge's own VLANs are not ports' VLANs.
      const std::string kind = self_.kern_dev_kind_get(name);
      if (kind == "bridge") continue;
      const bool untagged = egress_untagged(vlan);
      const long vid = vlan_id(vid_value);
      std::vector<std::string> ports;
      if (kind == "bond")
        self_.expand_kern_bond(name, [&](const std::string& slave) { ports.push_back(slave); });
      else
        ports.push_back(name);
      const Ref<KernVlanEntry> entry =
          need(caches.kern_vlan_cache, "kern_vlan_cache").try_emplace(vid, vid);
      for (const std::string& port : ports) add_port_to(*entry, port, untagged);
    }
  }
}

std::vector<std::string> KernelState::kern_get_vlan_members(long vid) {
  std::vector<std::string> members;
  for_each_vlan_member(vid, [&](const std::string& port) { members.push_back(port); });
  return members;
}

List<std::string> KernelState::kern_setup_br_cache(const std::string& dev) {
  std::vector<std::string> names;
  try {
    names = host_.system().list_dir("/sys/class/net/" + dev + "/brif");
  } catch (const Error&) {
    // Not a bridge, or no such device: no members.
  }
  std::vector<std::string> members;
  for (const std::string& member : names) {
    const KernBaseDev base = self_.kern_base_dev_kind_get(member);
    if (base.code != DevKind::bond) {
      // A VLAN device stays under its own name.
      members.push_back(member);
      continue;
    }
    each_bond_slave(base.dev, base.vlan,
                    [&](const std::string& slave) { members.push_back(slave); });
  }
  return need(caches.kern_br_cache, "kern_br_cache")
      .insert_or_assign(dev, List<std::string>(std::move(members)));
}

Either<List<std::string>> KernelState::kern_get_br_members(const std::string& dev) {
  static const MethodName kSetup("_kern_setup_br_cache");
  Slot<List<std::string>> stored = need(caches.kern_br_cache, "kern_br_cache").lookup(dev);
  if (!stored.empty()) return {std::move(stored.value), {}};
  if (self_.dispatch().own(kSetup)) return {kern_setup_br_cache(dev), {}};
  return {std::nullopt, self_.dispatch().call(kSetup, {dev})};
}

}  // namespace nv
