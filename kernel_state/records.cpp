/*
 * Renders each kernel record as readable text, one line per port or field, and gives a snooping
 * entry an add_port that skips ports it already holds.
 */
#include "kernel_state/records.h"

#include <algorithm>

#include "common/text.h"

namespace nv {

std::string KernDevEntry::text() const {
  return dev + ": kind: " + kind + " vlan_filtering: " + std::to_string(vlan_filtering) + "\n";
}

std::string KernVlanDevEntry::text() const {
  return "dev: " + dev + " vid: " + std::to_string(vid) + " atlink: " + atlink;
}

std::string KernVlanEntry::text() const {
  return "vid: " + std::to_string(vid) + "\n  tagged: " + join(tagged_swp, ",") +
         "\n  untagged: " + join(untagged_swp, ",") + "\n";
}

// Linear scan, so a port added twice stays once, at its first place.
void KernMdbEntry::add_port(const std::string& dev) {
  for (const std::string& port : swp)
    if (port == dev) return;
  swp.push_back(dev);
}

std::string KernMdbEntry::text() const {
  // A VLAN of -1 (bridge without VLAN filtering) leaves the vid out.
  std::string out = vid != -1 ? "  vid: " + std::to_string(vid) + " grp: " + grp + "\n"
                              : "  grp: " + grp + "\n";
  for (const auto& p : swp) out += "    port: " + p + "\n";
  return out;
}

std::string KernMdbCache::text() const {
  std::string out = "dev: " + dev + ":\n";
  // Entries appear in the mapping's iteration order.
  for (const auto& [key, entry] : mdb_entries) out += entry->text();
  return out;
}

}  // namespace nv
