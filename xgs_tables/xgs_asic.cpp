// xgs_tables: the XGS checker's construction sequence.
#include "xgs_tables/xgs_asic.h"

namespace nv {

// The steps of construction, each a method the object is asked for, as
// the host's code asks it: what a subclass or a patch put there runs.
void XgsAsic::construct(ServiceFactory& services, bool use_mem_table, const Value& debug) {
  static const MethodName kGetDebug("get_kestrad_debug"), kPairx("mroute_pairx_check_and_get_orig_dev"),
      kPortmap("_parse_portmap"), kPorts("_parse_ports"), kL3Intf("_parse_l3_intf"),
      kXlate("_parse_vlan_xlate"), kRiot("_is_riot_enabled"),
      kRiotTable("_get_vlan_riot_memtable_name"), kNhi("_parse_l3_intf_nhi"),
      kGroups("_parse_multicast_repln_groups"), kIpmc("_parse_ipmc_table"),
      kMemTable("_parse_l3_entry_ipmc_table");
  auto step = [this](const MethodName& m, void (XgsAsic::*own)()) {
    if (!dispatch_.always(m, {})) (this->*own)();
  };

  make_outside_objects(services, debug);
  kestrad_debug_enabled = dispatch_.calls ? Flag(dispatch_.call(kGetDebug, {env_.self}))
                                          : Flag(get_kestrad_debug(system()));
  nq_mroute_kestrad_debug_enabled = false;
  linux_ports = need(pt, "pt")->get_linux_ports();
  step(kPairx, &XgsAsic::mroute_pairx_check_and_get_orig_dev);

  make_kernel_caches();

  // The port table is asked once per ASIC port while the tables are read;
  // the answers and the readers' indexes go when construction ends,
  // however it ends.
  ReadScope read(*this);

  portmap.emplace();
  step(kPortmap, &XgsAsic::parse_portmap);
  step(kPorts, &XgsAsic::parse_ports);
  l3_intfs.emplace();
  step(kL3Intf, &XgsAsic::parse_l3_intf);
  vlan_xlate.emplace();
  step(kXlate, &XgsAsic::parse_vlan_xlate);
  vlan_riot.emplace();
  riot_enable = dispatch_.calls ? Flag(dispatch_.call(kRiot, {})) : Flag(is_riot_enabled());
  vlan_riot_memtable = dispatch_.calls
                           ? text_result(dispatch_.call(kRiotTable, {}), kRiotTable.name)
                           : get_vlan_riot_memtable_name();
  if (need_truth(riot_enable, "riot_enable")) {
    l3_intf_nhi.emplace();
    step(kNhi, &XgsAsic::parse_l3_intf_nhi);
  }
  vlans.emplace();
  replication_groups.emplace();
  step(kGroups, &XgsAsic::parse_multicast_repln_groups);
  mroutes.emplace();
  if (use_mem_table)
    step(kMemTable, &XgsAsic::parse_l3_entry_ipmc_table);
  else
    step(kIpmc, &XgsAsic::parse_ipmc_table);
}

}  // namespace nv
