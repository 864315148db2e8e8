// Text forms and port names of the hardware records; the dumps and the
// comparison depend on them byte for byte.
#include <gtest/gtest.h>

#include "mcast_core/records.h"
#include "xgs_tables/xgs_asic.h"

namespace {

using nv::Encap;
using nv::EncapList;
using nv::Hmroute;
using nv::ReplicationGroup;

// Wraps a braced list in an EncapList so a test can build a group inline; list({}) gives an empty
// list.
EncapList list(std::initializer_list<Encap> e) { return EncapList(e); }

// The port VID prints as -1 until update_port_vid sets it, a missing Linux port prints as None,
// and untagged ports are joined by commas with no space, so an empty set leaves nothing after the
// label.
TEST(Records, SimpleTextForms) {
  nv::PortmapEntry p("pe0", 1, std::string("swp1"));
  nv::PortmapEntry unknown("pe9", 10, std::nullopt);
  EXPECT_EQ(p.text(), "dport: pe0, lport: 1, linux_port: swp1, port_vid: -1");
  p.update_port_vid(100);
  EXPECT_EQ(p.text(), "dport: pe0, lport: 1, linux_port: swp1, port_vid: 100");
  EXPECT_EQ(unknown.text(), "dport: pe9, lport: 10, linux_port: None, port_vid: -1");
  EXPECT_EQ(nv::VlanXlate(5, 200, 10).text(), "lport: 5, ivid: 200, evid: 10");
  EXPECT_EQ(nv::VlanEntry(100, {"pe0", "pc1"}).text(), "vid: 100, untagged_ports: pe0,pc1");
  EXPECT_EQ(nv::VlanEntry(7, {}).text(), "vid: 7, untagged_ports: ");
}

// Only the fifth constructor argument is printed: at 0 or above it adds a vlan field and a dotted
// suffix to the Linux name (10 gives swp1.10), while -1 leaves both bare whatever the fourth
// argument holds.
TEST(Records, EncapPrintsTheEgressVlanOnlyWhenTagged) {
  struct Case {
    long vlan, evid;
    const char *text, *swp;
  } cases[] = {
      {-1, -1, "port: swp1", "swp1"},
      {100, -1, "port: swp1", "swp1"},  // the internal VLAN is never printed
      {100, 0, "port: swp1, vlan: 0", "swp1.0"},
      {100, 10, "port: swp1, vlan: 10", "swp1.10"},
  };
  for (const auto& c : cases) {
    Encap e("swp1", "pe0", 3, c.vlan, c.evid);
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.encap2swp(), c.swp);
  }
}

// L3 encaps print first at a two-space indent; L2 encaps follow under their own heading at four
// spaces, only when there are some, and an empty group prints nothing.
TEST(Records, ReplicationGroupTextAndPortSets) {
  Encap a("swp1", "pe0", 1, 100, -1), b("swp2", "pe1", 2, 100, 10), l2("swp3", "pe2", -1, -1, -1);
  EXPECT_EQ(ReplicationGroup(1, list({}), list({})).text(), "");
  EXPECT_EQ(ReplicationGroup(1, list({}), list({a, b})).text(),
            "  port: swp1\n  port: swp2, vlan: 10\n");
  EXPECT_EQ(ReplicationGroup(1, list({l2}), list({})).text(),
            "  L2 replication ports:\n    port: swp3\n");
  EXPECT_EQ(ReplicationGroup(1, list({l2, l2}), list({a})).text(),
            "  port: swp1\n  L2 replication ports:\n    port: swp3\n    port: swp3\n");

  // The duplicate of a prints twice in text but collapses to one name in the sets.
  ReplicationGroup g(1, list({l2, l2}), list({a, b, a}));
  EXPECT_EQ(g.get_l3_linux_encaps(), (std::set<std::string>{"swp1", "swp2.10"}));
  EXPECT_EQ(g.get_l2_linux_encaps(), (std::set<std::string>{"swp3"}));
  EXPECT_TRUE(ReplicationGroup(1, list({}), list({})).get_l3_linux_encaps().empty());
}

// The comparison's names of a group's targets follow every change the
// core makes to its lists, and a list in place of another.
TEST(Records, TargetNamesFollowTheLists) {
  // Reads a PortNames through size() and name(i) so it can be compared as a vector.
  auto names = [](const nv::PortNames& p) {
    std::vector<std::string> out;
    for (size_t i = 0; i < p.size(); ++i) out.emplace_back(p.name(i));
    return out;
  };
  using V = std::vector<std::string>;
  ReplicationGroup g(1, list({Encap("swp3", "pe2", -1, -1, -1)}),
                     list({Encap("swp1", "pe0", 1, 100, -1), Encap("swp2", "pe1", 2, 100, 10)}));
  auto t = g.target_names();
  ASSERT_TRUE(t);
  EXPECT_EQ(names(t->l3), (V{"swp1", "swp2.10"}));
  EXPECT_EQ(names(t->l2), (V{"swp3"}));
  // A second call yields the same names as the first.
  EXPECT_EQ(names(g.target_names()->l3), names(t->l3));

  // Each kind of change (push_back, clear, set, whole assignment) is followed by a fresh
  // target_names call that must show it, e.g. set(0, swp6) turns swp1, swp2.10, swp4.20 into swp6,
  // swp2.10, swp4.20.
  g.l3_encaps.push_back(Encap("swp4", "pe3", 3, 100, 20));
  EXPECT_EQ(names(g.target_names()->l3), (V{"swp1", "swp2.10", "swp4.20"}));
  g.l2_encaps.clear();
  EXPECT_EQ(names(g.target_names()->l2), V{});
  g.l2_encaps.push_back(Encap("swp5", "pe4", -1, -1, -1));
  EXPECT_EQ(names(g.target_names()->l2), (V{"swp5"}));
  g.l3_encaps.set(0, Encap("swp6", "pe5", 1, 100, -1));
  EXPECT_EQ(names(g.target_names()->l3), (V{"swp6", "swp2.10", "swp4.20"}));
  g.l3_encaps = list({Encap("swp7", "pe6", 1, 100, 30)});
  EXPECT_EQ(names(g.target_names()->l3), (V{"swp7.30"}));
  // A group with no encaps still returns a result, holding zero names on both sides.
  ReplicationGroup empty(2, EncapList(), EncapList());
  ASSERT_TRUE(empty.target_names());
  EXPECT_EQ(empty.target_names()->l3.size() + empty.target_names()->l2.size(), 0u);
}

// The last constructor argument is ORed into grp, so 5 becomes 5 with 0x2000000 set, a grp that
// already has it is unchanged, and 0 leaves grp as given.
TEST(Records, HmrouteTextGroupBitAndNotes) {
  Hmroute r("10.1.1.1", "239.1.1.1", 100, 5, "red", nv::kMcastGroupBit);
  EXPECT_EQ(r.grp, 5 | 0x2000000);
  EXPECT_EQ(Hmroute("a", "b", 1, 5 | 0x2000000, "v", nv::kMcastGroupBit).grp, 5 | 0x2000000);
  EXPECT_EQ(Hmroute("a", "b", 1, 5, "v", 0).grp, 5);
  EXPECT_EQ(r.text(), "red, (10.1.1.1,239.1.1.1), iif: 100");
  // Errors print under a heading with iif_mismatch before oil_mismatch whatever the push order,
  // each on its own four-space line, with no final newline.
  r.oil_mismatch.push_back("hw has OIFs not in the kernel");
  r.iif_mismatch.push_back("kernel IIF does not match hw IIF");
  EXPECT_EQ(r.text(),
            "red, (10.1.1.1,239.1.1.1), iif: 100\n  errors:\n"
            "    kernel IIF does not match hw IIF\n    hw has OIFs not in the kernel");
  // route_key is the text's first part, without the IIF.
  EXPECT_EQ(nv::route_key("red", "10.1.1.1", "239.1.1.1"), "red, (10.1.1.1,239.1.1.1)");
}

// A route whose table gives its IIF as text shows that text, or the
// kernel's IIF once one is set, whatever object that is.
TEST(Records, HmrouteWithIifText) {
  // With the string IIF and a last argument of 0, grp stays 4097 and, while kernel_iif is none,
  // the table's text is shown.
  Hmroute r("10.1.1.1", "239.1.1.1", std::string("0x64"), 4097, "default", 0);
  EXPECT_EQ(r.grp, 4097);
  EXPECT_TRUE(r.kernel_iif.is_none());
  EXPECT_EQ(r.text_named_iif(), "default, (10.1.1.1,239.1.1.1), iif: 0x64");
  r.oil_mismatch.push_back("kernel has OIFs not in the hw");
  // Once kernel_iif is set, its value replaces the table's text.
  r.kernel_iif = nv::Value(std::string("br100"));
  EXPECT_EQ(r.text_named_iif(),
            "default, (10.1.1.1,239.1.1.1), iif: br100\n  errors:\n"
            "    kernel has OIFs not in the hw");
  // An integer kernel_iif prints as 7; the first 38 characters cover exactly the first line and
  // its newline, showing the errors still follow.
  r.kernel_iif = nv::Value(7L);
  EXPECT_EQ(r.text_named_iif().substr(0, 38), "default, (10.1.1.1,239.1.1.1), iif: 7\n");
}

}  // namespace
