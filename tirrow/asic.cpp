// tirrow: construction, the driver, the daemon's debug switch, the VXLAN
// dump, the chip and the trunks.
#include "tirrow/asic.h"

#include "common/attributes.h"
#include "common/errors.h"
#include "common/self_calls.h"
#include "python/errors.h"
#include "python/module.h"
#include "python/operations.h"
#include "tirrow/text_readers.h"

namespace nv::vxlan {

using namespace py;
using py::str;  // not the core's str() of a Value

namespace {

// init stores this path in vxlanFuseNode; node_path reads it back for the existence check and the
// dump read.
const char kVxlanNode[] = "/norvask/kestrad/debug/vxlan/info";
// Read after "trunk show" to attach each bond's Linux name to its trunk record.
const char kBondFile[] = "/norvask/kestrad/debug/bond/sw_bonds";
// Everything up to and including the marker is dropped; sizeof minus one leaves out the
// terminating NUL.
const char kDumpMarker[] = "#HW DUMP:";

// The sections whose readers take a mapping.
const char* const kSections[] = {
    "VPN DUMP", "VXLAN PORT DUMP", "VXLAN TUNNEL INITIATOR  DUMP",
    "VXLAN TUNNEL TERMINATOR  DUMP", "L2 ENTRIES DUMP", "L3 v4HOST ENTRIES DUMP",
    "L3 v6HOST ENTRIES DUMP", "L3 v4ROUTE ENTRIES DUMP", "L3 v6ROUTE ENTRIES DUMP",
};

// Copied into _chip_id_map by init; get_chipname tries the exact id, then chip_family_key of it.
const char* const kChipIds[][2] = {
    {"56845", "Trident"},  {"56846", "Trident+"},  {"5685X", "Trident2"},
    {"5696X", "Tomahawk"}, {"56340", "Helix4"},    {"5686X", "Trident2+"},
    {"5676X", "Maverick"}, {"5687X", "Trident3"},  {"5615X", "Hurricane2"},
    {"5697X", "Tomahawk2"},
};

// A dump the readers can walk: a mapping, with a mapping (or nothing)
// under each title they read.  False values keep their meaning (nothing
// there); anything else true would fail the readers half-way.
bool readable_dump(const Object& doc) {
  // A false document such as None passes here, and parse_switch_kfs_node then reports that no
  // objects were found.
  if (!truth(doc)) return true;
  if (!PyDict_Check(doc.get())) return false;
  // Each title must be absent, false or a dict.
  for (const char* title : kSections) {
    Object section = get(doc, title);
    if (truth(section) && !PyDict_Check(section.get())) return false;
  }
  return true;
}

}  // namespace

// Interns the name on first use and caches it; a failure raises the pending Python error.
PyObject* Asic::Attr::interned() const {
  if (!interned_ && !(interned_ = PyString_InternFromString(name_))) py::throw_pending();
  return interned_;
}

// Assigns on the owning Python object, so the host's code sees the value as an ordinary attribute.
Asic::Attr& Asic::Attr::operator=(const Object& value) {
  if (PyObject_SetAttr(owner_.self_, interned(), value.get()) < 0) py::throw_pending();
  return *this;
}

Object Asic::Attr::get() const { return Object::steal(PyObject_GetAttr(owner_.self_, interned())); }

Object Asic::need(const Attr& attr) const { return attr.get(); }

const MethodName Asic::kInsertMask("_insert_ip_addr_mask"), Asic::kNextHop("getNextHop"),
    Asic::kIntfType("getEgressDstIntfType");

bool Asic::is_own(const MethodName& name) const { return calls_->own(name); }
const char* Asic::method_name(const MethodName& name) { return name.name; }

Object Asic::global(const char* name) const { return py::global(globals_.get(), name); }

// A section the dump lacks comes back as a fresh empty dict.
Object Asic::section(const char* title) const {
  return get(need(asicTables), str(title), dict());
}

std::string Asic::node_path() const {
  return py::to_string(need(vxlanFuseNode).get());
}

// Order matters: bs must exist before get_chipname and buildHwBondsDict run commands on it, and
// _chip_id_map must be filled before get_chipname looks ids up.
void Asic::init() {
  asicVxlanDict = dict();
  hwBonds = dict();
  vxlanFuseNode = str(kVxlanNode);
  // Each step is the object's method, as the host's code calls it.
  kestrad_debug_enabled = call("get_kestrad_debug");
  // The switch is run only when the node is not already there.
  if (!truth(need(kestrad_debug_enabled))) call("enable_kestrad_debug");

  // The shell client is imported here, not when the module loads.
  Object dolmish = py::import_statement("dolmish", globals_.get());
  Object kwargs = dict();
  set_item(kwargs, "timeout", py::integer(180));
  bs = dolmish.attr("dolmish").call(Object(), kwargs);

  _chip_id_map = dict();
  for (const auto& [id, name] : kChipIds) set_item(need(_chip_id_map), id, str(name));
  chip = call("get_chipname");
  // The multicast checker reads the whole XGS state on its own client.
  bcmApiHelper = global("bcmHelper").attr("Asic")();

  // Empty tables for read_hw_info's readers to fill.
  asicTables = dict();
  vniInfoHelperDict = dict();
  vxlanPortHelperDict = dict();
  initiatorDict = dict();
  terminatorDict = dict();
  hostTable = dict();
  routeTable = dict();
  vpntoVniTable = dict();
  // Last, since it needs both bs and the hwBonds dict made above.
  call("buildHwBondsDict");
}

// parseSwitchKfsNode runs first because it fills asicTables, which section() reads.
void Asic::read_hw_info() {
  // Every reader and builder in turn.
  for (const char* step : {"parseSwitchKfsNode", "parseVpnInfo", "parseVxlanPortInfo",
                           "parseTunnelInfo", "parsel2l3entries", "buildLocalPortDict",
                           "buildLocalAndRemoteMacDict"})
    call(step);
}

Object Asic::dump_vxlans() {
  call("prefetchHwInfo");
  return need(asicVxlanDict);
}

// --- the daemon's debug switch and its VXLAN dump

bool Asic::get_kestrad_debug() { return system_->is_file(node_path()); }

// Enable and disable run the same kDebugSwitch command; any failure becomes a plain Python
// Exception.
void Asic::enable_kestrad_debug() {
  try {
    system_->shell(kDebugSwitch);
  } catch (...) {
    py::raise(PyExc_Exception, "Kestrad Fuse Node not enabled");
  }
}

void Asic::disable_kestrad_debug() {
  try {
    system_->shell(kDebugSwitch);
  } catch (...) {
    py::raise(PyExc_Exception, "Kestrad Fuse Node not disabled");
  }
}

// Any failure in reading, YAML loading or the shape check becomes one generic message. With no
// node, asicTables keeps its value from init, an empty dict; with no marker, the YAML text is
// empty and safe_load gives None. Either way, the check after the try raises "not found". For
// "x#HW DUMP:\nA: 1", the loaded text is "\nA: 1".
void Asic::parse_switch_kfs_node() {
  try {
    const std::string path = node_path();
    if (system_->exists(path)) {
      const std::string content = system_->read_file(path);
      const size_t at = content.find(kDumpMarker);
      const std::string yaml_text =
          at == std::string::npos ? std::string() : content.substr(at + sizeof kDumpMarker - 1);
      Object doc = global("yaml").attr("safe_load")(str(yaml_text));
      if (!readable_dump(doc)) throw ValueError("not a dump of sections");
      asicTables = doc;
    }
  } catch (...) {
    py::raise(PyExc_Exception, "Failed to parse the kfs fuse node");
  }
  if (!truth(need(asicTables)))
    py::raise(PyExc_Exception, "Hw Vxlan Objects not found");
}

// --- the chip

Object Asic::get_chipname() {
  // An unrecognised unit is a RuntimeError; a known id with no table entry yields "Unknown(id)".
  Object out = need(bs).attr("run")(str("show unit"));
  const std::string unit = py::to_string(out.get());
  std::optional<std::string> id = unit_chip_id(unit);
  if (!id) py::raise(PyExc_RuntimeError, unknown_unit_message(unit));
  const Object& table = need(_chip_id_map);
  Object key = str(*id);
  if (contains(table, key)) return item(table, key);
  Object family = str(chip_family_key(*id));
  if (contains(table, family)) return item(table, family);
  return format("Unknown(%s)", Object::tuple_of(key));
}

// Exact keys only, with no family fallback as in get_chipname.
Object Asic::get_id_2_name(Object chip_id) {
  const Object& table = need(_chip_id_map);
  if (contains(table, chip_id)) return item(table, chip_id);
  return format("Unknown(%s)", Object::tuple_of(chip_id));
}

// --- trunks and the daemon's bond file

void Asic::build_hw_bonds_dict() {
  // Records persist across calls in hwBonds; a trunk seen again keeps its record and only its port
  // fields are replaced.
  Object out;
  try {
    out = need(bs).attr("run")(str("trunk show"));
  } catch (...) {
    py::raise(PyExc_Exception, "Unable to run bcm trunk show command");
  }
  const Object& bonds = need(hwBonds);
  for (const TrunkLine& trunk : trunk_lines(py::to_string(out.get()))) {
    // Keys are base-10 ints, so the bond file's ids, converted the same way, match them.
    Object id = to_int(str(trunk.id), 10);
    if (!contains(bonds, id)) {
      Object record = dict();
      set_item(record, "slavePorts", Object::steal(PyTuple_New(0)));
      set_item(record, "linuxSlavePorts", Object::steal(PyTuple_New(0)));
      set_item(record, "linuxIntfName", Object::none());
      set_item(bonds, id, record);
    }
    Object record = item(bonds, id);
    Object members = Object::steal(PyTuple_New(static_cast<Py_ssize_t>(trunk.members.size())));
    for (size_t i = 0; i < trunk.members.size(); ++i)
      PyTuple_SET_ITEM(members.get(), static_cast<Py_ssize_t>(i), str(trunk.members[i]).release());
    set_item(record, "slavePorts", members);
    global("asictrunkmbr2linux")(str(trunk.members.front()));
    Object names = list();
    for (const std::string& member : trunk.members)
      append(names, global("asic2linux")(str(member)));
    // Sorting makes linuxSlavePorts independent of the order in which members are listed.
    if (PyList_Sort(names.get()) < 0) py::throw_pending();
    set_item(record, "linuxSlavePorts", Object::steal(PyList_AsTuple(names.get())));
  }

  std::string content;
  try {
    content = system_->read_file(kBondFile);
  } catch (const Error& e) {
    // An IO error becomes a file error naming kBondFile; any other error propagates unchanged.
    if (e.kind() == ErrorKind::IO) raise_file_error(e, kBondFile);
    throw;
  }
  for_each_bond_line(content, [&](const BondLine& bond) {
    Object id = to_int(str(bond.id), 10);
    // A bond of a trunk that "trunk show" did not list with members.
    if (!contains(bonds, id)) return;
    // Overwrites the None placed by a new record.
    set_item(item(bonds, id), "linuxIntfName", str(bond.name));
  });
}

}  // namespace nv::vxlan
