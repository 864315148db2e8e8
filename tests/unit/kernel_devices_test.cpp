// Device kinds, VLAN filtering, VLAN devices and bond slaves, over a fake
// kernel.
#include <gtest/gtest.h>

#include "kernel_fakes.h"

namespace {

using nv::ErrorKind;
using nvtest::KernelRig;
using nvtest::error_of;
using nvtest::text_of;

// What iproute2 6.1 prints for a bridge, a veth and the loopback device.
const char kIpBridge[] =
    "2: br0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc noqueue state UP mode DEFAULT "
    "group default qlen 1000\n"
    "    link/ether b6:99:26:c6:fa:5c brd ff:ff:ff:ff:ff:ff promiscuity 0  allmulti 0 minmtu 68 "
    "maxmtu 65535 \n"
    "    bridge forward_delay 1500 hello_time 200 max_age 2000 ageing_time 30000 stp_state 0 "
    "priority 32768 vlan_filtering 0 bridge_id 8000.b6:99:26:c6:fa:5c \n";
// The third line begins with "veth"; the "@swp1" after the device name on the first line does not
// affect the kind.
const char kIpVeth[] =
    "3: peer1@swp1: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc noqueue state UP mode "
    "DEFAULT group default qlen 1000\n"
    "    link/ether c2:7a:da:4a:20:40 brd ff:ff:ff:ff:ff:ff promiscuity 0  allmulti 0 minmtu 68 "
    "maxmtu 65535 \n"
    "    veth addrgenmode eui64 numtxqueues 8 numrxqueues 8 gso_max_size 65536 \n";
// Only two lines, so there is no third line to take a kind from, and the result is "unk".
const char kIpLoopback[] =
    "1: lo: <LOOPBACK> mtu 65536 qdisc noop state DOWN mode DEFAULT group default qlen 1000\n"
    "    link/loopback 00:00:00:00:00:00 brd 00:00:00:00:00:00 promiscuity 0  allmulti 0 "
    "minmtu 0 maxmtu 0 addrgenmode eui64 numtxqueues 1 numrxqueues 1 \n";

// The kind is the first blank-separated word of the third line of "/bin/ip -d link show <dev>". A
// failed command, empty output, fewer than three lines, or a third line with no word all give
// "unk". So does any first line saying the device "does not exist", even when a third line
// follows. CRLF endings and leading tabs still yield the word.
TEST(KernelDeviceKind, FirstWordOfTheThirdLine) {
  struct Case {
    std::optional<std::string> output;  // none: the command fails
    const char* kind;
  } cases[] = {
      {kIpBridge, "bridge"},
      {kIpVeth, "veth"},
      {kIpLoopback, "unk"},  // two lines
      {nvtest::ip_link_output("bond1", "bond mode 802.3ad"), "bond"},
      {nvtest::ip_link_output("vlan100@br1", "vlan protocol 802.1Q id 100"), "vlan"},
      {std::string("a\r\nb\r\n\tbond mode\r\n"), "bond"},
      {std::string("a\nb\n"), "unk"},
      {std::string("Device \"x\" does not exist.\nb\n    bridge\n"), "unk"},
      {std::string("x: y does not exist here\nb\n    bridge\n"), "unk"},
      // A third line with no word.
      {std::string("a\nb\n \t \nbridge\n"), "unk"},
      {std::string("a\nb\n\nbridge\n"), "unk"},
      {std::string(""), "unk"},
      {std::nullopt, "unk"},
  };
  // Each case builds a fresh rig, so no cached kind from an earlier case can answer for a later
  // one.
  for (const auto& c : cases) {
    KernelRig rig;
    // The fake answers a program by its argument list joined with single blanks; std::nullopt
    // makes the command exit with a failure status.
    rig.sys().programs["/bin/ip -d link show dev0"] = c.output;
    EXPECT_EQ(rig.kern.kern_dev_kind_get("dev0"), c.kind) << c.output.value_or("(fails)");
    // No vlan_filtering file is laid out here, so even the bridge case reads as 0.
    EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_get("dev0"), 0);
  }
}

TEST(KernelDeviceKind, UnknownDeviceIsUnkAndCachedLikeAnyOther) {
  KernelRig rig;  // no program answers: /bin/ip exits with a failure status
  // An unknown device keeps its own name, and the parent VLAN passed in (7) comes back unchanged.
  EXPECT_EQ(text_of(rig.kern.kern_base_dev_kind_get("nosuch", 7)), "unk nosuch 7");
  EXPECT_EQ(rig.kern.caches.kern_dev_cache->at("nosuch")->text(),
            "nosuch: kind: unk vlan_filtering: 0\n");
  // Laying out a bridge afterwards changes nothing: the "unk" entry is already cached, and the
  // count below shows ip ran only once.
  rig.link("nosuch", "bridge");
  EXPECT_EQ(rig.kern.kern_dev_kind_get("nosuch"), "unk");
  EXPECT_EQ(rig.sys().count("run /bin/ip -d link show nosuch"), 1);
}

// A device the host reports as a Linux port is of kind "swp" without running ip or reading any
// file.
TEST(KernelDeviceKind, FrontPanelPortsRunNothing) {
  KernelRig rig;
  rig.ports({"swp1"});
  EXPECT_EQ(text_of(rig.kern.kern_base_dev_kind_get("swp1", 100)), "swp swp1 100");
  EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_get("swp1"), 0);
  EXPECT_TRUE(rig.sys().logged("run ").empty());
}

TEST(KernelDeviceKind, OneCommandAndOneFileReadPerDevice) {
  KernelRig rig;
  rig.bridge("br0", "1\n");
  EXPECT_EQ(rig.kern.kern_dev_kind_get("br0"), "bridge");
  EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_get("br0"), 1);
  // Without a parent VLAN argument the base device carries -1.
  EXPECT_EQ(text_of(rig.kern.kern_base_dev_kind_get("br0")), "bridge br0 -1");
  // The kernel changes; the first answer stays.
  rig.link("br0", "bond mode 802.3ad");
  rig.sys().files["/sys/class/net/br0/bridge/vlan_filtering"] = "0\n";
  EXPECT_EQ(rig.kern.kern_dev_kind_get("br0"), "bridge");
  EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_get("br0"), 1);
  // Exactly one run and one read, in this order: the kind is fetched before the bridge's
  // vlan_filtering file is read, and neither is repeated.
  EXPECT_EQ(rig.sys().logged(""),
            (std::vector<std::string>{"run /bin/ip -d link show br0",
                                      "read /sys/class/net/br0/bridge/vlan_filtering"}));
}

TEST(KernelDeviceKind, FailuresLeaveNoEntrySoTheNextCallTriesAgain) {
  KernelRig rig;
  rig.sys().missing.insert("/bin/ip -d link show br0");
  // A program that cannot be started throws OSError with ENOENT from the fake's capture, and the
  // error reaches the caller.
  nv::Error e = error_of([&] { rig.kern.kern_dev_kind_get("br0"); });
  EXPECT_EQ(e.kind(), ErrorKind::OS);
  EXPECT_EQ(e.error_number(), ENOENT);
  // Nothing is cached after the failure, so a later call starts over.
  EXPECT_TRUE(rig.kern.caches.kern_dev_cache->empty());

  rig.sys().missing.clear();
  // "yes" is no integer literal, so reading vlan_filtering fails with a Value error after the kind
  // was fetched, and again nothing is cached.
  rig.bridge("br0", "yes\n");
  e = error_of([&] { rig.kern.kern_dev_vlan_filtering_get("br0"); });
  EXPECT_EQ(e.kind(), ErrorKind::Value);
  EXPECT_EQ(e.message(), "invalid literal for int() with base 0: 'yes'");
  EXPECT_TRUE(rig.kern.caches.kern_dev_cache->empty());

  rig.sys().files["/sys/class/net/br0/bridge/vlan_filtering"] = "1\n";
  EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_get("br0"), 1);
  // Three runs of ip: the start failure, the attempt that failed on "yes", and the one that
  // succeeded.
  EXPECT_EQ(rig.sys().count("run /bin/ip -d link show br0"), 3);
}

// The file's last line is parsed as an integer whose base comes from its prefix; surrounding
// blanks are allowed. For example, "010" is octal, giving 8. An empty file and a missing file both
// give 0.
TEST(KernelDeviceKind, VlanFilteringFile) {
  struct Case {
    std::optional<std::string> file;  // none: no such file
    long value;
  } cases[] = {
      {"1\n", 1}, {"0\n", 0}, {" 1 \n", 1}, {"0x1\n", 1}, {"010\n", 8},
      {"1\n0\n", 0},  // the last line counts
      {"", 0}, {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    KernelRig rig;
    rig.bridge("br0", c.file);
    EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_parse("br0"), c.value) << c.file.value_or("none");
    // A file that does not exist is never read; only an existing one produces a read entry.
    EXPECT_EQ(rig.sys().logged("read ").size(), c.file ? 1u : 0u);
  }
  // A file that cannot be read counts as 0; not an error.
  KernelRig rig;
  // An unreadable file still counts as existing for is_file, so it is read; the read throws an IO
  // error, which is taken as 0.
  rig.bridge("br0", std::nullopt);
  rig.sys().unreadable.insert("/sys/class/net/br0/bridge/vlan_filtering");
  EXPECT_EQ(rig.kern.kern_dev_vlan_filtering_parse("br0"), 0);
  // An empty line is no integer literal.
  rig.bridge("br0", "1\n\n");
  rig.sys().unreadable.clear();
  nv::Error e = error_of([&] { rig.kern.kern_dev_vlan_filtering_parse("br0"); });
  EXPECT_EQ(e.message(), "invalid literal for int() with base 0: ''");
}

// A 0x or 0X prefix means hex, and 0o, 0b or a bare leading 0 mean octal or binary. A sign and
// surrounding blanks are allowed, even a blank after the sign ("- 1" is -1). A digit outside the
// base ("08", "0b2") fails, as do a prefix without digits, an "L" suffix, underscores, inner
// blanks and a doubled sign.
TEST(KernelText, IntegerLiteralWithItsBaseFromItsPrefix) {
  // Checked against int(text, 0) of the interpreter.
  const std::pair<const char*, long> good[] = {
      {"1", 1},      {"0x1f", 31}, {"0X1F", 31}, {"017", 15}, {"0o17", 15}, {"0b11", 3},
      {"0", 0},      {"00", 0},    {" 1 ", 1},   {"+1", 1},   {"- 1", -1},  {"-0x10", -16},
  };
  for (const auto& [text, value] : good) EXPECT_EQ(nv::parse_int_base0(text), value) << text;
  // Each rejected text raises a Value error whose message quotes the text exactly as given.
  for (const char* text : {"08", "1L", "", "0x", "1_0", "0b2", "--1", "1 0", "0 x1"}) {
    nv::Error e = error_of([&] { nv::parse_int_base0(text); });
    EXPECT_EQ(e.kind(), ErrorKind::Value) << text;
    EXPECT_EQ(e.message(), std::string("invalid literal for int() with base 0: '") + text + "'");
  }
}

// The two header lines are skipped. Each row is "name | vid | lower", split on "|". "short" has
// only two fields and is not stored. The second "my111" row replaces the first, and its fourth
// field is ignored. "vlan0" is stored with id 0.
const char kVlanConfig[] =
    "VLAN Dev name\t | VLAN ID\n"
    "Name-Type: VLAN_NAME_TYPE_RAW_PLUS_VID_NO_PAD\n"
    "swp2s0.200     | 200  | swp2s0\n"
    "my111          | 111  | br0\n"
    "short          | 5\n"
    "vlan0          | 0  | swp1\n"
    "my111          | 112  | br1  | extra\n";

TEST(KernelVlanDevices, TableReadOnceFromProc) {
  KernelRig rig;
  rig.sys().files["/proc/net/vlan/config"] = kVlanConfig;
  EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("swp2s0.200"), std::make_pair(200L, std::string("swp2s0")));
  // A later line replaces an earlier one; a fourth field is not read.
  EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("my111"), std::make_pair(112L, std::string("br1")));
  // A row with fewer than three fields is not stored, and "swp2s0" appears only as a lower device,
  // never as a row's name.
  EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("short"), std::nullopt);
  EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("swp2s0"), std::nullopt);
  EXPECT_EQ(rig.kern.caches.kern_vlan_dev_cache->at("swp2s0.200")->text(),
            "dev: swp2s0.200 vid: 200 atlink: swp2s0");
  // Three entries remain: swp2s0.200, my111 and vlan0.
  EXPECT_EQ(rig.kern.caches.kern_vlan_dev_cache->size(), 3u);
  EXPECT_EQ(rig.sys().count("read /proc/net/vlan/config"), 1);
}

TEST(KernelVlanDevices, MissingShortOrBadFiles) {
  struct Case {
    std::optional<std::string> file;
    bool unreadable;
    size_t entries;
  } cases[] = {
      {std::nullopt, false, 0},
      {std::string(nvtest::kVlanConfigHeader), false, 0},
      {std::string("VLAN Dev name | VLAN ID\n"), false, 0},
      {std::string(kVlanConfig), true, 0},
  };
  for (const auto& c : cases) {
    KernelRig rig;
    if (c.file) rig.sys().files["/proc/net/vlan/config"] = *c.file;
    if (c.unreadable) rig.sys().unreadable.insert("/proc/net/vlan/config");
    EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("my111"), std::nullopt);
    // The table counts as built even when the file is missing, header-only or unreadable. Because
    // of that flag, later changes to the file are never read.
    EXPECT_TRUE(*rig.kern.caches.kern_vlan_dev_cache_created);
    EXPECT_EQ(rig.kern.caches.kern_vlan_dev_cache->size(), c.entries);
    rig.sys().files["/proc/net/vlan/config"] = kVlanConfig;  // not read again
    rig.sys().unreadable.clear();
    EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("my111"), std::nullopt);
  }

  // A VLAN id that is no number fails the build; what came before stays and
  // the file is not read again.
  KernelRig rig;
  // Rows are stored in file order until one fails: my111 is stored, "1x" throws a base-10 Value
  // error, and my2 after it is never stored. The built flag keeps the file from being read again.
  rig.sys().files["/proc/net/vlan/config"] =
      std::string(nvtest::kVlanConfigHeader) + "my111 | 111 | br0\nbad | 1x | br0\nmy2 | 2 | br0\n";
  nv::Error e = error_of([&] { rig.kern.kern_get_vlan_and_atlink("my2"); });
  EXPECT_EQ(e.message(), "invalid literal for int() with base 10: '1x'");
  EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("my111"), std::make_pair(111L, std::string("br0")));
  EXPECT_EQ(rig.kern.kern_get_vlan_and_atlink("my2"), std::nullopt);
  EXPECT_EQ(rig.sys().count("read /proc/net/vlan/config"), 1);
}

// A VLAN device found in the table resolves one level down: its lower device's kind and name, with
// its own id in place of the parent VLAN. A lower device that is itself a VLAN device is not
// resolved further. A VLAN device missing from the table, or with id 0, comes back as itself with
// the parent VLAN. Every other kind passes its name and parent VLAN through.
TEST(KernelVlanDevices, BaseDeviceOneLevelDown) {
  KernelRig rig;
  rig.ports({"swp1", "swp2"});
  rig.bridge("br1", "1\n");
  rig.bond("bond1", "swp3 swp4\n");
  rig.vlan_device("vlan100", 100, "br1");
  rig.vlan_device("swp1.100", 100, "swp1");
  rig.vlan_device("bond1.100", 100, "bond1");
  rig.vlan_device("vlan0", 0, "br1");
  rig.vlan_device("swp1.100.200", 200, "swp1.100");
  rig.link("vlan999", "vlan protocol 802.1Q id 999");  // not in the table
  rig.link("vx0", "vxlan id 42");
  struct Case {
    const char* dev;
    long parent_vlan;
    const char* base;
  } cases[] = {
      {"vlan100", -1, "bridge br1 100"},
      {"vlan100", 200, "bridge br1 100"},  // its own id, not the one it is seen in
      {"swp1.100", -1, "swp swp1 100"},
      {"bond1.100", -1, "bond bond1 100"},
      {"vlan999", 5, "vlan vlan999 5"},
      {"vlan0", 5, "vlan vlan0 5"},
      {"swp1.100.200", -1, "vlan swp1.100 200"},
      {"bond1", 5, "bond bond1 5"},
      {"br1", -1, "bridge br1 -1"},
      {"swp2", 3, "swp swp2 3"},
      {"vx0", -1, "vxlan vx0 -1"},
      {"nosuch", -1, "unk nosuch -1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(rig.kern.kern_base_dev_kind_get(c.dev, c.parent_vlan)), c.base) << c.dev;
  // All twelve lookups share one read of the VLAN table.
  EXPECT_EQ(rig.sys().count("read /proc/net/vlan/config"), 1);
}

// The VLAN table is built only when a device's kind is "vlan". Lookups of a bridge and a
// front-panel port leave it unbuilt and unread.
TEST(KernelVlanDevices, TableReadOnlyForADeviceOfKindVlan) {
  KernelRig rig;
  rig.ports({"swp1"});
  rig.bridge("br0", std::nullopt);
  rig.sys().files["/proc/net/vlan/config"] = kVlanConfig;
  rig.kern.kern_base_dev_kind_get("br0");
  rig.kern.kern_base_dev_kind_get("swp1");
  EXPECT_FALSE(*rig.kern.caches.kern_vlan_dev_cache_created);
  EXPECT_EQ(rig.sys().count("read /proc/net/vlan/config"), 0);
}

// Slaves are split on any run of blanks, tabs or newlines and read again on every call, so a
// changed file shows at once.
TEST(KernelBond, SlavesReadOnEveryCall) {
  KernelRig rig;
  rig.bond("bond1", "swp3 swp4\n");
  EXPECT_EQ(nvtest::joined(rig.kern.expand_kern_bond("bond1")), "swp3 swp4");
  rig.sys().files["/sys/class/net/bond1/bonding/slaves"] = "swp3\n\tswp5  swp6 \n";
  EXPECT_EQ(nvtest::joined(rig.kern.expand_kern_bond("bond1")), "swp3 swp5 swp6");
  EXPECT_EQ(rig.sys().count("read /sys/class/net/bond1/bonding/slaves"), 2);

  // Each case yields no slaves: an empty file, no file, an unreadable file, or no bonding
  // directory at all.
  struct Case {
    bool dir;
    std::optional<std::string> slaves;
    bool unreadable;
  } no_slaves[] = {
      {true, std::string(""), false},
      {true, std::nullopt, false},
      {true, std::string("swp3 swp4\n"), true},
      {false, std::string("swp3 swp4\n"), false},
  };
  for (const auto& c : no_slaves) {
    KernelRig r;
    if (c.dir) r.sys().dirs.insert("/sys/class/net/bond2/bonding/");
    if (c.slaves) r.sys().files["/sys/class/net/bond2/bonding/slaves"] = *c.slaves;
    if (c.unreadable) r.sys().unreadable.insert("/sys/class/net/bond2/bonding/slaves");
    // A missing or unreadable slaves file gives an empty list instead of an error. Without the
    // bonding directory (with its trailing slash), the file is not even read.
    EXPECT_TRUE(r.kern.expand_kern_bond("bond2").empty());
    // Without a bonding directory no file is read.
    EXPECT_EQ(r.sys().logged("read ").size(), c.dir ? 1u : 0u);
  }
}

}  // namespace
