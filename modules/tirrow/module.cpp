// norvask.tirrow: the VXLAN state of an XGS-family ASIC, one record per VNI.
//
// The module body binds, in order: its documentation, the interpreter's
// standard modules and the platform's (none guarded; the shell client is
// imported by the constructor), the YAML loader as `yaml`, the multicast
// checker as `bcmHelper`, and the checker class Asic.

#include <Python.h>

#include "modules/tirrow/binding.h"
#include "python/module.h"
#include "tirrow/yaml_loader.h"

namespace {

void module_body(PyObject* module) {
  py::Imports body(module);
  body.bind("__doc__", py::str("\nCompare kernel vxlan info with hw vxlan info\n"))
      .import_from("cStringIO", {"StringIO"})
      .import_from("ipaddr",
                   {"IPv6Address", "IPNetwork", "IPv4Network", "IPv6Network", "AddressValueError"})
      .import_from("pprint", {"pformat", "pprint"})
      .import_from("subprocess", {"Popen", "PIPE", "check_output", "CalledProcessError"})
      .import({"argparse", "json", "os", "re", "sys", "norvask.platforms"})
      .import_star("tessik.support")
      .import_from("tessik.packet", {"Route", "Neighbour", "Link"})
      .import_from("tessik.manager", {"Manager"})
      .import_from("configobj", {"ConfigObj"})
      .import_from("norvask.harnel",
                   {"modport2interface", "asic2linux", "asictrunkmbr2linux", "linux2modport"})
      // No YAML package exists for the switch's interpreter: ours stands in.
      .bind("yaml", nv::yaml::make_module())
      .import_as("norvask.corvane", "bcmHelper");

  nv::binding::export_vxlan_asic(py::Object::borrow(module));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void inittirrow() {
  py::module_entry("tirrow", &module_body);
}
