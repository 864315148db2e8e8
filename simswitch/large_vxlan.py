"""A large VXLAN dump of the daemon, built in code, for the YAML loader's
benchmark, on the simulated VXLAN switch of switches/vxlan (its module
ports, trunks and bonds).

dump() gives the text after the "#HW DUMP:" marker, in the layout of that
switch's dump, with by default:

    VNIs          4,096 (VPN 0x6000 + i, VNI 10000 + i), and the daemon's
                  reserved VPN 0x7fff; every fourth VNI names two local
                  ports, every sixteenth none, the others one
    local ports   64 VXLAN access ports: every eighth on trunk 1 or 12, the
                  others on the switch's module ports 0/1..0/12 with a VLAN
                  of their own (one in eight with none: the port's default)
    tunnels       4,096 initiators and terminators, one network port each;
                  every 64th tunnel to an IPv6 address
    routes        one host entry and one route per tunnel but every 100th
                  (its remote MACs stay unresolved); every fourth an ECMP
                  route of two next hops, one of them on a trunk
    L2 entries    100,000: three in ten local MACs, one in fifty not a
                  VXLAN port's, the rest remote MACs; MAC texts that read
                  as base-60 numbers occur as they would

It is about 15 MB.  write_node() writes it as the daemon's info file;
collector() gives a norvask.tirrow Asic that reads such a file.

    python2.7 simswitch/large_vxlan.py FILE     (writes the info file)
"""

import sys

import sim

FIRST_VPN = 0x6000
FIRST_VNI = 10000
RESERVED_VPN = 0x7fff
NO_VNI = 0xffffff
FIRST_LOCAL_PORT = 0x80000001
FIRST_NETWORK_PORT = 0x80010000
FIRST_TUNNEL = 0x4c000001
FIRST_EGRESS_IF = 100000
SOURCE_IP = '10.0.0.1'
TRUNKS = (1, 12)      # the VXLAN switch's trunks with bonds
MODULE_PORTS = 12     # its module ports 0/1..0/12

# The VXLAN switch's trunk table as its constructor reads it from "trunk
# show" and the bond file (the files lie at absolute paths; the collector
# reads neither).
BONDS = {1: {'slavePorts': ('xe2', 'xe3'), 'linuxSlavePorts': ('swp3', 'swp4'),
             'linuxIntfName': 'bond1'},
         12: {'slavePorts': ('xe10', 'xe11'), 'linuxSlavePorts': ('swp11', 'swp12'),
              'linuxIntfName': 'bond12'}}

# The tables its constructor creates empty.
TABLES = ['asicVxlanDict', 'asicTables', 'vniInfoHelperDict', 'vxlanPortHelperDict',
          'initiatorDict', 'terminatorDict', 'hostTable', 'routeTable', 'vpntoVniTable']
CHIP = 'Trident2'


def _mac(prefix, n):
    return '%02x:%02x:%02x:%02x:%02x:%02x' % (prefix, (n >> 32) & 0xff, (n >> 24) & 0xff,
                                              (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff)


def _dip(t):
    if t % 64 == 63:
        return '"2001:db8::%x"' % (t + 2)
    return '10.%d.%d.%d' % (1 + (t >> 16), (t >> 8) & 0xff, t & 0xff)


def _gports(i, nlocal):
    if i % 16 == 15:
        return []
    first = i % nlocal
    return [first, (first + 1) % nlocal] if i % 4 == 0 else [first]


def dump(vnis=4096, local_ports=64, tunnels=4096, l2_entries=100000):
    out = []
    w = out.append

    w('VPN DUMP:\n')
    for i in range(vnis) + [None]:
        vpn, vni = (RESERVED_VPN, NO_VNI) if i is None else (FIRST_VPN + i, FIRST_VNI + i)
        w('  0x%x:\n    vpn: 0x%x\n    vnid: %d\n    flags: 0x%x\n'
          '    bcm_vlan_protocol_packet_ctrl:\n      igmp_report_leave_action: %d\n'
          '      arp_reply_action: %d\n'
          % (vpn, vpn, vni, 8 if i is None else 0, 0 if i is None else i % 3,
             0 if i is None else i % 2))
        ports = [] if i is None else _gports(i, local_ports)
        if len(ports) == 1:
            w('    gports: 0x%x\n' % (FIRST_LOCAL_PORT + ports[0]))
        else:
            w('    gports: "%s"\n' % ' '.join(
                ('0x%x' if n == 0 else '%x') % (FIRST_LOCAL_PORT + p) for n, p in enumerate(ports)))

    w('VXLAN PORT DUMP:\n')
    for j in range(local_ports):
        trunk = j % 8 == 0
        w('  0x%x:\n    vxlan_port_id: 0x%x\n    matchPortType: %s\n    match_trunk: %d\n'
          '    match_modport: 0/%d\n    match_vlan: %d\n    is_network_port: false\n'
          '    mtu: 9000\n    egress_tunnel_id: 0\n    egress_if: 0\n'
          % (FIRST_LOCAL_PORT + j, FIRST_LOCAL_PORT + j, 'trunk' if trunk else 'modport',
             TRUNKS[j // 8 % 2] if trunk else -1, 0 if trunk else 1 + j % MODULE_PORTS,
             0 if trunk or j % 8 == 1 else 100 + j))
    for t in range(tunnels):
        w('  0x%x:\n    vxlan_port_id: 0x%x\n    matchPortType: modport\n    match_trunk: -1\n'
          '    match_modport: 0/%d\n    match_vlan: 0\n    is_network_port: true\n'
          '    mtu: %d\n    egress_tunnel_id: 0x%x\n    egress_if: %d\n'
          % (FIRST_NETWORK_PORT + t, FIRST_NETWORK_PORT + t, 1 + t % MODULE_PORTS,
             1500 if t % 64 == 63 else 9216, FIRST_TUNNEL + t, FIRST_EGRESS_IF + 2 * t))

    w('VXLAN TUNNEL INITIATOR  DUMP:\n')
    for t in range(tunnels):
        w('  0x%x:\n    tunnel_id: 0x%x\n    sip: %s\n    dip: %s\n    ttl: 64\n'
          % (FIRST_TUNNEL + t, FIRST_TUNNEL + t,
             '"2001:db8::1"' if t % 64 == 63 else SOURCE_IP, _dip(t)))
    w('VXLAN TUNNEL TERMINATOR  DUMP:\n')
    for t in range(tunnels):
        w('  0x%x:\n    tunnel_id: 0x%x\n    sip: %s\n    dip: %s\n'
          % (FIRST_TUNNEL + t, FIRST_TUNNEL + t, _dip(t),
             '"2001:db8::1"' if t % 64 == 63 else SOURCE_IP))

    w('L2 ENTRIES DUMP:\n')
    for k in range(l2_entries):
        i = k % vnis
        if k % 50 == 49:
            w('  %d:\n    mac: %s\n    vid: 1\n    port: %d\n    isVxlanPort: false\n'
              '    static: true\n' % (k, _mac(0x44, k), 1 + k % MODULE_PORTS))
            continue
        ports = _gports(i, local_ports)
        if k % 10 < 3 and ports:
            port = FIRST_LOCAL_PORT + ports[k % len(ports)]
        else:
            port = FIRST_NETWORK_PORT + (k * 7) % tunnels
        w('  %d:\n    mac: %s\n    vid: 0x%x\n    port: 0x%x\n    isVxlanPort: true\n'
          '    static: false\n' % (k, _mac(0x10 + k % 0x40, k), FIRST_VPN + i, port))

    for family, hosts, routes in [(4, 'L3 v4HOST ENTRIES DUMP', 'L3 v4ROUTE ENTRIES DUMP'),
                                  (6, 'L3 v6HOST ENTRIES DUMP', 'L3 v6ROUTE ENTRIES DUMP')]:
        mine = [t for t in range(tunnels) if (t % 64 == 63) == (family == 6) and t % 100 != 99]
        w(hosts + ':\n')
        for n, t in enumerate(mine):
            w('  %d:\n    %s: %s\n    l3a_intf: %d\n'
              % (n, 'l3a_ip_addr' if family == 4 else 'l3a_ip6_addr', _dip(t),
                 FIRST_EGRESS_IF + 2 * t))
        w(routes + ':\n')
        for n, t in enumerate(mine):
            eif = FIRST_EGRESS_IF + 2 * t
            ecmp = t % 4 == 0
            w('  vrf 0 %d-%s/%d:\n    is_ecmp: %s\n    SinglePathNH: %d\n    MultiPathNH: "%s"\n'
              '    egress-ifs:\n'
              % (n, _dip(t).strip('"'), 32 if family == 4 else 128, 'true' if ecmp else 'false',
                 0 if ecmp else eif, '%d 2' % eif if ecmp else '0 0'))
            hops = [(eif, 0x200, TRUNKS[t % 2], 0), (eif + 1, 0, -1, 1 + t % MODULE_PORTS)]
            for nh, flags, trunk, port in hops if ecmp else hops[1:]:
                w('      %d:\n        flags: 0x%x\n        trunk: %d\n        module: 0\n'
                  '        port: %d\n        vlan: %d\n        mac_addr: %s\n'
                  % (nh, flags, trunk, port, 100 + t % 3900, _mac(0x44, t)))
    return ''.join(out)


def write_node(path, text):
    """Writes `text` as the daemon's VXLAN info file."""
    with open(path, 'w') as f:
        f.write('kestrad vxlan state\n  vxlan: enabled\n#HW DUMP:\n')
        f.write(text)


def collector(node):
    """A norvask.tirrow Asic, on the simulated VXLAN switch (made current),
    whose dumpVxlans() reads the info file `node`: as its constructor
    leaves it, without reading the daemon's files at their absolute paths."""
    from norvask import corvane, tirrow
    sim.use('vxlan')
    a = tirrow.Asic.__new__(tirrow.Asic)
    for name in TABLES:
        setattr(a, name, {})
    a.hwBonds = dict((k, dict(v)) for k, v in BONDS.items())
    a.chip = CHIP
    a.vxlanFuseNode = node
    a.bcmApiHelper = corvane.Asic()
    return a


if __name__ == '__main__':
    write_node(sys.argv[1], dump())
