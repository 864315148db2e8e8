// The checker's core on large simulated XGS switches, alone: every outside
// component is an in-memory fake, so the figures are the readers', lookups'
// and comparison's own cost, without the interpreter or real programs.
//
// BM_AsicConstruct: construction on a switch made here, at scale s: 256*s
// ports, 4096*s VLAN translations, 4096*s L3 interfaces, 16384*s replication
// groups (8 L3 targets and 1 L2 target each) and 32768*s routes.  VLAN ids
// stay within 1..4094 at every scale.
//
// BM_MrouteEqWarm: the route comparison over every kernel route of the large
// switch of simswitch/large.py with its kernel (simswitch/large_kernel.py),
// read from the file the build generates from them (LARGE_SWITCH_JSON, or
// the path in $NORVASK_LARGE_SWITCH); one pass fills the kernel caches, and
// each timed pass must read nothing of the kernel.  The routes' notes are
// cleared, untimed, before each pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "xgs_tables/xgs_asic.h"
#include "common/services.h"

namespace {

using nv::ShellOutput;

constexpr long kMaxVlan = 4094;

// --- the switch's shell answers

struct SwitchData {
  int scale = 1;
  long ports = 0, xlates = 0, intfs = 0, groups = 0, routes = 0;
  long vlans_used = 0;  // VLAN ids 1..vlans_used carry L3 interfaces
  std::unordered_map<std::string, std::shared_ptr<const std::string>> outputs;
  std::unordered_map<std::string, std::string> linux_of;  // ASIC port -> Linux port
  std::vector<std::string> linux_ports;
  std::map<long, std::string> vrf_names;
};

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  out.append(buf, static_cast<size_t>(n));
}

std::string port_name(long i) { return "xe" + std::to_string(i); }

// VLAN of L3 interface i (0-based); interfaces share VLANs.
long intf_vlan(const SwitchData& d, long i) { return 1 + i % d.vlans_used; }

std::unique_ptr<SwitchData> make_switch(int scale) {
  auto d = std::make_unique<SwitchData>();
  d->scale = scale;
  d->ports = 256L * scale;
  d->xlates = 4096L * scale;
  d->intfs = 4096L * scale;
  d->groups = 16384L * scale;
  d->routes = 32768L * scale;
  d->vlans_used = std::min(kMaxVlan, 2047L * scale);
  auto put = [&](std::string cmd, std::string text) {
    d->outputs[std::move(cmd)] = std::make_shared<const std::string>(std::move(text));
  };

  // Port map: the port name has no heading, so each row's logical port
  // stands one word after the heading's "logical".
  std::string s;
  s += "      pipe   logical  physical  idb_port  mmu_port  ucode_port  flex  lanes\n";
  for (long i = 0; i < d->ports; ++i) {
    appendf(s, "  %-6s  %ld  %8ld  %8ld  %8ld  %8ld  %10ld    No      4\n", port_name(i).c_str(),
            i / 64, i + 1, i * 4 + 1, i + 1, i, i * 4);
    std::string linux_port = "swp" + std::to_string(i + 1);
    d->linux_of[port_name(i)] = linux_port;
    d->linux_ports.push_back(linux_port);
  }
  put("show portmap", std::move(s));

  s.clear();
  for (long i = 0; i < d->ports; ++i)
    appendf(s, "Port %s default VLAN is %ld\n", port_name(i).c_str(), 1 + i % kMaxVlan);
  put("pvlan show", std::move(s));

  s.clear();
  appendf(s, "Free L3INTF entries: %ld\n", 16384 - d->intfs);
  s += "Unit  Intf  VRF Group VLAN    Source Mac     MTU TTL Tunnel InnerVlan  NATRealm\n";
  s += "------------------------------------------------------------------------------\n";
  for (long i = 0; i < d->intfs; ++i)
    appendf(s, "0     %-5ld 0   0     %-5ld   00:1b:21:%02lx:%02lx:%02lx  9216  0   0      0          0\n",
            i + 1, intf_vlan(*d, i), (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
  put("l3 intf show", std::move(s));

  // Translations sit on the VLANs the L3 interfaces use, so some L3 targets
  // find one and skip the VLAN's untagged test.
  s.clear();
  for (long j = 0; j < d->xlates; ++j) {
    long lport = 1 + j % d->ports;
    long ivid = 1 + (j * 7) % d->vlans_used;
    long evid = 1 + (j * 13 + 5) % kMaxVlan;
    appendf(s,
            "modid = 0 port = %ld, old_vid=%ld, new_vid=%ld, prio=-1, key_type=port_ovid, "
            "outer_tpid=0x8100\n",
            lport, evid, ivid);
  }
  put("vlan translate show", std::move(s));

  put("sc L3IngressMode", "0x0\n");

  s.clear();
  appendf(s, "Multicast entries in use: %ld\n", d->groups);
  for (long g = 0; g < d->groups; ++g) {
    appendf(s, "Group 0x%lx (IP)\n", 0x2000000L | g);
    for (long k = 0; k < 8; ++k)
      appendf(s, "\tport %s, encap id %ld\n", port_name((g * 5 + k * 31) % d->ports).c_str(),
              1 + (g * 8 + k) % d->intfs);
    appendf(s, "\tport %s, encap id -1\n", port_name((g * 3 + 7) % d->ports).c_str());
  }
  put("multicast show", std::move(s));

  // Addresses are two-word headings, so the columns after them sit 2 (MC)
  // and 4 (the rest) words before their heading words.
  d->vrf_names = {{0, "default"}, {1, "red"}, {2, "green"}, {3, "blue"}};
  s.clear();
  s += "SRC IP ADDRESS   MC IP ADDRESS    VLAN  MOD PORT V GROUP      VRF CLASS HIT\n";
  s += "---------------- ---------------- ----- --- ---- - ---------- --- ----- ---\n";
  for (long r = 0; r < d->routes; ++r) {
    long g = r % d->groups;
    appendf(s, "10.%ld.%ld.%ld  239.%ld.%ld.%ld  %ld  0  0  1  %s%lx  %ld  0  y\n",
            (r >> 16) & 0xff, (r >> 8) & 0xff, r & 0xff, 1 + (r % 7), (r >> 8) & 0xff,
            (r * 3) & 0xff, intf_vlan(*d, g % d->intfs), (r & 1) ? "0x" : "", g, r % 4);
  }
  put("ipmc table show", std::move(s));

  // Every VLAN id, with four untagged ports each.
  const std::string listing_head =
      "                 ena/        speed/ link auto    STP                  lrn  inter   max   "
      "cut   loop\n"
      "           port  link  Lns   duplex scan neg?   state   pause  discrd ops   face frame  "
      "thru? back\n";
  for (long v = 1; v <= kMaxVlan; ++v) {
    std::string list, listing = listing_head;
    for (long k = 0; k < 4; ++k) {
      long p = (v * 4 + k) % d->ports;
      if (k) list += ',';
      list += port_name(p);
      appendf(listing,
              "       %s(%3ld)  up     4  10G  FD   SW  No   Forward          None    FA    "
              "XGMII  9412    No\n",
              port_name(p).c_str(), p + 1);
    }
    std::string vlan_text;
    appendf(vlan_text,
            "vlan %ld\tports cpu,xe0-xe%ld (0x0000000000000000000000000000000000000001), "
            "untagged %s (0x0000000000000000000000000000000000000000) MCAST_FLOOD_UNKNOWN\n",
            v, d->ports - 1, list.c_str());
    put("vlan show " + std::to_string(v), std::move(vlan_text));
    put("ports " + list, std::move(listing));
  }
  return d;
}

const SwitchData& switch_at(int scale) {
  static std::map<int, std::unique_ptr<SwitchData>> made;
  auto& slot = made[scale];
  if (!slot) slot = make_switch(scale);
  return *slot;
}

// --- the outside components

class FakeShell : public nv::DiagShell {
 public:
  explicit FakeShell(const SwitchData& d) : d_(d) {}
  ShellOutput run(const std::string& cmd) override {
    ++commands;
    auto it = d_.outputs.find(cmd);
    if (it == d_.outputs.end()) return ShellOutput::of("Error: unknown command \"" + cmd + "\"\n");
    // The reply is the switch's own text, not a copy, as the host's string
    // would be; the switch outlives every reply.
    return ShellOutput(*it->second);
  }
  long gettable_int(const std::string& table, long, long, size_t, const std::string&) override {
    throw nv::ValueError("unknown memory table " + table);
  }
  long commands = 0;

 private:
  const SwitchData& d_;
};

class FakeNames : public nv::NameSet {
 public:
  explicit FakeNames(const std::vector<std::string>& names) : names_(names.begin(), names.end()) {}
  bool contains(const std::string& name) override { return names_.count(name) != 0; }

 private:
  std::unordered_set<std::string> names_;
};

class FakePortTable : public nv::PortTable {
 public:
  explicit FakePortTable(const SwitchData& d) : d_(d) {}
  std::shared_ptr<nv::NameSet> get_linux_ports() override {
    return std::make_shared<FakeNames>(d_.linux_ports);
  }
  std::string bcm2linux(const std::string& dport) override {
    auto it = d_.linux_of.find(dport);
    if (it == d_.linux_of.end()) throw nv::KeyError(dport);
    return it->second;
  }
  std::string logical2dport(long n) override { throw nv::KeyError(std::to_string(n)); }

 private:
  const SwitchData& d_;
};

class FakeVrfDb : public nv::VrfDb {
 public:
  explicit FakeVrfDb(const SwitchData& d) : d_(d) {}
  std::string vrf_id2name(long id) override {
    auto it = d_.vrf_names.find(id);
    if (it == d_.vrf_names.end()) throw nv::KeyError(std::to_string(id));
    return it->second;
  }

 private:
  const SwitchData& d_;
};

// No daemon debug file and no pairing tool on this switch.
class FakeSystem : public nv::System {
 public:
  std::optional<std::string> capture(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  int shell(const std::string&) override { return 0; }
  bool is_file(const std::string&) override { return false; }
  bool is_dir(const std::string&) override { return false; }
  std::string read_file(const std::string& path) override {
    throw nv::Error(nv::ErrorKind::IO, "No such file or directory: " + path, 2);
  }
  std::vector<std::string> list_dir(const std::string&) override {
    throw nv::OSError(2, "No such file or directory");
  }
};

class NullConsole : public nv::Console {
 public:
  void write(std::string_view) override {}
};

class FakeDeviceList : public nv::DeviceList {
 public:
  void append(const std::string& name) override { names_.push_back(name); }
  bool contains(const std::string& name) override {
    for (const auto& n : names_)
      if (n == name) return true;
    return false;
  }

 private:
  std::vector<std::string> names_{"lo"};
};

class FakeServices : public nv::ServiceFactory {
 public:
  explicit FakeServices(const SwitchData& d) : d_(d) {}
  std::shared_ptr<nv::PortTable> make_port_table() override {
    return std::make_shared<FakePortTable>(d_);
  }
  std::shared_ptr<nv::VrfDb> make_vrf_db() override { return std::make_shared<FakeVrfDb>(d_); }
  std::shared_ptr<nv::DiagShell> make_shell() override {
    shell = std::make_shared<FakeShell>(d_);
    return shell;
  }
  std::shared_ptr<FakeShell> shell;

 private:
  const SwitchData& d_;
};

// What a construction of the switch must have read; a wrong figure would
// time a reader that gave up early.
std::string check(const SwitchData& d, const nv::Asic& a) {
  auto want = [](const char* what, size_t got, long expected) -> std::string {
    if (static_cast<long>(got) == expected) return "";
    return std::string(what) + ": " + std::to_string(got) + " read, " +
           std::to_string(expected) + " expected";
  };
  std::string err;
  if (err.empty()) err = want("ports", a.portmap->size(), d.ports);
  if (err.empty()) err = want("L3 interfaces", a.l3_intfs->size(), d.intfs);
  if (err.empty()) err = want("VLAN translations", a.vlan_xlate->size(), d.xlates);
  if (err.empty()) err = want("replication groups", a.replication_groups->size(), d.groups);
  if (err.empty()) err = want("routes", a.mroutes->size(), d.routes);
  if (err.empty() && a.vlans->empty()) err = "no VLAN was read";
  return err;
}

void BM_AsicConstruct(benchmark::State& state) {
  const SwitchData& d = switch_at(static_cast<int>(state.range(0)));
  auto system = std::make_shared<FakeSystem>();
  auto console = std::make_shared<NullConsole>();
  auto orig_dev = std::make_shared<FakeDeviceList>();
  long commands = 0;
  size_t vlans = 0;
  for (auto _ : state) {
    FakeServices services(d);
    auto asic = std::make_unique<nv::XgsAsic>(nv::Asic::Env{system, console, orig_dev, nv::Value(), nullptr});
    asic->construct(services, false);
    state.PauseTiming();
    if (std::string err = check(d, *asic); !err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
    commands = services.shell->commands;
    vlans = asic->vlans->size();
    asic.reset();  // tearing the tables down is not construction
    state.ResumeTiming();
  }
  state.counters["routes"] = static_cast<double>(d.routes);
  state.counters["groups"] = static_cast<double>(d.groups);
  state.counters["vlans_read"] = static_cast<double>(vlans);
  state.counters["shell_cmds"] = static_cast<double>(commands);
}
BENCHMARK(BM_AsicConstruct)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- the large switch of simswitch/large.py, with its kernel

struct KernelRoute {
  std::string key, iif;
  std::vector<std::string> oil;
};

struct LargeSwitch {
  std::string error;  // why it could not be loaded
  SwitchData hw;      // shell outputs, ports and VRFs
  std::unordered_map<std::string, std::string> commands;  // argv joined by blanks
  std::unordered_map<std::string, std::string> files;
  std::unordered_map<std::string, std::vector<std::string>> dirs;
  std::vector<KernelRoute> routes;
};

const LargeSwitch& large_switch() {
  static const LargeSwitch d = [] {
    LargeSwitch d;
    const char* env = std::getenv("NORVASK_LARGE_SWITCH");
    const std::string path = env && *env ? env : LARGE_SWITCH_JSON;
    std::ifstream in(path);
    if (!in) {
      d.error = "cannot read " + path;
      return d;
    }
    const nlohmann::json j = nlohmann::json::parse(in);
    for (const auto& [cmd, text] : j.at("shell").items())
      d.hw.outputs[cmd] = std::make_shared<const std::string>(text.get<std::string>());
    for (const auto& pair : j.at("ports")) {
      d.hw.linux_of[pair.at(0).get<std::string>()] = pair.at(1).get<std::string>();
      d.hw.linux_ports.push_back(pair.at(1).get<std::string>());
    }
    for (const auto& [id, name] : j.at("vrfs").items())
      d.hw.vrf_names[std::stol(id)] = name.get<std::string>();
    for (const auto& [cmd, text] : j.at("commands").items()) d.commands[cmd] = text.get<std::string>();
    for (const auto& [file, text] : j.at("files").items()) d.files[file] = text.get<std::string>();
    for (const auto& [dir, names] : j.at("dirs").items())
      d.dirs[dir] = names.get<std::vector<std::string>>();
    for (const auto& r : j.at("routes"))
      d.routes.push_back({r.at(0).get<std::string>(), r.at(1).get<std::string>(),
                          r.at(2).get<std::vector<std::string>>()});
    return d;
  }();
  return d;
}

// The kernel's commands, files and directories, counting every read.
class FakeKernel : public nv::System {
 public:
  explicit FakeKernel(const LargeSwitch& d) : d_(d) {}
  std::optional<std::string> capture(const std::vector<std::string>& argv) override {
    ++reads;
    std::string cmd;
    for (const auto& a : argv) cmd += (cmd.empty() ? "" : " ") + a;
    auto it = d_.commands.find(cmd);
    if (it == d_.commands.end()) return std::nullopt;  // fails, as for an unknown device
    return it->second;
  }
  int shell(const std::string&) override {
    ++reads;
    return 0;
  }
  bool is_file(const std::string& path) override {
    ++reads;
    return d_.files.count(path) != 0;
  }
  bool is_dir(const std::string& path) override {
    ++reads;
    return d_.dirs.count(path) != 0;
  }
  std::string read_file(const std::string& path) override {
    ++reads;
    auto it = d_.files.find(path);
    if (it == d_.files.end())
      throw nv::Error(nv::ErrorKind::IO, "No such file or directory: " + path, 2);
    return it->second;
  }
  std::vector<std::string> list_dir(const std::string& path) override {
    ++reads;
    auto it = d_.dirs.find(path);
    if (it == d_.dirs.end()) throw nv::OSError(2, "No such file or directory");
    return it->second;
  }
  long reads = 0;

 private:
  const LargeSwitch& d_;
};

// No route of the large switch belongs to a switch pair.
class NoPeer : public nv::PeerChecks {
 public:
  nv::Value check_orig_mroute(const nv::Value&, const nv::Value&, const nv::Value&) override {
    throw nv::Error(nv::ErrorKind::Runtime, "check_orig_mroute called");
  }
  nv::Value check_term_mroute(const nv::Value&, const nv::Value&) override {
    throw nv::Error(nv::ErrorKind::Runtime, "check_term_mroute called");
  }
};

void BM_MrouteEqWarm(benchmark::State& state) {
  const LargeSwitch& d = large_switch();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  auto kernel = std::make_shared<FakeKernel>(d);
  auto peer = std::make_shared<NoPeer>();
  FakeServices services(d.hw);
  auto asic = std::make_unique<nv::XgsAsic>(nv::Asic::Env{
      kernel, std::make_shared<NullConsole>(), std::make_shared<FakeDeviceList>(), nv::Value(), nullptr});
  asic->construct(services, false);
  if (asic->mroutes->size() != d.routes.size()) {
    state.SkipWithError("the hardware routes are not the kernel's");
    return;
  }
  kernel->reads = 0;
  long agree = 0;
  std::vector<nv::TextList> oils;
  for (const KernelRoute& r : d.routes) oils.emplace_back(r.oil);
  for (size_t i = 0; i < d.routes.size(); ++i)
    if (asic->mroute_eq(d.routes[i].key, d.routes[i].iif, oils[i], *peer).number) ++agree;
  const long cold_reads = kernel->reads;
  for (auto _ : state) {
    // Every pass starts from routes without notes, so that the passes are
    // alike (notes accumulate otherwise, and with them memory).
    state.PauseTiming();
    for (auto&& [key, route] : *asic->mroutes) {
      route->iif_mismatch.clear();
      route->oil_mismatch.clear();
    }
    state.ResumeTiming();
    for (size_t i = 0; i < d.routes.size(); ++i) {
      const KernelRoute& r = d.routes[i];
      benchmark::DoNotOptimize(asic->mroute_eq(r.key, r.iif, oils[i], *peer));
    }
    if (kernel->reads != cold_reads) {
      state.SkipWithError("a warm pass read the kernel");
      break;
    }
  }
  state.counters["routes"] = static_cast<double>(d.routes.size());
  state.counters["agree"] = static_cast<double>(agree);
  state.counters["cold_kernel_reads"] = static_cast<double>(cold_reads);
  state.counters["warm_kernel_reads"] = static_cast<double>(kernel->reads - cold_reads);
}
// $NORVASK_BENCH_PASSES fixes the number of timed passes, so that two
// builds can be compared by the work they do (perf stat) on a noisy machine.
benchmark::internal::Benchmark* const mroute_eq_warm = [] {
  auto* b = benchmark::RegisterBenchmark("BM_MrouteEqWarm", BM_MrouteEqWarm)
                ->Unit(benchmark::kMillisecond);
  const char* passes = std::getenv("NORVASK_BENCH_PASSES");
  if (passes && std::atoi(passes) > 0) return b->Iterations(std::atoi(passes));
  return b->MinTime(2.0);
}();

}  // namespace

BENCHMARK_MAIN();
