// yselde: the DNX checker's construction sequence.
#include "yselde/dnx_asic.h"

namespace nv {

void DnxAsic::construct(ServiceFactory& services, const Value& debug) {
  make_outside_objects(services, debug);
  linux_ports = need(pt, "pt")->get_linux_ports();
  make_kernel_caches();
  // No reader of the construction fills it: the VLAN lookups fill it on
  // demand, as they do on every chip.
  vlans.emplace();

  // The port table is asked once per ASIC port while the tables are read;
  // the answers go when construction ends, however it ends.
  ReadScope read(*this);

  // Each step a method the object is asked for, and diag_dbal as the
  // object has it.
  static const MethodName kPortmap("_parse_portmap"), kDbalFlag("diag_dbal"),
      kDbal("_parse_diag_dbal_mc_table"), kIpv4("_parse_diag_ipv4_mc_table"),
      kGroups("_parse_multicast_repln_groups");
  auto step = [this](const MethodName& m, void (DnxAsic::*own)()) {
    if (!dispatch_.always(m, {})) (this->*own)();
  };
  portmap.emplace();
  step(kPortmap, &DnxAsic::parse_portmap);
  mroutes.emplace();
  diag_dbal = false;
  const bool dbal = dispatch_.calls ? truth(dispatch_.calls->attr(kDbalFlag))
                                    : static_cast<bool>(need(diag_dbal, "diag_dbal"));
  if (dbal)
    step(kDbal, &DnxAsic::parse_diag_dbal_mc_table);
  else
    step(kIpv4, &DnxAsic::parse_diag_ipv4_mc_table);
  replication_groups.emplace();
  step(kGroups, &DnxAsic::parse_multicast_repln_groups);
}

}  // namespace nv
