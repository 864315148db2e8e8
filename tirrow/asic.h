// tirrow: the VXLAN checker's Asic.  Its state is the host's own objects:
// the dictionaries it makes and the records of the loaded YAML dump, which
// its tables hold themselves (never copies), so that what one step changes
// in a record every table and the host see.
#pragma once

#include <Python.h>

#include <memory>

#include "common/system.h"
#include "python/object.h"

namespace nv {
class SelfCalls;
struct MethodName;
}  // namespace nv

namespace nv::vxlan {

using py::Object;

class Asic {
 public:
  // One of the checker's attributes, read and set as self.<name> is: the
  // object's own dictionary, unless the host's class or the object puts
  // something in its way (a class attribute, a property, __getattr__,
  // __setattr__).
  class Attr {
   public:
    Attr(const Asic& owner, const char* name) : owner_(owner), name_(name) {}
    Attr& operator=(const Object& value);
    // self.<name>, with the interpreter's AttributeError when there is none.
    Object get() const;
    const char* name() const { return name_; }

   private:
    PyObject* interned() const;
    const Asic& owner_;
    const char* name_;
    mutable PyObject* interned_ = nullptr;  // the name, kept while the process lives
  };

  // `globals` is the module's namespace: the outside modules the checker
  // calls (the port-mapping functions, the YAML loader, the multicast
  // checker) are looked up there at the time of each use.  `self` is the
  // interpreter object whose value this is (borrowed: it owns this);
  // `calls` tells whether its methods are the class's own.
  Asic(Object globals, std::shared_ptr<System> system, PyObject* self,
       std::shared_ptr<SelfCalls> calls)
      : globals_(std::move(globals)), system_(std::move(system)), calls_(std::move(calls)),
        self_(self) {}
  Asic(const Asic&) = delete;
  Asic& operator=(const Asic&) = delete;

  // Construction and driver.
  void init();
  void read_hw_info();  // the host's prefetchHwInfo
  Object dump_vxlans();

  // Daemon debug switch and the VXLAN dump.
  bool get_kestrad_debug();
  void enable_kestrad_debug();
  void disable_kestrad_debug();
  void parse_switch_kfs_node();

  // Chip identification.
  Object get_chipname();
  Object get_id_2_name(Object chip_id);

  // Trunks and bonds.
  void build_hw_bonds_dict();

  // Sections of the dump.
  void parse_vpn_info();
  void parse_vxlan_port_info();
  void parse_tunnel_info();
  void parse_l2_l3_entries();

  // Builders of the VNI records.
  void build_local_port_dict();
  void build_local_and_remote_mac_dict();
  void resolve_dst_ip();
  Object get_next_hop(Object nh_dict, Object keys);
  Object get_egress_dst_intf_type(Object flags);
  Object insert_ip_addr_mask(Object ipaddr);

  // Instance attributes, by the names the host sees.
  Attr asicVxlanDict{*this, "asicVxlanDict"}, hwBonds{*this, "hwBonds"},
      vxlanFuseNode{*this, "vxlanFuseNode"}, kestrad_debug_enabled{*this, "kestrad_debug_enabled"},
      bs{*this, "bs"}, _chip_id_map{*this, "_chip_id_map"}, chip{*this, "chip"},
      bcmApiHelper{*this, "bcmApiHelper"}, asicTables{*this, "asicTables"},
      vniInfoHelperDict{*this, "vniInfoHelperDict"},
      vxlanPortHelperDict{*this, "vxlanPortHelperDict"}, initiatorDict{*this, "initiatorDict"},
      terminatorDict{*this, "terminatorDict"}, hostTable{*this, "hostTable"},
      routeTable{*this, "routeTable"}, vpntoVniTable{*this, "vpntoVniTable"},
      l2Table{*this, "l2Table"};

 private:
  // self.name(args...): the object's method, whatever the host put there.
  template <class... A>
  Object call(const char* name, const A&... args) const {
    return Object::borrow(self_).call_method(name, Object::tuple_of(args...));
  }
  // The same for a helper called once per entry: the class's own C++
  // (`own`) while self.<name> is the class's own method.
  template <class... P, class... A>
  Object call(const MethodName& name, Object (Asic::*own)(P...), const A&... args) {
    if (is_own(name)) return (this->*own)(args...);
    return call(method_name(name), args...);
  }
  bool is_own(const MethodName& name) const;
  static const char* method_name(const MethodName& name);
  // The helpers resolveDstIp calls for each remote MAC.
  static const MethodName kInsertMask, kNextHop, kIntfType;
  // The attribute, or the host's AttributeError when it is not set.
  Object need(const Attr& attr) const;
  Object global(const char* name) const;
  Object section(const char* title) const;
  std::string node_path() const;

  Object globals_;
  std::shared_ptr<System> system_;
  std::shared_ptr<SelfCalls> calls_;
  PyObject* self_;
};

// The VNI of a VPN that carries none.
inline constexpr long kNoVni = 0xffffff;

// A MAC address that the loader read as a number (six decimal groups make
// a base-60 integer) written back as the daemon wrote it; any other value
// unchanged.
Object mac_text(const Object& mac);

}  // namespace nv::vxlan
