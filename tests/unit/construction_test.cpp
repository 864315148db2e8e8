// The whole construction read over a small simulated switch: the order of
// everything asked outside, the tables it leaves and its failures.
#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using nv::ErrorKind;
using nvtest::Rig;
using Strings = std::vector<std::string>;

// Path of the mroute debug output. The construction first lists it with "ls", and only when RIOT
// is on does it "cat" it for the next-hop to interface map.
const char kDebugFile[] = "/norvask/kestrad/debug/mroute/info";

// Fills the fake shell and programs with one consistent small switch: three ports, two L3
// interfaces, one replication group and one route. riot sets the L3IngressMode register and
// switches the group's encap ids from interface numbers 1 and 2 to next-hop indexes 100001 and
// 100002, which the debug file maps back to the same interfaces. debug_file_present makes "ls"
// find the debug file.
void load_switch(Rig& rig, bool riot, bool debug_file_present = false) {
  auto& a = rig.shell->answers;
  // The logical column is the port number the other tables use: pe1 is logical 2, so the translate
  // row for port 2 belongs to pe1.
  a["show portmap"] =
      "          pipe   logical  physical  speed\n"
      "pe0         0        1        1         1\n"
      "pe1         0        2        5         2\n"
      "pc0         0        3        9         3\n";
  // pc0's default VLAN 200 shows up as its port_vid in the port map.
  a["pvlan show"] =
      "Port pe0 default VLAN is 1\nPort pe1 default VLAN is 1\nPort pc0 default VLAN is 200\n";
  a["l3 intf show"] =
      "free entries: 8189\n"
      "Unit  Intf  VRF Group VLAN    Mac Address       MTU TTL\n"
      "------------------------------------------------------------------------------\n"
      "0     1     0   0     100    02:00:00:00:00:01  9216 0   0     0     0\n"
      "0     2     0   0     200    02:00:00:00:00:01  9216 0   0     0     0\n";
  // Port 2 (pe1) maps VLAN 10 to 100, so pe1's target on interface 1 (VLAN 100) prints as "vlan:
  // 10".
  a["vlan translate show"] = "modid = 0 port = 2, old_vid=10, new_vid=100, prio=-1\n";
  // The register is read as hex. A value that is not hex fails the construction with a ValueError,
  // as OtherFailuresPassThroughUnchanged shows.
  a["sc L3IngressMode"] = riot ? "0x1\n" : "0x0\n";
  a["listmem VLAN"] = "table VLAN fields:\n  L3_IIF<13:0>\n";
  const char* pe1_id = riot ? "100001" : "1";
  const char* pc0_id = riot ? "100002" : "2";
  // pe0's encap id -1 makes it an L2 replication port, and the other two ports are L3 targets.
  a["multicast show"] = std::string("Group 0x2000005 (L3)\n\tport pe1, encap id ") + pe1_id +
                        "\n\tport pc0, encap id " + pc0_id + "\n\tport pe0, encap id -1\n";
  // pc0 is untagged in VLAN 200, which is interface 2's VLAN, so its L3 target prints with no
  // VLAN.
  a["vlan show 200"] = "vlan 200\tports pe0,pc0 (0x6), untagged pc0 (0x4) flood\n";
  a["ports pc0"] = "        port  state  speed\n        ----  -----  -----\n       pc0(  3)  up  4\n";
  a["ipmc table show"] =
      "SRC IP ADDRESS  MC IP ADDRESS    VLAN UNIT PORT V PRI AGE GROUP      VRF HIT\n"
      "-------\n"
      "10.1.1.1        239.1.1.1         100   0    0 Y   0  0 5          0   y\n";
  // Answered only for construct(true), which reads this dump in place of "ipmc table show".
  a["dump chg l3_entry_ipv4_multicast"] =
      "L3_ENTRY_IPV4_MULTICAST.t0[9]: <VALID_0=1,VRF_ID=1,SOURCE_IP_ADDR=0xa010101,"
      "L3MC_INDEX=5,GROUP_IP_ADDR=0xef010101,EXPECTED_L3_IIF=0x64,>\n";
  // ASIC port name to Linux name. pe0 is erased in one test to make the port table reject it.
  rig.pt->names = {{"pe0", "swp1"}, {"pe1", "swp2"}, {"pc0", "swp3"}};
  // "ls" is answered only when the file is present. "cat" is always answered, so whether it is
  // read depends only on RIOT.
  if (debug_file_present) rig.sys->programs[std::string("ls ") + kDebugFile] = std::string(kDebugFile) + "\n";
  rig.sys->programs[std::string("cat ") + kDebugFile] =
      "mroute debug\n"
      "l3intf 1 vlan 100 nhi 100001 mac 02:00:00:00:00:01\n"
      "l3intf 2 vlan 200 nhi 100002 mac 02:00:00:00:00:01\n";
}

// The log records every outside call in order. The debug check and the peer query come before any
// shell command, each port's Linux name is asked once right after the port map, and the route
// row's VRF name is asked last.
TEST(Construction, RiotOffReadsTheTablesInOrder) {
  Rig rig;
  load_switch(rig, false);
  rig.construct();
  EXPECT_EQ(*rig.log, (Strings{
                          "make_port_table", "make_vrf_db", "make_shell",
                          std::string("capture ls ") + kDebugFile,
                          "get_linux_ports",
                          "capture /usr/bin/pairxctl -v",
                          "run show portmap", "bcm2linux pe0", "bcm2linux pe1", "bcm2linux pc0",
                          "run pvlan show",
                          "run l3 intf show",
                          "run vlan translate show",
                          "run sc L3IngressMode",
                          "run multicast show", "run vlan show 200", "run ports pc0",
                          "run ipmc table show", "vrf_id2name 0",
                      }));

  nv::Asic& a = rig.asic;
  EXPECT_EQ(a.desc, "asic");
  EXPECT_EQ(a.kestrad_debug_enabled, false);
  EXPECT_EQ(a.nq_mroute_kestrad_debug_enabled, false);
  EXPECT_EQ(a.linux_ports, rig.pt->linux_ports);
  EXPECT_EQ(a.riot_enable, false);
  EXPECT_EQ(a.vlan_riot_memtable, "");
  EXPECT_FALSE(a.l3_intf_nhi);
  EXPECT_FALSE(a.tmp_encaps);
  // All the kernel caches and the RIOT table exist after construction, but all of them are still
  // empty.
  ASSERT_TRUE(a.kern_dev_cache && a.kern_mdb_cache && a.kern_vlan_cache && a.kern_vlan_dev_cache &&
              a.kern_br_cache && a.vlan_riot);
  EXPECT_TRUE(a.kern_dev_cache->empty() && a.kern_mdb_cache->empty() && a.kern_vlan_cache->empty() &&
              a.kern_vlan_dev_cache->empty() && a.kern_br_cache->empty() && a.vlan_riot->empty());
  EXPECT_EQ(a.flood_mdb_misses, true);
  EXPECT_EQ(a.kern_vlan_cache_created, false);
  EXPECT_EQ(a.kern_vlan_dev_cache_created, false);
  // With RIOT off, nothing is written to the debug control.
  EXPECT_TRUE(rig.sys->shell_lines.empty());

  EXPECT_EQ((*a.portmap)[2]->text(), "dport: pc0, lport: 3, linux_port: swp3, port_vid: 200");
  EXPECT_EQ(*a.l3_intfs, (nv::IntMap{{1, 100}, {2, 200}}));
  EXPECT_EQ(a.vlans->at(200)->untagged_dports, Strings{"pc0"});
  // Worked trace of the expected text. The route's iif comes from the listing's VLAN column. pe1
  // (swp2) goes through interface 1 on VLAN 100, which is translated back to 10. pc0 (swp3) is
  // untagged in 200, so no VLAN is printed. pe0 (swp1) is L2.
  EXPECT_EQ(a.text(),
            "Asic ip mroutes:\n"
            "default, (10.1.1.1,239.1.1.1), iif: 100\n"
            "  port: swp2, vlan: 10\n  port: swp3\n  L2 replication ports:\n    port: swp1\n");
}

TEST(Construction, RiotOnReadsTheNextHopFileUnderTheDebugSwitch) {
  Rig rig;
  load_switch(rig, true);
  rig.construct();
  // With RIOT on, the debug control is written before and after the debug file is read. Everything
  // before the register read matches the RIOT-off log.
  Strings want_tail{
      "run sc L3IngressMode",
      "run listmem VLAN",
      "shell echo 1 > /norvask/kestrad/ctrl/debug",
      std::string("capture cat ") + kDebugFile,
      "shell echo 1 > /norvask/kestrad/ctrl/debug",
      "run multicast show", "run vlan show 200", "run ports pc0",
      "run ipmc table show", "vrf_id2name 0",
  };
  // Compares only the last entries, since the head is the same as in the RIOT-off test.
  Strings tail(rig.log->end() - want_tail.size(), rig.log->end());
  EXPECT_EQ(tail, want_tail);
  EXPECT_EQ(rig.asic.vlan_riot_memtable, "VLAN");
  EXPECT_EQ(*rig.asic.l3_intf_nhi, (nv::IntMap{{100001, 1}, {100002, 2}}));
  EXPECT_EQ(rig.asic.nq_mroute_kestrad_debug_enabled, false);
  // The next-hop indexes were mapped back to the same targets as without RIOT.
  const auto& g = rig.asic.replication_groups->at(0x2000005);
  EXPECT_EQ(g->get_l3_linux_encaps(), (std::set<std::string>{"swp2.10", "swp3"}));
  EXPECT_EQ(g->l3_encaps[0]->intf, 1);
}

// When "ls" finds the file, debug counts as already on and nothing is written. The file is still
// read, so both next-hop indexes are mapped.
TEST(Construction, RiotOnWithTheDebugOutputAlreadyThereWritesNothing) {
  Rig rig;
  load_switch(rig, true, true);
  rig.construct();
  EXPECT_EQ(rig.asic.kestrad_debug_enabled, true);
  EXPECT_TRUE(rig.sys->shell_lines.empty());
  EXPECT_EQ(rig.asic.l3_intf_nhi->size(), 2u);
}

// construct(true) ends with the dump command and never sends the route listing. The route is filed
// under the VRF name given for the dump's VRF_ID, not under default.
TEST(Construction, MemoryTableReaderInsteadOfTheRouteListing) {
  Rig rig;
  load_switch(rig, false);
  rig.construct(true);
  EXPECT_EQ(rig.shell->commands.back(), "dump chg l3_entry_ipv4_multicast");
  for (const auto& c : rig.shell->commands) EXPECT_NE(c, "ipmc table show");
  EXPECT_EQ(rig.asic.get_mroutes(), std::set<std::string>{"red, (10.1.1.1,239.1.1.1)"});
}

// Each case makes one command time out, and the construction fails with a RuntimeError. Some
// readers add "timed out" to the text and some give only the command. The timed-out command is the
// last one sent, so nothing later runs. listmem is reached only with RIOT on, and the dump only
// with the memory-table reader.
TEST(Construction, ShellTimeOutsBecomeTheReadersTexts) {
  struct Case {
    const char* cmd;
    bool riot, mem;
    const char* text;
  } cases[] = {
      {"show portmap", false, false, "show portmap timed out"},
      {"pvlan show", false, false, "pvlan show"},
      {"l3 intf show", false, false, "l3 intf show"},
      {"vlan translate show", false, false, "vlan translate show"},
      {"sc L3IngressMode", false, false, "sc L3IngressMode timed out"},
      {"listmem VLAN", true, false, "listmem VLAN"},
      {"multicast show", false, false, "multicast show"},
      {"vlan show 200", false, false, "vlan show 200"},
      {"ports pc0", false, false, "ports pc0"},
      {"ipmc table show", false, false, "ipmc table show timed out"},
      {"dump chg l3_entry_ipv4_multicast", false, true, "dump chg l3_entry_ipv4_multicast"},
  };
  for (const auto& c : cases) {
    Rig rig;
    load_switch(rig, c.riot);
    rig.shell->timeouts.insert(c.cmd);
    EXPECT_NV_ERROR(rig.construct(c.mem), ErrorKind::Runtime, c.text) << c.cmd;
    EXPECT_EQ(rig.shell->commands.back(), c.cmd);
  }
}

// Port names are cached during construction: three asks cover every later port lookup. After
// construction, the group parser asks again, making four. This holds even when construction failed
// midway.
TEST(Construction, PortNamesAreRememberedOnlyWhileReading) {
  Rig rig;
  load_switch(rig, false);
  rig.construct();
  EXPECT_EQ(rig.pt->asked, (Strings{"pe0", "pe1", "pc0"}));
  rig.asic.parse_one_multicast_repln_group(" 9\n\tport pe0, encap id -1\n");
  EXPECT_EQ(rig.pt->asked.back(), "pe0");
  EXPECT_EQ(rig.pt->asked.size(), 4u);

  // Also after a construction that failed.
  Rig failed;
  load_switch(failed, false);
  failed.shell->timeouts.insert("ipmc table show");
  EXPECT_THROW(failed.construct(), nv::Error);
  failed.asic.parse_one_multicast_repln_group(" 9\n\tport pe0, encap id -1\n");
  EXPECT_EQ(failed.pt->asked.size(), 4u);
}

// A port the table cannot name keeps linux_port as None in the port map. The multicast read then
// asks for pe0 again, and that second rejection escapes as the table's own error before the route
// table is made.
TEST(Construction, PortTheTableRejectsIsAskedAgainAndFailsTheReplicationRead) {
  Rig rig;
  load_switch(rig, false);
  rig.pt->names.erase("pe0");
  EXPECT_THROW(rig.construct(), nv::ForeignError);
  EXPECT_EQ(rig.pt->asked, (Strings{"pe0", "pe1", "pc0", "pe0"}));
  EXPECT_EQ((*rig.asic.portmap)[0]->linux_port, std::nullopt);
  EXPECT_FALSE(rig.asic.mroutes);  // the route table is never reached
}

TEST(Construction, OtherFailuresPassThroughUnchanged) {
  {
    Rig rig;
    load_switch(rig, false);
    rig.shell->answers["sc L3IngressMode"] = "invalid\n";
    EXPECT_NV_ERROR(rig.construct(), ErrorKind::Value,
                    "invalid literal for int() with base 16: 'invalid'");
  }
  {
    Rig rig;
    load_switch(rig, false);
    // A missing debug file fails with OSError before any shell command is sent, because "ls" is
    // the first outside call.
    rig.sys->missing.insert(std::string("ls ") + kDebugFile);
    EXPECT_NV_ERROR(rig.construct(), ErrorKind::OS, "No such file or directory");
    EXPECT_TRUE(rig.shell->commands.empty());
  }
}

// Each construction adds the peer interface named in the peer query's output to the device names
// after "lo". Two constructions on one environment leave it there twice.
TEST(Construction, EveryConstructionAppendsThePeerAgain) {
  Rig rig;
  load_switch(rig, false);
  rig.sys->programs["/usr/bin/pairxctl -v"] =
      std::string("The peer is alive\nPeer Interface and IP: peer0.4094 169.254.1.2\n");
  rig.construct();
  nv::XgsAsic second(rig.asic.env());
  second.construct(rig.services, false);
  EXPECT_EQ(rig.orig_dev->names, (Strings{"lo", "peer0.4094", "peer0.4094"}));
}

}  // namespace
