// mcast_core: the comparison of one kernel route with the hardware route of
// the same key.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/text.h"

#include "mcast_core/asic.h"

namespace nv {

namespace {

constexpr std::string_view kTermDev = "ipmr-lo";

// The notes, each made once and shared by every route that carries it;
// never destroyed, as routes may hold them until the very end.
const SharedText& note(int which) {
  static const SharedText::Lasting* const texts = new const SharedText::Lasting[5]{
      SharedText::Lasting("kernel IIF does not match hw IIF"),
      SharedText::Lasting("hw has OIFs not in the kernel"),
      SharedText::Lasting("kernel has OIFs not in the hw"),
      SharedText::Lasting("hw has L2-OIFs not in the kernel"),
      SharedText::Lasting("kernel has L2-OIFs not in the hw")};
  static const SharedText notes[] = {texts[0], texts[1], texts[2], texts[3], texts[4]};
  return notes[which];
}

// a minus b is not empty, for two sides' port names (in any order, with
// repeats).  Small sides are searched through; a larger b is put in a set.
bool has_more(const PortNames& a, const PortNames& b) {
  if (a.size() * b.size() <= 256) {
    for (size_t i = 0; i < a.size(); ++i) {
      const std::string_view n = a.name(i);
      bool found = false;
      for (size_t j = 0; j < b.size() && !found; ++j) found = b.name(j) == n;
      if (!found) return true;
    }
    return false;
  }
  std::unordered_set<std::string_view> in_b;
  in_b.reserve(b.size());
  for (size_t j = 0; j < b.size(); ++j) in_b.insert(b.name(j));
  for (size_t i = 0; i < a.size(); ++i)
    if (!in_b.count(a.name(i))) return true;
  return false;
}

// Hints for the comparison's lookups, which would otherwise wait on memory
// one step after another: the route's place in its table, then its
// group's, then the group's target names, each fetched into the cache a
// step at a time while the comparison's other work runs, a step once what
// the step before fetched is there.  Nothing is read for an answer (the
// lookups are made where the comparison makes them), and nothing from the
// host's objects.  Worth about a sixth of the warm comparison pass (see
// bench/README.md).
class Ahead {
 public:
  Ahead(const std::optional<MrouteMap>& routes, const std::optional<ReplicationGroupMap>& groups,
        std::string_view key)
      : routes_(routes), groups_(groups), key_(key) {
    if (routes_) routes_->prefetch_slot(key_);
  }
  // The route was found.
  void found(const Hmroute& route) {
    route_ = &route;
    if (groups_) groups_->prefetch_slot(route.grp);
    route.iif_mismatch.prefetch_store();
    route.oil_mismatch.prefetch_store();
  }
  // The next step.
  void next() {
    switch (step_++) {
      case 0:
        if (routes_) routes_->prefetch_entry(key_);
        break;
      case 1:
        if (routes_) routes_->prefetch_held(key_);
        break;
      case 2:
        if (route_ && groups_) groups_->prefetch_entry(route_->grp);
        break;
      case 3:
        if (route_ && groups_) groups_->prefetch_held(route_->grp);
        break;
      case 4:
        if (!route_) break;
        route_->iif_mismatch.prefetch_end();
        route_->oil_mismatch.prefetch_end();
        if (groups_)
          if (const Ref<ReplicationGroup> group = groups_->peek_native(route_->grp).value)
            group->prefetch_target_names();
        break;
      default:
        break;
    }
  }

 private:
  const std::optional<MrouteMap>& routes_;
  const std::optional<ReplicationGroupMap>& groups_;
  std::string_view key_;
  const Hmroute* route_ = nullptr;  // held by the comparison
  int step_ = 0;
};

}  // namespace

void Asic::expand_kern_dev_here(const std::optional<std::string>& grp, const std::string& orig_dev,
                                long parent_vlan) {
  expand_kern_dev(grp, orig_dev, parent_vlan);
}

void Asic::new_tmp_encaps() {
  // A set that no one else holds and that the host has never reached is
  // known to no one but the attribute, so emptying it in its place makes it
  // as new as a new one.
  if (tmp_encaps && tmp_encaps->holders() == 1 && !tmp_encaps->held_by_host())
    tmp_encaps->clear_native();
  else
    tmp_encaps = Set<std::string>();
}

// The steps of the route comparison, each where the host's code can run
// (the kernel side's outside objects and caches, the OIL, the host's
// checks): what the comparison uses across them is held.  `ahead` only
// fetches what comes next into the cache (see Ahead).
Value Asic::mroute_eq(std::string_view key, const std::string& iif, const TextIterable& oil,
                      PeerChecks& ul_mcast) {
  static const MethodName kKeySplit("_key_to_sip_dip");
  static const MethodName kTermDevName("TERM_DEV");
  static const MethodName kBaseDev("_kern_base_dev_kind_get");
  static const MethodName kExpandDev("_expand_kern_dev");
  Ahead ahead(mroutes, replication_groups, key);
  std::optional<std::string_view> src, grp;
  std::string split[2];  // what the object's own split gave
  if (dispatch_.own(kKeySplit)) {
    if (const std::optional<KeyViews> parts = key_views(key)) {
      src = parts->src;
      grp = parts->grp;
    }
  } else {
    const std::vector<Value> parts = unpack_result(dispatch_.call(kKeySplit, {std::string(key)}), 3);
    for (int i = 0; i < 2; ++i)
      if (!parts[i + 1].is_none()) {
        split[i] = text_result(parts[i + 1], kKeySplit.name);
        (i == 0 ? src : grp) = split[i];
      }
  }
  const bool from_any = src && *src == "0.0.0.0";
  ahead.next();

  if (policy_.peer_pairing) {
    if (env_.orig_dev->contains(iif) && !from_any) {
      if (oil.empty()) return Value::boolean(true);
      return ul_mcast.check_orig_mroute(env_.self, src ? Value(*src) : Value(),
                                         grp ? Value(*grp) : Value());
    }
    if (from_any && oil.contains(dispatch_.calls ? text_result(dispatch_.calls->attr(kTermDevName),
                                                                kTermDevName.name)
                                                  : std::string(kTermDev)))
      return ul_mcast.check_term_mroute(src ? Value(*src) : Value(), grp ? Value(*grp) : Value());
  }
  ahead.next();

  const Ref<Hmroute> route = need(mroutes, "mroutes").lookup_text(key).value;
  if (!route) return Value::boolean(true);
  ahead.found(*route);
  // A key without the route form has no group: the expansion is asked
  // about None, as the host's own code would.
  GroupMac mac(grp ? std::optional<std::string_view>(*grp) : std::nullopt);

  // The working sets, kept from call to call for their memory unless a
  // comparison is already running (the host's code can run inside one).
  CompareSets own;
  CompareSets& sets = compare_sets_busy_ ? own : compare_sets_;
  struct Busy {
    bool& flag;
    bool was;
    ~Busy() { flag = was; }
  } busy{compare_sets_busy_, compare_sets_busy_};
  compare_sets_busy_ = true;
  CompareNames& kern_l2 = sets.kern_l2;
  CompareNames& kern_l3 = sets.kern_l3;
  CompareNames& hw_l3 = sets.hw_l3;
  CompareNames& hw_l2 = sets.hw_l2;
  kern_l2.clear();
  kern_l3.clear();
  hw_l3.clear();
  hw_l2.clear();

  const KernBaseDev base = self_.kern_base_dev_kind_get(iif);
  ahead.next();
  new_tmp_encaps();
  // The IIF's expansion resolves it as the line above does (nothing runs in
  // between that could change the answer), where both are our own.
  if (dispatch_.own(kExpandDev) && dispatch_.own(kBaseDev)) expand_base_dev(mac, base);
  else self_.expand_kern_dev(mac, iif);
  ahead.next();
  std::string first_member;
  bool first = true;
  {
    Set<std::string> iif_names = need(tmp_encaps, "tmp_encaps");
    const bool bridge = base.code == DevKind::bridge;
    iif_names.read_each([&](const std::string& n) {
      if (first) first_member = n;
      first = false;
      if (bridge) kern_l2.add(std::string_view(n).substr(0, n.find('.')));
    });
    if (policy_.compare_iif && !first) iif_names.erase(first_member);
  }

  if (policy_.compare_iif) {
    std::optional<long> kern_iif = kernel_iif_to_hw_iif(base, first_member);
    if (!kern_iif || *kern_iif != route->iif) route->iif_mismatch.push_back(note(0));
  }
  ahead.next();

  std::string oif_name;
  oil.for_each([&](const TextIterable::Item& oif) {
    if (oil.equals(oif, iif)) return;
    oif_name.assign(oif.text);
    new_tmp_encaps();
    // As _expand_kern_dev resolves it: with its parent VLAN, -1.
    if (dispatch_.own(kExpandDev)) expand_base_dev(mac, self_.kern_base_dev_kind_get(oif_name, -1));
    else self_.expand_kern_dev(mac, oif_name);
    need(tmp_encaps, "tmp_encaps").read_each([&](const std::string& n) { kern_l3.add(n); });
    ahead.next();
  });

  // The group's names, or, while the host holds its lists, names read
  // from them, or the sets that the group's object gives where it has its
  // own get_l3_linux_encaps or get_l2_linux_encaps; the group is held while
  // they are compared, and nothing of the host's runs once they are taken.
  static constexpr const char* kL3 = "get_l3_linux_encaps";
  static constexpr const char* kL2 = "get_l2_linux_encaps";
  const Ref<ReplicationGroup> group =
      need(replication_groups, "replication_groups").lookup(route->grp).value;
  const bool group_own = group && !host_method(*group, kL3) && !host_method(*group, kL2);
  std::optional<ReplicationGroup::TargetNames> targets =
      group_own ? group->target_names() : std::nullopt;
  if (!targets) {
    auto take = [&](const char* method, const EncapList& list, CompareNames& out) {
      if (!host_method(*group, method)) return add_target_names(list, out);
      const Value given = call_record_method(*group, method, {});
      for (const Value& name : items(given)) out.add(text_result(name, method));
    };
    if (group) {
      take(kL3, group->l3_encaps, hw_l3);
      take(kL2, group->l2_encaps, hw_l2);
    }
    targets = ReplicationGroup::TargetNames{hw_l3.view(), hw_l2.view()};
  }
  const PortNames kl3 = kern_l3.view(), kl2 = kern_l2.view();
  if (has_more(targets->l3, kl3)) route->oil_mismatch.push_back(note(1));
  if (has_more(kl3, targets->l3)) route->oil_mismatch.push_back(note(2));
  if (has_more(targets->l2, kl2)) route->oil_mismatch.push_back(note(3));
  if (has_more(kl2, targets->l2)) route->oil_mismatch.push_back(note(4));

  return Value::boolean(route->iif_mismatch.empty() && route->oil_mismatch.empty());
}

}  // namespace nv
