#include "mcast_core/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/text.h"

namespace nv {

std::string PortmapEntry::text() const {
  return "dport: " + dport + ", lport: " + std::to_string(logical_port) +
         ", linux_port: " + (linux_port ? *linux_port : std::string("None")) +
         ", port_vid: " + std::to_string(port_vid);
}

std::string VlanXlate::text() const {
  return "lport: " + std::to_string(lport) + ", ivid: " + std::to_string(ivid) +
         ", evid: " + std::to_string(evid);
}

std::string VlanEntry::text() const {
  return "vid: " + std::to_string(vid) + ", untagged_ports: " + join(untagged_dports, ",");
}

std::string Encap::text() const {
  std::string out = "port: " + linux_port;
  if (evid != kNoVlan) out += ", vlan: " + std::to_string(evid);
  return out;
}

std::string Encap::encap2swp() const {
  if (evid == kNoVlan) return linux_port;
  return with_vlan(linux_port, evid);
}

// Each target's text form and port name as the host's "%s" and e.encap2swp()
// give them: a target of the host's own subclass, or of a patched class,
// gives its own.
std::string ReplicationGroup::text() const {
  auto text = [](const Ref<Encap>& e) { return record_text(*e, "__str__", [&] { return e->text(); }); };
  std::string out;
  for (const Ref<Encap> e : l3_encaps) out += "  " + text(e) + "\n";
  if (!l2_encaps.empty()) {
    out += "  L2 replication ports:\n";
    for (const Ref<Encap> e : l2_encaps) out += "    " + text(e) + "\n";
  }
  return out;
}

static std::set<std::string> port_names(const EncapList& list) {
  std::set<std::string> out;
  for (const Ref<Encap> e : list)
    out.insert(record_text(*e, "encap2swp", [&] { return e->encap2swp(); }));
  return out;
}

std::set<std::string> ReplicationGroup::get_l3_linux_encaps() const { return port_names(l3_encaps); }
std::set<std::string> ReplicationGroup::get_l2_linux_encaps() const { return port_names(l2_encaps); }

void add_target_names(const EncapList& list, CompareNames& out) {
  auto add = [&](const Encap& e) {
    if (e.evid == kNoVlan) out.add(e.linux_port);
    else out.add_with_vlan(e.linux_port, e.evid);
  };
  // The core's own targets have no objects: only a patch of their class
  // can put the host's encap2swp in place of ours.
  if (!list.held_by_host() && !host_method<Encap>(nullptr, "encap2swp")) return list.read_each(add);
  // A target of the host's may give its name through its object, running
  // the host's code: each is held while it is asked.
  for (const Ref<Encap> e : list) {
    if (!host_method(*e, "encap2swp")) add(*e);
    else out.add(record_text(*e, "encap2swp", [&] { return e->encap2swp(); }));
  }
}

// The names' block: what it was made from (which lists, and the counts of
// changes to lists of targets and to records when it was made), the spans
// of both lists, then their chars.  Checking it reads none of the lists.
struct ReplicationGroup::NamesBlock {
  const void* l3;
  const void* l2;
  uint64_t list_changes, record_edits;
  uint32_t l3_count, l2_count;
  PortNames::Span* spans() { return reinterpret_cast<PortNames::Span*>(this + 1); }
  char* chars() { return reinterpret_cast<char*>(spans() + l3_count + l2_count); }
};

void ReplicationGroup::FreeBlock::operator()(NamesBlock* b) const { std::free(b); }

std::optional<ReplicationGroup::TargetNames> ReplicationGroup::target_names() const {
  // The block holds our own encap2swp's names: none while the class has
  // the host's in its place.
  if (host_method<Encap>(nullptr, "encap2swp")) return std::nullopt;
  NamesBlock* b = names_.get();
  if (!b || b->l3 != l3_encaps.peek() || b->l2 != l2_encaps.peek() ||
      b->list_changes != EncapList::changes || b->record_edits != record_edits) {
    names_.reset();
    b = nullptr;
    if (l3_encaps.held_by_host() || l2_encaps.held_by_host()) return std::nullopt;
    CompareNames names;
    add_target_names(l3_encaps, names);
    const size_t l3_count = names.names.size();
    add_target_names(l2_encaps, names);
    const std::vector<PortNames::Span>& spans = names.names;
    void* mem = std::malloc(sizeof(NamesBlock) + spans.size() * sizeof(PortNames::Span) +
                            names.chars.size());
    if (!mem) throw std::bad_alloc();
    b = new (mem) NamesBlock{l3_encaps.peek(), l2_encaps.peek(), EncapList::changes,
                             record_edits, static_cast<uint32_t>(l3_count),
                             static_cast<uint32_t>(spans.size() - l3_count)};
    std::copy(spans.begin(), spans.end(), b->spans());
    std::copy(names.chars.begin(), names.chars.end(), b->chars());
    names_.reset(b);
  }
  return TargetNames{PortNames{b->chars(), b->spans(), b->l3_count},
                     PortNames{b->chars(), b->spans() + b->l3_count, b->l2_count}};
}

void ReplicationGroup::prefetch_target_names() const {
  if (const char* p = reinterpret_cast<const char*>(names_.get()))
    for (int line = 0; line < 4; ++line) detail::prefetch(p + 64 * line);
}

std::string Hmroute::text() const { return text_with(std::to_string(iif)); }

std::string Hmroute::text_named_iif() const {
  return text_with(kernel_iif.is_none() ? iif_text : str(kernel_iif));
}

std::string Hmroute::text_with(std::string_view iif_shown) const {
  std::string out = route_key(vrf, sip, dip) + ", iif: ";
  out += iif_shown;
  if (!iif_mismatch.empty() || !oil_mismatch.empty()) {
    out += "\n  errors:";
    auto add = [&out](const SharedText& n) {
      out += "\n    ";
      out += n.str();
    };
    iif_mismatch.for_each(add);
    oil_mismatch.for_each(add);
  }
  return out;
}

std::string route_key(std::string_view vrf, std::string_view sip, std::string_view dip) {
  // Made in one allocation: the readers make one per row of a route listing.
  std::string key(vrf.size() + sip.size() + dip.size() + 5, ' ');
  char* p = key.data();
  auto put = [&p](std::string_view piece) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  };
  put(vrf);
  put(", (");
  put(sip);
  put(",");
  put(dip);
  put(")");
  return key;
}

}  // namespace nv
