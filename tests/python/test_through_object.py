"""Where the checker calls one of its own methods, or reads one of its own
attributes, it does so through the object, as self.name(...) would: a
subclass's override, an instance attribute or a patched class is what runs,
and what it gives is what the checker goes on with.  A plain subclass and
an unpatched class keep to the checker's own code.  Each case is a host-side
script run in a child interpreter (its patches reach the whole process)."""

import unittest

import nvtest

PRELUDE = r'''
import os, sys
import nvtest, sim
from nvtest import corvane, yselde, make_asic, make_dnx_asic

m = corvane()
KEY = 'default, (10.1.1.10,239.1.1.1)'   # group 0x2000005, IIF 100 with RIOT off


def check(cond, what=''):
    if not cond:
        raise AssertionError(what)


def recording(base, names, ran):
    """A subclass of base whose methods `names` record that they ran, then
    run the base's."""
    body = {}
    for name in names:
        def make(name):
            own = base.__dict__[name]
            if isinstance(own, staticmethod):
                def f(*args):
                    ran.append(name)
                    return own.__get__(None, base)(*args)
                return staticmethod(f)

            def f(self, *args):
                ran.append(name)
                return own.__get__(self, type(self))(*args)
            return f
        body[name] = make(name)
    return type('Recording', (base,), body)
'''

CASES = [
    ('construction runs each step through the object, in order', r'''
    steps = ['get_kestrad_debug', 'mroute_pairx_check_and_get_orig_dev', '_parse_portmap',
             '_parse_ports', '_parse_l3_intf', '_parse_vlan_xlate', '_is_riot_enabled',
             '_get_vlan_riot_memtable_name', '_parse_multicast_repln_groups', '_parse_ipmc_table']
    ran = []
    Asic = recording(m.Asic, steps + ['_parse_l3_entry_ipmc_table', '_parse_l3_intf_nhi',
                                      'enable_kestrad_debug', 'disable_kestrad_debug'], ran)
    nvtest.switch()
    a = Asic()
    check(ran == steps, ran)
    check(str(a) == str(make_asic()))
    del ran[:]
    nvtest.switch('riot_on')
    Asic(use_mem_table=True)
    check(ran[:2] == steps[:2] and '_parse_l3_intf_nhi' in ran and ran[-1] == '_parse_l3_entry_ipmc_table', ran)
    check(ran.index('enable_kestrad_debug') < ran.index('disable_kestrad_debug'), ran)

    # What an override gives is what construction goes on with.
    class Riotless(m.Asic):
        def _is_riot_enabled(self):
            return 0

        @staticmethod
        def get_kestrad_debug(self):
            return 'on already'

    nvtest.switch('riot_on')
    a = Riotless()
    check(a.riot_enable == 0 and not hasattr(a, 'l3_intf_nhi'))
    check(a.kestrad_debug_enabled == 'on already')
    '''),
    ("the dumps take each route's dump from the object's _dump_one_mroute", r'''
    import StringIO
    got = []

    class Asic(m.Asic):
        def _dump_one_mroute(self, mroute):
            got.append(mroute)
            return '<%s>' % mroute.vrf

    nvtest.switch()
    a = Asic()
    keys = sorted(a.mroutes)
    text = str(a)
    check(text == 'Asic ip mroutes:\n' + ''.join('<%s>' % a.mroutes[k].vrf for k in keys), text)
    check(len(got) == len(keys) and all(r is a.mroutes[k] for r, k in zip(got, keys)))
    out, sys.stdout = sys.stdout, StringIO.StringIO()
    try:
        a.dump_mroutes([KEY])
        written = sys.stdout.getvalue()
    finally:
        sys.stdout = out
    check(written == '<default>', written)

    # An instance's own, and a patch of the class, undone after.
    plain = make_asic()
    expected = str(plain)
    plain._dump_one_mroute = lambda mroute: 'x'
    check(str(plain) == 'Asic ip mroutes:\n' + 'x' * len(plain.mroutes))
    del plain._dump_one_mroute
    saved = m.Asic.__dict__['_dump_one_mroute']
    m.Asic._dump_one_mroute = lambda self, mroute: 'y'
    try:
        check(str(plain) == 'Asic ip mroutes:\n' + 'y' * len(plain.mroutes))
    finally:
        m.Asic._dump_one_mroute = saved
    check(str(plain) == expected)
    '''),
    ("a parent VLAN the comparison leaves out is left out of the host's call", r'''
    calls = []

    class Expand(m.Asic):
        def _expand_kern_dev(self, grp, dev):
            calls.append(dev)

    class Resolve(m.Asic):
        def _kern_base_dev_kind_get(self, *args):
            calls.append(args)
            return ('swp', args[0], -1)

    nvtest.switch()
    Expand().mroute_eq(KEY, 'swp2', ['swp7'], None)
    check(calls == ['swp2', 'swp7'], calls)
    del calls[:]
    nvtest.switch()
    Resolve().mroute_eq(KEY, 'swp2', ['swp7'], None)
    # The IIF alone, then each expansion's own (device, -1).
    check(calls == [('swp2',), ('swp2', -1), ('swp7', -1)], calls)
    '''),
    ("the kinds the expansion follows are the object's _devs_supported", r'''
    def expanded(a):
        a.mroute_eq(KEY, 'swp2', ['swp7'], None)
        return a.tmp_encaps

    check(expanded(make_asic()) == set(['swp7']))
    nvtest.switch()
    check(expanded(type('Sub', (m.Asic,), {'_devs_supported': ('bridge',)})()) == set())
    a = make_asic()
    a._devs_supported = ()
    check(expanded(a) == set())
    del a._devs_supported
    check(expanded(a) == set(['swp7']))
    saved = m.Asic.__dict__['_devs_supported']
    m.Asic._devs_supported = ['bond']
    try:
        check(expanded(a) == set())
    finally:
        m.Asic._devs_supported = saved
    check(expanded(a) == set(['swp7']))
    '''),
    ("a record's own text form and methods are what the dumps, the comparison and the port map take", r'''
    def notes(a):
        a.mroute_eq(KEY, 'swp2', ['swp7'], None)
        got = list(a.mroutes[KEY].oil_mismatch)
        del a.mroutes[KEY].oil_mismatch[:]
        return got

    # The kernel side here is swp7 alone, and no L2 port.
    both = ['hw has OIFs not in the kernel', 'hw has L2-OIFs not in the kernel']
    a = make_asic()
    grp = a.mroutes[KEY].grp
    g = a.replication_groups[grp]
    check(notes(a) == both)

    class Group(m.ReplicationGroup):
        def get_l3_linux_encaps(self):
            return set(['swp7'])

        def __str__(self):
            return 'a group\n'

    a.replication_groups[grp] = Group(grp, g.l2_encaps, g.l3_encaps)
    check(notes(a) == both[1:])
    check(a._dump_one_mroute(a.mroutes[KEY]).endswith('\na group\n'))
    a.replication_groups[grp].get_l2_linux_encaps = lambda: set()
    check(notes(a) == [])

    class Target(m.Encap):
        def encap2swp(self):
            return 'swp7'

        def __str__(self):
            return 'a target'

    b = make_asic()
    h = b.replication_groups[grp]
    h.l3_encaps[:] = [Target('swp1', 'xe0', 5, 5, -1)]
    check(notes(b) == both[1:])
    check(str(h).startswith('  a target\n'), str(h))
    check(h.get_l3_linux_encaps() == set(['swp7']))

    # A patch of the class reaches the targets the host never saw; undone,
    # the class's own runs again.
    saved = m.Encap.__dict__['encap2swp'], m.Encap.__dict__['__str__']
    c = make_asic()
    check(notes(c) == both)
    m.Encap.encap2swp = lambda self: 'swp7'
    m.Encap.__str__ = lambda self: 'patched'
    try:
        check(notes(c) == both[1:])
        check('    patched\n' in str(c))
    finally:
        m.Encap.encap2swp, m.Encap.__str__ = saved
    check(notes(c) == both)
    check('    patched\n' not in str(c))

    # A port's VLAN goes through each entry's own update_port_vid.
    class Entry(m.PortmapEntry):
        def update_port_vid(self, vid):
            self.port_vid = vid + 1000

    d = make_asic()
    first = d.portmap[1]
    mine = Entry(first.dport, first.logical_port, first.linux_port)
    d.portmap.append(mine)
    d._update_portmap_port_vid(first.dport, 5)
    check((first.port_vid, mine.port_vid) == (5, 1005))
    saved = m.PortmapEntry.__dict__['update_port_vid']
    m.PortmapEntry.update_port_vid = lambda self, vid: setattr(self, 'port_vid', 77)
    try:
        vids = set(e.port_vid for e in make_asic().portmap if e.dport != 'cpu0')
    finally:
        m.PortmapEntry.update_port_vid = saved
    check(vids == set([77]), vids)
    '''),
    ("the steps each row or group takes are the object's", r'''
    calls = []

    class Asic(m.Asic):
        def _update_portmap_port_vid(self, dport, port_vid):
            calls.append(('pvid', dport))
            return m.Asic._update_portmap_port_vid(self, dport, port_vid + 1000)

        def _ivid2evid(self, dport, ivid):
            calls.append(('evid', dport))
            return 77

        def _parse_one_multicast_repln_group(self, dispStr):
            calls.append(('group', dispStr.split()[0]))
            return m.Asic._parse_one_multicast_repln_group(self, dispStr)

    nvtest.switch()
    a = Asic()
    check(('pvid', 'xe1') in calls and all(e.port_vid >= 1000 for e in a.portmap if e.dport != 'cpu0'))
    check(any(c[0] == 'group' for c in calls))
    evids = set(e.evid for g in a.replication_groups.values() for e in g.l3_encaps)
    check(evids == set([77]) and any(c[0] == 'evid' for c in calls), evids)

    fields = []

    class MemAsic(m.Asic):
        def _field_dict_build(self, entry):
            fields.append(entry)
            return m.Asic._field_dict_build(self, entry)

    nvtest.switch()
    MemAsic(use_mem_table=True)
    check(fields, 'no _field_dict_build')

    vlans = []

    class Lazy(m.Asic):
        def _parse_vlan(self, vid):
            vlans.append(vid)
            return m.Asic._parse_vlan(self, vid)

    nvtest.switch()
    check(Lazy().vlans and vlans)
    '''),
    ("ORIG_DEV and TERM_DEV as the object has them", r'''
    class Peer(object):
        def check_orig_mroute(self, asic, src, grp):
            return 'orig'

        def check_term_mroute(self, src, grp):
            return 'term'

    a = make_asic()
    check(a.mroute_eq(KEY, 'swp9', ['swp1'], Peer()) is not 'orig')
    a.ORIG_DEV = ['swp9']
    check(a.mroute_eq(KEY, 'swp9', ['swp1'], Peer()) == 'orig', 'an instance attribute shadows the class')
    check(a.mroute_eq(KEY, 'lo', ['swp1'], Peer()) != 'orig')
    saved = m.Asic.__dict__['ORIG_DEV']
    m.Asic.ORIG_DEV = ['swp8']
    try:
        b = make_asic()
        check(b.mroute_eq(KEY, 'swp8', ['swp1'], Peer()) == 'orig', 'the class rebound')
    finally:
        m.Asic.ORIG_DEV = saved
    zero = 'default, (0.0.0.0,239.1.1.2)'
    m.Asic.TERM_DEV = 'myterm'
    try:
        b = make_asic()
        check(b.mroute_eq(zero, 'swp1', ['myterm'], Peer()) == 'term')
        check(b.mroute_eq(zero, 'swp1', ['ipmr-lo'], Peer()) != 'term')
    finally:
        m.Asic.TERM_DEV = 'ipmr-lo'
    b.TERM_DEV = 'mine'
    check(b.mroute_eq(zero, 'swp1', ['mine'], Peer()) == 'term')
    '''),
    ("the comparison's kernel side through the object, down to _get_cmd_output", r'''
    # A kernel the object's _get_cmd_output answers: br0 a bridge without
    # VLAN filtering, whose snooping lists swp1 and swp2 for 239.1.1.1;
    # bond1 a bond; vlan100 a VLAN device on swp5.
    LINKS = {'br0': 'bridge', 'bond1': 'bond', 'vlan100': 'vlan'}
    ran = []

    class Kernel(m.Asic):
        @staticmethod
        def _get_cmd_output(cmdList, dispStr=None):
            ran.append(('cmd', ' '.join(cmdList)))
            if cmdList[:4] == ['/bin/ip', '-d', 'link', 'show']:
                kind = LINKS.get(cmdList[4])
                return '1: x: <UP>\n    link/ether\n    %s\n' % kind if kind else dispStr
            if cmdList[:5] == ['/sbin/bridge', '-d', '-s', 'mdb', 'show']:
                return ('dev br0 port swp1 grp 239.1.1.1 temp\n'
                        'dev br0 port swp2 grp 239.1.1.1 temp\n')
            return dispStr

        def _expand_kern_bond(self, dev):
            ran.append(('bond', dev))
            return ['swp3', 'swp4'] if dev == 'bond1' else []

        def _kern_get_vlan_and_atlink(self, dev):
            ran.append(('vlan dev', dev))
            return (100, 'swp5') if dev == 'vlan100' else (None, None)

    nvtest.switch()
    a = Kernel()
    check(a.mroute_eq(KEY, 'swp2', ['br0', 'bond1', 'vlan100'], None) is False)
    g = a.mroutes[KEY]
    check(ran.count(('cmd', '/bin/ip -d link show br0')) == 1, ran)
    check(('bond', 'bond1') in ran and ('vlan dev', 'vlan100') in ran, ran)
    check(a.tmp_encaps == set(['swp5.100']), a.tmp_encaps)
    check(a._kern_get_br_members('br0') is not None)

    # Each kernel-side method overridden by itself is asked, and what it
    # gives is used.
    def expansion(overrides, oil=('br0',)):
        del ran[:]
        Sub = type('Sub', (Kernel,), overrides)
        nvtest.switch()
        b = Sub()
        b.mroute_eq(KEY, 'swp2', list(oil), None)
        return b

    b = expansion({'_expand_kern_dev': lambda self, grp, dev, parent_vlan=-1: self.tmp_encaps.add('ZZ')})
    check(b.tmp_encaps == set(['ZZ']))
    b = expansion({'_kern_base_dev_kind_get': lambda self, orig_dev, parent_vlan=-1: ('swp', 'swp42', 7)})
    check(b.tmp_encaps == set(['swp42.7']))
    b = expansion({'_kern_dev_kind_get': lambda self, dev: 'swp'})
    check(b.tmp_encaps == set(['br0']))

    class Entry(object):
        kind, vlan_filtering = 'swp', 0

    b = expansion({'_kern_dev_cache_get': lambda self, dev: Entry()})
    check(b.tmp_encaps == set(['br0']))
    b = expansion({'_kern_dev_kind_parse': lambda self, dev: 'swp'})
    check(b.tmp_encaps == set(['br0']))

    class Mdb(object):
        swp = ['swp9']

    b = expansion({'_kern_dev_get_mdb_entry': lambda self, dev, vlan, grp: Mdb()})
    check(b.tmp_encaps == set(['swp9']))
    b = expansion({'_expand_kern_bridge': lambda self, vf, grp, dev, vlan: ['swp11']})
    check(b.tmp_encaps == set(['swp11']))
    b = expansion({'_expand_kern_vlan_unaware_bridge': lambda self, mac, dev: ['swp12']})
    check(b.tmp_encaps == set(['swp12']))
    # Another group MAC: the bridge has no snooping entry for it, and floods
    # to its members (none here).
    b = expansion({'_grp_ip2mac': lambda self, grp: '01:00:5e:00:00:99'})
    check(b.tmp_encaps == set(), b.tmp_encaps)
    check(expansion({}).tmp_encaps == set(['swp1', 'swp2']))
    b = expansion({'_kern_dev_vlan_filtering_get': lambda self, dev: 1,
                   '_kern_get_vlan_members': lambda self, vid: ['swp15']})
    check(b.tmp_encaps == set(['swp15.-1']), b.tmp_encaps)  # the bridge's VLAN, -1
    b = expansion({'_kern_dev_get_mdb_entry': lambda self, dev, vlan, grp: None,
                   '_kern_get_br_members': lambda self, dev: ['swp16']})
    check(b.tmp_encaps == set(['swp16']))
    b = expansion({'_kern_dev_get_mdb_entry': lambda self, dev, vlan, grp: None,
                   '_kern_setup_br_cache': lambda self, dev: ['swp17']})
    check(b.tmp_encaps == set(['swp17']))
    b = expansion({'_kern_get_dev_vlan': lambda self, dev, kind, parent_vlan=-1: ('swp6', 6)},
                  oil=('vlan100',))
    check(b.tmp_encaps == set(['swp6.6']), b.tmp_encaps)
    created = []
    b = expansion({'_kern_create_vlan_dev_cache': lambda self: created.append(1),
                   '_kern_get_vlan_and_atlink': m.Asic.__dict__['_kern_get_vlan_and_atlink']},
                  oil=('vlan100',))
    check(created == [1])
    '''),
    ("the IIF's mapping and the key through the object", r'''
    def compare(overrides, iif='swp2'):
        Sub = type('Sub', (m.Asic,), overrides)
        nvtest.switch()
        a = Sub()
        verdict = a.mroute_eq(KEY, iif, ['swp7'], None)
        return verdict, list(a.mroutes[KEY].iif_mismatch)

    note = ['kernel IIF does not match hw IIF']
    check(compare({})[1] == [])
    check(compare({'_hw_vlan_to_iif': lambda self, v: 999})[1] == note)
    check(compare({'_kern_iif_to_hw_vlan': lambda self, kind, dev, vlan, member: 200})[1] == note)
    check(compare({'_get_logical_port_and_pvid': lambda self, port: (1, 200)})[1] == note)
    # A sub-interface the kernel calls a port, so that its VLAN is mapped.
    port = lambda self, dev: 'swp'
    check(compare({'_kern_dev_kind_parse': port}, iif='swp2.300')[1] == note)
    check(compare({'_kern_dev_kind_parse': port, '_evid2ivid': lambda self, lport, evid: 100},
                  iif='swp2.300')[1] == [])
    got = compare({'_key_to_sip_dip': lambda self, key: ('default', '10.9.9.9', '239.9.9.9')})
    check(got[0] is False)

    # A key without the route form has no group: the expansion is given
    # None, and a bridge's fails on it as None.split('.') does.
    bad = 'my vrf, (10.1.1.10,239.1.1.1)'
    groups = []
    nvtest.switch()
    a = type('Sub', (m.Asic,), {'_expand_kern_dev':
                                lambda self, grp, dev, parent_vlan=-1: groups.append(grp)})()
    a.mroutes[bad] = a.mroutes[KEY]
    a.mroute_eq(bad, 'swp2', ['swp7'], None)
    check(groups == [None, None], groups)
    nvtest.switch()
    b = type('Sub', (m.Asic,), {'_kern_base_dev_kind_get':
                                lambda self, dev, parent_vlan=-1: ('bridge', dev, -1)})()
    b.mroutes[bad] = b.mroutes[KEY]
    try:
        b.mroute_eq(bad, 'br0', ['swp7'], None)
        check(False, 'no error')
    except AttributeError as e:
        check(str(e) == "'NoneType' object has no attribute 'split'", str(e))
    '''),
    ("an instance attribute and a patched class run; restored, the class's own", r'''
    a = make_asic()
    seen = []
    a._expand_kern_dev = lambda grp, dev, parent_vlan=-1: seen.append(dev)
    a.mroute_eq(KEY, 'swp2', ['swp7'], None)
    check(seen == ['swp2', 'swp7'], seen)
    del a._expand_kern_dev
    a.mroute_eq(KEY, 'swp2', ['swp7'], None)
    check(seen == ['swp2', 'swp7'] and a.tmp_encaps == set(['swp7']))
    own = m.Asic.__dict__['_kern_dev_kind_parse']
    m.Asic._kern_dev_kind_parse = lambda self, dev: seen.append(dev) or 'swp'
    try:
        b = make_asic()
        b.mroute_eq(KEY, 'swp2', ['mydev'], None)
        check('mydev' in seen and b.tmp_encaps == set(['mydev']))
    finally:
        m.Asic._kern_dev_kind_parse = own
    del seen[:]
    c = make_asic()
    c.mroute_eq(KEY, 'swp2', ['swp7'], None)
    check(seen == [])

    class Plain(m.Asic):
        pass

    nvtest.switch()
    p = Plain()
    check(p.mroute_eq(KEY, 'swp2', ['swp7'], None) == make_asic().mroute_eq(KEY, 'swp2', ['swp7'], None))
    '''),
    ("the DNX checker's construction through the object", r'''
    d = yselde()
    ran = []

    class Dnx(d.Asic):
        def _parse_portmap(self):
            ran.append('ps')
            return d.Asic._parse_portmap(self)

        def _parse_diag_ipv4_mc_table(self):
            ran.append('ipv4')
            return d.Asic._parse_diag_ipv4_mc_table(self)

        def _parse_multicast_repln_groups(self):
            ran.append('groups')
            return d.Asic._parse_multicast_repln_groups(self)

        def _parse_one_multicast_repln_group(self, dispStr):
            ran.append('one')
            return d.Asic._parse_one_multicast_repln_group(self, dispStr)

    nvtest.switch('dnx')
    a = Dnx()
    check(ran[:3] == ['ps', 'ipv4', 'groups'] and 'one' in ran, ran)
    check(str(a) == str(make_dnx_asic()))

    class Dbal(d.Asic):
        diag_dbal = property(lambda self: True, lambda self, v: None)

        def _parse_diag_dbal_mc_table(self):
            ran.append('dbal')

    del ran[:]
    nvtest.switch('dnx')
    Dbal()
    check(ran == ['dbal'], ran)
    '''),
    ("the VXLAN checker's steps through the object", r'''
    from norvask import tirrow
    ran = []
    names = ['get_kestrad_debug', 'enable_kestrad_debug', 'get_chipname', 'buildHwBondsDict',
             'parseSwitchKfsNode', 'parseVpnInfo', 'parseVxlanPortInfo', 'parseTunnelInfo',
             'parsel2l3entries', 'buildLocalPortDict', 'buildLocalAndRemoteMacDict',
             'resolveDstIp', 'prefetchHwInfo']

    class T(tirrow.Asic):
        pass

    for name in names:
        def make(name):
            def f(self, *args):
                ran.append(name)
                if name == 'get_chipname':
                    return 'MyChip'
                if name == 'get_kestrad_debug':
                    return False
            return f
        setattr(T, name, make(name))
    T.prefetchHwInfo = tirrow.Asic.__dict__['prefetchHwInfo']
    sim.use('vxlan')
    a = T()
    check(ran == names[:4], ran)
    check(a.chip == 'MyChip')
    del ran[:]
    check(a.dumpVxlans() == {})
    check(ran == names[4:11], ran)

    # The resolution's helpers.
    class R(tirrow.Asic):
        def getNextHop(self, nhDict, keys):
            ran.append(('hop', keys))
            return ('mac', 'swp1', 10, 'modport', (1, 2), 10)

        def _insert_ip_addr_mask(self, ipaddr):
            ran.append(('mask', ipaddr))
            return 'the route'

    r = R.__new__(R)
    r.asicVxlanDict = {5: {'remoteMacs': [('m', '1.1.1.1', '2.2.2.2', 9, 1500)], 'rawRemoteMacs': []}}
    r.routeTable = {'the route': {'is_ecmp': False, 'SinglePathNH': 9, 'egress-ifs': {7: {}}}}
    del ran[:]
    r.resolveDstIp()
    check(ran == [('mask', '2.2.2.2'), ('hop', 7)], ran)
    check(r.asicVxlanDict[5]['remoteMacs'] == [('m', '1.1.1.1', 'the route', 'mac', 'swp1', 10, 1500)])

    class K(tirrow.Asic):
        def getEgressDstIntfType(self, flags):
            ran.append(('type', flags))
            return 'cpuPort'

    k = K.__new__(K)
    k.chip = 'Trident2'
    del ran[:]
    hop = k.getNextHop({1: {'flags': 0, 'module': 0, 'port': 1, 'vlan': 5, 'mac_addr': 'aa'}}, 1)
    check(ran == [('type', 0)] and hop[3] == 'cpuPort', (ran, hop))

    # Attributes of the object shadow the class's helpers.
    p = tirrow.Asic.__new__(tirrow.Asic)
    p.asicVxlanDict = {5: {'remoteMacs': [('m', '1.1.1.1', '2.2.2.2', 9, 1500)], 'rawRemoteMacs': []}}
    p.routeTable = {'the route': {'is_ecmp': False, 'SinglePathNH': 9, 'egress-ifs': {7: {}}}}
    p._insert_ip_addr_mask = lambda ipaddr: ran.append(('own mask', ipaddr)) or 'the route'
    p.getNextHop = lambda nhDict, keys: (ran.append(('own hop', keys)) or
                                         ('mac', 'swp2', 11, 'modport', (1, 2), 11))
    del ran[:]
    p.resolveDstIp()
    check(ran == [('own mask', '2.2.2.2'), ('own hop', 7)], ran)
    check(p.asicVxlanDict[5]['remoteMacs'] == [('m', '1.1.1.1', 'the route', 'mac', 'swp2', 11, 1500)])
    # An address that loaded as a number goes to the object's own helper too.
    p.asicVxlanDict = {5: {'remoteMacs': [('m', '1.1.1.1', 33686018, 9, 1500)], 'rawRemoteMacs': []}}
    del ran[:]
    p.resolveDstIp()
    check(ran == [('own mask', 33686018), ('own hop', 7)], ran)

    # A patch of the class is seen, and once it is undone the class's own runs.
    saved = tirrow.Asic.__dict__['getEgressDstIntfType']
    plain = tirrow.Asic.__new__(tirrow.Asic)
    plain.chip = 'Trident2'
    hops = {1: {'flags': 0, 'module': 0, 'port': 1, 'vlan': 5, 'mac_addr': 'aa'}}
    before = plain.getNextHop(hops, 1)
    tirrow.Asic.getEgressDstIntfType = lambda self, flags: 'cpuPort'
    try:
        check(plain.getNextHop(hops, 1)[3] == 'cpuPort')
    finally:
        tirrow.Asic.getEgressDstIntfType = saved
    check(plain.getNextHop(hops, 1) == before and before[3] != 'cpuPort', before)
    '''),
    ("the VXLAN checker reads and sets its attributes as self.<name> does", r'''
    from norvask import tirrow
    hop = {1: {'flags': 512, 'trunk': 9, 'vlan': 5, 'mac_addr': 'aa'}}  # a trunk next hop

    # A class attribute and __getattr__ stand in for the object's own.
    class Found(tirrow.Asic):
        chip = 'Trident2'

        def __getattr__(self, name):
            if name == 'hwBonds':
                return {9: {'linuxIntfName': 'bond9'}}
            raise AttributeError(name)

    check(Found.__new__(Found).getNextHop(hop, 1)[1] == 'bond9')
    try:
        tirrow.Asic.__new__(tirrow.Asic).getNextHop(hop, 1)
        check(False, 'no error')
    except AttributeError as e:
        check(str(e) == "'Asic' object has no attribute 'hwBonds'", str(e))

    # What the steps store goes through __setattr__, which can hand it on
    # to object.__setattr__.
    stored = []

    class Logged(tirrow.Asic):
        def __setattr__(self, name, value):
            stored.append(name)
            object.__setattr__(self, name, value)

    a = Logged.__new__(Logged)
    a.asicTables = {'L2 ENTRIES DUMP': {}}
    del stored[:]
    a.parsel2l3entries()
    check(stored == ['l2Table'] and a.l2Table == {}, stored)
    '''),
]


class ThroughObjectTest(unittest.TestCase):

    def test_cases(self):
        failed = nvtest.failed_scripts(PRELUDE, CASES)
        self.assertEqual(failed, [], '\n\n'.join(failed))


if __name__ == '__main__':
    unittest.main()
