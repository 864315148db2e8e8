"""The host's code running in the middle of the checker's work.

At every place where the checker calls into the host (its standard output,
an OIL or a dump's choice of routes it walks, the shell client, the port
table and its list of Linux ports, the pairing checks, the text form of an
argument, the comparison of a key the host stored in a table), host code
there reaches a table for the first time, empties it, replaces it, deletes
it or drops one record, at the first and at the last such call.  Whatever
it does, nothing crashes, nothing raises SystemError, and the checker goes
on as the host's own code would: what it walks or holds stays, what it
looks up afterwards is looked up in the tables as they then stand.

Each entry point runs in a child interpreter of its own, so that a crash
is a failed test and not the end of the run; under the sanitizer build
(the tests run under both) any use of freed memory ends the child.
"""

import json
import os
import textwrap
import unittest

import nvtest

PRELUDE = r'''
import json, sys, traceback
import nvtest, sim
from nvtest import corvane, yselde, make_asic, make_dnx_asic, WriteLog

m = corvane()
KEY = 'default, (10.1.1.10,239.1.1.1)'   # its group has L3 and L2 targets
GRP = 0x2000005
RED = 'red, (10.2.2.2,239.2.2.2)'
failures = []
ran = [0]


def check(cond, what):
    ran[0] += 1
    if not cond:
        failures.append(what)


def outcome(f):
    """('value', what f returned) or ('raised', the type of what it raised)."""
    try:
        return ('value', f())
    except Exception as e:
        if isinstance(e, SystemError):
            failures.append('SystemError: %s\n%s' % (e, traceback.format_exc()))
        return ('raised', type(e).__name__)


def keep(a, held, name):
    held[name] = getattr(a, name)


def reach_routes(a, held):
    keep(a, held, 'mroutes')
    held['route'] = a.mroutes.get(KEY)


def reach_groups(a, held):
    keep(a, held, 'replication_groups')
    held['group'] = a.replication_groups.get(GRP)


def clear(table):
    def act(a, held):
        (reach_routes if table == 'mroutes' else reach_groups)(a, held)
        getattr(a, table).clear()
    return act


def replace(table):
    def act(a, held):
        (reach_routes if table == 'mroutes' else reach_groups)(a, held)
        setattr(a, table, {})
    return act


def delete(table):
    def act(a, held):
        (reach_routes if table == 'mroutes' else reach_groups)(a, held)
        delattr(a, table)
    return act


def drop_route(a, held):
    held['route'] = a.mroutes[KEY]
    del a.mroutes[KEY]


def drop_group(a, held):
    held['group'] = a.replication_groups[GRP]
    del a.replication_groups[GRP]


ROUTE_ACTIONS = {
    'reach routes': reach_routes, 'clear routes': clear('mroutes'),
    'replace routes': replace('mroutes'), 'delete routes': delete('mroutes'),
    'drop the route': drop_route,
}
GROUP_ACTIONS = {
    'reach groups': reach_groups, 'clear groups': clear('replication_groups'),
    'replace groups': replace('replication_groups'),
    'delete groups': delete('replication_groups'), 'drop the group': drop_group,
}
ACTIONS = dict(ROUTE_ACTIONS, **GROUP_ACTIONS)


def route_of(a, held):
    """The route the comparison held: the host's own hold on it, or the
    table's."""
    return held.get('route') or a.mroutes[KEY]


def notes(route):
    return (list(route.iif_mismatch), list(route.oil_mismatch))


def finish():
    print json.dumps({'ran': ran[0], 'failures': failures})
'''

# Each entry point: (what it is, the child's script after the prelude).
ENTRY_POINTS = [
    ('standard output of the full dump and the text form of a stored key', r'''
base = make_asic()
keys = sorted(base.mroutes)
full = [base._dump_one_mroute(base.mroutes[k]) for k in keys]
bare = [str(base.mroutes[k]) + '\n' for k in keys]
at_key = keys.index(KEY)


def expected_writes(action, at):
    """What the full dump writes when `action` runs in its first or last
    write: the routes as they stood at its start, each with its group as
    the table holds it when that route is written."""
    if at == 'last' or action in ROUTE_ACTIONS or action == 'reach groups':
        return full, None
    if action == 'drop the group':
        return [bare[i] if i == at_key else full[i] for i in range(len(keys))], None
    if action == 'delete groups':
        return full[:1], 'AttributeError'
    return full[:1] + bare[1:], None


class Out(object):
    def __init__(self, a, action, at):
        self.a, self.action, self.at, self.writes, self.held = a, action, at, [], {}

    def write(self, text):
        self.writes.append(text)
        if len(self.writes) == (1 if self.at == 'first' else len(keys)):
            ACTIONS[self.action](self.a, self.held)


for action in sorted(ACTIONS):
    for at in ('first', 'last'):
        a = make_asic()
        out = Out(a, action, at)
        saved, sys.stdout = sys.stdout, out
        try:
            got = outcome(a.dump_mroutes)
        finally:
            sys.stdout = saved
        writes, error = expected_writes(action, at)
        case = 'dump_mroutes(), %s at the %s write' % (action, at)
        check(out.writes == writes, '%s: wrote %r' % (case, out.writes))
        check(got == (('raised', error) if error else ('value', None)), '%s: %r' % (case, got))


class Key(object):
    """A key the host stored, equal to a group id; its first comparison
    does what the host's code does."""

    def __init__(self, value, a, action):
        self.value, self.a, self.action, self.held = value, a, action, {}

    def __hash__(self):
        return hash(self.value)

    def __eq__(self, other):
        if self.action:
            action, self.action = self.action, None
            ACTIONS[action](self.a, self.held)
        return self.value == other


NO_GROUP = 0x2000009   # the group id of a route whose group the switch lacks
at_no_group = [i for i, k in enumerate(keys) if base.mroutes[k].grp == NO_GROUP][0]
for action in sorted(ACTIONS):
    for form in ('text form', 'full dump'):
        a = make_asic()
        a.replication_groups[Key(NO_GROUP, a, action)] = m.ReplicationGroup(NO_GROUP, [], [])
        log = WriteLog()
        saved, sys.stdout = sys.stdout, log
        try:
            got = outcome(lambda: str(a) if form == 'text form' else a.dump_mroutes())
        finally:
            sys.stdout = saved
        # The routes before the compared key's are dumped with their groups.
        # The key was compared while its route looked its group up: after an
        # emptied or replaced table that route has none, nor have the later
        # ones; otherwise it finds the stored group, which lists nothing.
        emptied = action in ('clear groups', 'replace groups', 'delete groups')
        want = full[:at_no_group] + [bare[at_no_group]]
        for i in range(at_no_group + 1, len(keys)):
            want.append(bare[i] if emptied or (action == 'drop the group' and i == at_key)
                        else full[i])
        error = None
        if action == 'delete groups':
            # The lookup under way finds what it finds; the next one fails.
            want, error = want[:at_no_group + 1], 'AttributeError'
        text = 'Asic ip mroutes:\n' + ''.join(want)
        case = '%s with a stored key whose comparison does: %s' % (form, action)
        if form == 'text form':
            check(got == (('raised', error) if error else ('value', text)), '%s: %r' % (case, got))
        else:
            check(log.writes == want, '%s: wrote %r' % (case, log.writes))
            check(got == (('raised', error) if error else ('value', None)), '%s: %r' % (case, got))
finish()
'''),

    ('the routes a dump is given, walked as they come', r'''
base = make_asic()
full = dict((k, base._dump_one_mroute(base.mroutes[k])) for k in base.mroutes)
bare = dict((k, str(base.mroutes[k]) + '\n') for k in base.mroutes)


def chosen(a, action, at, held):
    for i, k in enumerate([RED, KEY]):
        if i == (0 if at == 'first' else 1):
            ACTIONS[action](a, held)
        yield k


def expected(action, at):
    first = at == 'first'
    if action in ('reach routes', 'reach groups'):
        return [full[RED], full[KEY]], None
    if action in ('clear routes', 'replace routes'):
        return ([] if first else [full[RED]]), None
    if action == 'delete routes':
        return ([] if first else [full[RED]]), 'AttributeError'
    if action == 'drop the route':
        return [full[RED]], None
    if action in ('clear groups', 'replace groups'):
        return [bare[RED] if first else full[RED], bare[KEY]], None
    if action == 'drop the group':
        return [full[RED], bare[KEY]], None
    return ([] if first else [full[RED]]), 'AttributeError'   # delete groups


for action in sorted(ACTIONS):
    for at in ('first', 'last'):
        a = make_asic()
        log = WriteLog()
        saved, sys.stdout = sys.stdout, log
        try:
            got = outcome(lambda: a.dump_mroutes(chosen(a, action, at, {})))
        finally:
            sys.stdout = saved
        writes, error = expected(action, at)
        case = 'dump_mroutes(routes), %s before the %s key' % (action, at)
        check(log.writes == writes, '%s: wrote %r' % (case, log.writes))
        check(got == (('raised', error) if error else ('value', None)), '%s: %r' % (case, got))


def failing():
    yield RED
    raise ValueError('the host gave up')


for name, given, writes, error in [
        ('a walk that raises part-way', lambda: failing(), [full[RED]], 'ValueError'),
        ('an unhashable key', lambda: [KEY, ['x'], RED], [full[KEY]], 'TypeError'),
        ('keys of other kinds', lambda: [5, None, u'absent', RED], [full[RED]], None)]:
    a = make_asic()
    log = WriteLog()
    saved, sys.stdout = sys.stdout, log
    try:
        got = outcome(lambda: a.dump_mroutes(given()))
    finally:
        sys.stdout = saved
    check(log.writes == writes, '%s: wrote %r' % (name, log.writes))
    check(got == (('raised', error) if error else ('value', None)), '%s: %r' % (name, got))
finish()
'''),

    ("the OIL's items and the list of Linux ports during a comparison", r'''
OIL = ['swp1', 'swp7']


def baseline(without_group=False):
    a = make_asic()
    if without_group:
        del a.replication_groups[GRP]
    verdict = a.mroute_eq(KEY, 'swp2', list(OIL), None)
    return verdict, notes(a.mroutes[KEY])


ALL = baseline()
NONE = baseline(without_group=True)


def tmp_encaps_deleted(a, held):
    if hasattr(a, 'tmp_encaps'):
        del a.tmp_encaps


def tmp_encaps_replaced(a, held):
    held['kept'] = a.tmp_encaps = set(['swp99'])


ACTIONS['delete tmp_encaps'] = tmp_encaps_deleted
ACTIONS['replace tmp_encaps'] = tmp_encaps_replaced


def expected(action, tmp_encaps_fails=False):
    if action in ('clear groups', 'replace groups', 'drop the group'):
        return ('value', NONE[0]), NONE[1]
    if action == 'delete groups':
        return ('raised', 'AttributeError'), None
    if action == 'delete tmp_encaps' and tmp_encaps_fails:
        return ('raised', 'AttributeError'), None
    return ('value', ALL[0]), ALL[1]


class Oif(str):
    """An OIF whose comparison does what the host's code does."""

    def __eq__(self, other):
        if getattr(self, 'action', None):
            action, self.action = self.action, None
            ACTIONS[action](self.a, self.held)
        return str.__eq__(self, other)

    __hash__ = str.__hash__


for action in sorted(ACTIONS):
    for at in (0, 1):
        a = make_asic()
        held = {}
        oil = [Oif(x) for x in OIL]
        oil[at].a, oil[at].action, oil[at].held = a, action, held
        got = outcome(lambda: a.mroute_eq(KEY, 'swp2', oil, None))
        want, want_notes = expected(action)
        case = 'mroute_eq, an OIF whose == does: %s, at the %s' % (action, ('first', 'last')[at])
        check(got == want, '%s: %r' % (case, got))
        if want_notes is not None and got[0] == 'value':
            check(notes(route_of(a, held)) == want_notes, '%s: notes %r' % (case, notes(route_of(a, held))))


class Ports(list):
    """The port table's Linux ports, whose membership test does what the
    host's code does at its n-th call: the IIF's kind, then each OIF's."""

    def __contains__(self, name):
        self.calls += 1
        if self.calls == self.at:
            ACTIONS[self.action](self.a, self.held)
        return list.__contains__(self, name)


for action in sorted(ACTIONS):
    for at in (1, 3):
        a = make_asic()
        held = {}
        ports = Ports(a.linux_ports)
        ports.calls, ports.at, ports.action, ports.a, ports.held = 0, at, action, a, held
        a.linux_ports = ports
        got = outcome(lambda: a.mroute_eq(KEY, 'swp2', list(OIL), None))
        # The last OIF's kind is looked up after its tmp_encaps was made.
        want, want_notes = expected(action, tmp_encaps_fails=at == 3)
        case = 'mroute_eq, a Linux-port test that does: %s, at call %d' % (action, at)
        check(got == want, '%s: %r' % (case, got))
        check(ports.calls == 3 or got[0] == 'raised', '%s: %d tests' % (case, ports.calls))
        if want_notes is not None and got[0] == 'value':
            check(notes(route_of(a, held)) == want_notes, '%s: notes %r' % (case, notes(route_of(a, held))))


# The interpreter's check_output as the host has bound it, running an OIF's
# kernel command.
import subprocess
real_check_output = subprocess.check_output


def faked(action, a, held):
    def check_output(argv, **kwargs):
        if action:
            ACTIONS[action](a, held)
        return '1: %s: <UP>\n    link/ether\n    dummy\n' % argv[-1]
    return check_output


def with_fake(a, action, held):
    subprocess.check_output = faked(action, a, held)
    try:
        return outcome(lambda: a.mroute_eq(KEY, 'swp2', ['swp1', 'mydev'], None))
    finally:
        subprocess.check_output = real_check_output


base = make_asic()
FAKED = with_fake(base, None, {})[1], notes(base.mroutes[KEY])
nog = make_asic()
del nog.replication_groups[GRP]
FAKED_NONE = with_fake(nog, None, {})[1], notes(nog.mroutes[KEY])
for action in sorted(ACTIONS):
    a = make_asic()
    held = {}
    got = with_fake(a, action, held)
    case = 'mroute_eq, a check_output that does: %s' % action
    if action in ('delete groups', 'delete tmp_encaps'):
        check(got == ('raised', 'AttributeError'), '%s: %r' % (case, got))
        continue
    want = FAKED_NONE if action in ('clear groups', 'replace groups', 'drop the group') else FAKED
    check(got == ('value', want[0]), '%s: %r' % (case, got))
    check(notes(route_of(a, held)) == want[1], '%s: notes %r' % (case, notes(route_of(a, held))))


# A subclass's own kernel reader, running as the comparison resolves an OIF.
class Hostile(m.Asic):
    action = None

    def _kern_dev_kind_parse(self, dev):
        if self.action:
            action, self.action = self.action, None
            ACTIONS[action](self, self.held)
        return 'swp'


def with_override(action, without_group=False):
    nvtest.switch()
    a = Hostile()
    a.held = {}
    if without_group:
        del a.replication_groups[GRP]
    a.action = action
    return a, outcome(lambda: a.mroute_eq(KEY, 'swp2', ['swp1', 'mydev'], None))


base, got = with_override(None)
OVERRIDDEN = got[1], notes(base.mroutes[KEY])
nog, got = with_override(None, without_group=True)
OVERRIDDEN_NONE = got[1], notes(nog.mroutes[KEY])
for action in sorted(ACTIONS):
    a, got = with_override(action)
    case = 'mroute_eq, a subclass reader that does: %s' % action
    if action in ('delete groups',):
        check(got == ('raised', 'AttributeError'), '%s: %r' % (case, got))
        continue
    want = (OVERRIDDEN_NONE if action in ('clear groups', 'replace groups', 'drop the group')
            else OVERRIDDEN)
    check(got == ('value', want[0]), '%s: %r' % (case, got))
    check(notes(route_of(a, a.held)) == want[1], '%s: notes %r' % (case, notes(route_of(a, a.held))))


class Peer(object):
    """The host's pairing checks, doing what the host's code does."""

    def __init__(self, a, action):
        self.a, self.action, self.held = a, action, {}

    def check_orig_mroute(self, asic, src, grp):
        ACTIONS[self.action](self.a, self.held)
        return ('orig', asic is self.a, src, grp)

    def check_term_mroute(self, src, grp):
        ACTIONS[self.action](self.a, self.held)
        return ('term', src, grp)


for action in sorted(ACTIONS):
    a = make_asic()
    got = outcome(lambda: a.mroute_eq(KEY, 'lo', ['swp1'], Peer(a, action)))
    check(got == ('value', ('orig', True, '10.1.1.10', '239.1.1.1')), 'check_orig_mroute, %s: %r' % (action, got))
    a = make_asic()
    got = outcome(lambda: a.mroute_eq('default, (0.0.0.0,239.1.1.2)', 'swp1', ['ipmr-lo'], Peer(a, action)))
    check(got == ('value', ('term', '0.0.0.0', '239.1.1.2')), 'check_term_mroute, %s: %r' % (action, got))
finish()
'''),

    ("the memory table's answer during the IIF's mapping (RIOT on)", r'''
import dolmish
real_gettable = dolmish.dolmish.gettable


def baseline(without_group=False):
    a = make_asic('riot_on')
    if without_group:
        del a.replication_groups[GRP]
    verdict = a.mroute_eq(KEY, 'swp2', ['swp1', 'swp7'], None)
    return verdict, notes(a.mroutes[KEY])


ALL = baseline()
NONE = baseline(without_group=True)


def riot_cache_deleted(a, held):
    del a.vlan_riot


ACTIONS['delete vlan_riot'] = riot_cache_deleted
for action in sorted(ACTIONS):
    a = make_asic('riot_on')
    held = {}
    calls = []

    def gettable(self, *args, **kwargs):
        calls.append(args)
        ACTIONS[action](a, held)
        return real_gettable(self, *args, **kwargs)

    dolmish.dolmish.gettable = gettable
    try:
        got = outcome(lambda: a.mroute_eq(KEY, 'swp2', ['swp1', 'swp7'], None))
    finally:
        dolmish.dolmish.gettable = real_gettable
    case = 'mroute_eq, a memory-table read that does: %s' % action
    check(len(calls) == 1, '%s: %d reads' % (case, len(calls)))
    if action in ('delete groups', 'delete vlan_riot'):
        check(got == ('raised', 'AttributeError'), '%s: %r' % (case, got))
        continue
    want = NONE if action in ('clear groups', 'replace groups', 'drop the group') else ALL
    check(got == ('value', want[0]), '%s: %r' % (case, got))
    check(notes(route_of(a, held)) == want[1], '%s: notes %r' % (case, notes(route_of(a, held))))
finish()
'''),

    ('a generator OIL on the DNX checker', r'''
d = yselde()
KEY = 'default, (0.0.0.0,239.1.1.2)'    # group 4101: L3 and L2 targets
GRP = 4101


def baseline(without_group=False):
    a = make_dnx_asic()
    if without_group:
        del a.replication_groups[GRP]
    verdict = a.mroute_eq(KEY, 'swp2', iter(['swp5', 'swp9']), None)
    return verdict, notes(a.mroutes[KEY])


ALL = baseline()
NONE = baseline(without_group=True)


def oil(a, action, at, held):
    for i, x in enumerate(['swp5', 'swp9']):
        if i == at:
            ACTIONS[action](a, held)
        yield x


for action in sorted(ACTIONS):
    for at in (0, 1):
        a = make_dnx_asic()
        held = {}
        got = outcome(lambda: a.mroute_eq(KEY, 'swp2', oil(a, action, at, held), None))
        case = 'yselde mroute_eq, a generator OIL that does: %s, before the %s OIF' % (action, ('first', 'last')[at])
        if action == 'delete groups':
            check(got == ('raised', 'AttributeError'), '%s: %r' % (case, got))
            continue
        want = NONE if action in ('clear groups', 'replace groups', 'drop the group') else ALL
        check(got == ('value', want[0]), '%s: %r' % (case, got))
        check(notes(route_of(a, held)) == want[1], '%s: notes %r' % (case, notes(route_of(a, held))))
finish()
'''),

    ("an interface's text form in get_repl_group_entry", r'''
class Intf(object):
    """An L3 interface whose text form does what the host's code does at
    its first or last call; it names no target of the group."""

    def __init__(self, a, action, at):
        self.a, self.action, self.at, self.calls, self.held = a, action, at, 0, {}

    def __str__(self):
        self.calls += 1
        if self.calls == self.at:
            ACTIONS[self.action](self.a, self.held)
        return 'x99'


def emptied(a, held):
    a.replication_groups[GRP].l3_encaps[:] = []


def replaced(a, held):
    held['list'] = a.replication_groups[GRP].l3_encaps
    a.replication_groups[GRP].l3_encaps = []


ACTIONS['empty the targets'] = emptied
ACTIONS['replace the targets'] = replaced
targets = len(make_asic().replication_groups[GRP].l3_encaps)
for action in sorted(ACTIONS):
    for at in (1, targets):
        a = make_asic()
        intf = Intf(a, action, at)
        got = outcome(lambda: a.get_repl_group_entry('%x' % GRP, intf))
        # The group and the list it holds are walked to their end, as the
        # host's own loop would; a list emptied in place ends the walk.
        walked = 1 if (action == 'empty the targets' and at == 1) else targets
        case = 'get_repl_group_entry, text form that does: %s, at call %d' % (action, at)
        check(got == ('value', 0), '%s: %r' % (case, got))
        check(intf.calls == walked, '%s: %d calls' % (case, intf.calls))


class Raising(object):
    def __str__(self):
        raise ValueError('no text')


a = make_asic()
check(outcome(lambda: a.get_repl_group_entry('1234', Raising())) == ('value', 0),
      'an absent group asks nothing of intf')
check(outcome(lambda: a.get_repl_group_entry('%x' % GRP, Raising())) == ('raised', 'ValueError'),
      "intf's error on the first target")
finish()
'''),

    ('the shell client and the port table during construction', r'''
import dolmish
from norvask import quillon
real_run = dolmish.dolmish.run
real_bcm2linux = quillon.quillon.bcm2linux
pristine = str(make_asic())

TABLES = ['portmap', 'vlan_xlate', 'vlans', 'replication_groups', 'mroutes', 'l3_intfs']


def reach_all(a, held):
    for name in TABLES:
        if hasattr(a, name):
            held[name] = getattr(a, name)
            if name == 'portmap':
                held['records'] = list(a.portmap)


def clear_all(a, held):
    reach_all(a, held)
    for name in TABLES:
        if hasattr(a, name):
            t = getattr(a, name)
            if isinstance(t, list):
                t[:] = []
            else:
                t.clear()


def replace_all(a, held):
    reach_all(a, held)
    for name in TABLES:
        if hasattr(a, name):
            setattr(a, name, type(getattr(a, name))())


def delete_all(a, held):
    reach_all(a, held)
    for name in TABLES:
        if hasattr(a, name):
            delattr(a, name)


KINDS = [('reach', reach_all), ('clear', clear_all), ('replace', replace_all), ('delete', delete_all)]
for command in ['show portmap', 'pvlan show', 'multicast show', 'vlan show 100', 'ipmc table show']:
    for kind, act in KINDS:
        nvtest.switch()
        a = m.Asic.__new__(m.Asic)
        held = {}

        def run(self, cmd):
            if cmd == command:
                act(a, held)
            return real_run(self, cmd)

        dolmish.dolmish.run = run
        try:
            got = outcome(a.__init__)
        finally:
            dolmish.dolmish.run = real_run
        case = 'construction, %s the tables at %r' % (kind, command)
        check(got[0] == 'value' or got[1] in ('AttributeError', 'KeyError', 'IndexError'), '%s: %r' % (case, got))
        if kind == 'reach':
            check(got == ('value', None) and str(a) == pristine, '%s: %r' % (case, got))

# The port map's reader asks the port table for each port's Linux name.
asked = []
quillon.quillon.bcm2linux = lambda self, dport: asked.append(dport) or real_bcm2linux(self, dport)
try:
    make_asic()
finally:
    quillon.quillon.bcm2linux = real_bcm2linux
for kind, act in KINDS:
    for at in ('first', 'last'):
        nvtest.switch()
        a = m.Asic.__new__(m.Asic)
        held = {}
        calls = []

        def bcm2linux(self, dport):
            calls.append(dport)
            if len(calls) == (1 if at == 'first' else len(asked)):
                act(a, held)
            return real_bcm2linux(self, dport)

        quillon.quillon.bcm2linux = bcm2linux
        try:
            got = outcome(a.__init__)
        finally:
            quillon.quillon.bcm2linux = real_bcm2linux
        case = 'construction, the port table does: %s the tables, at the %s' % (kind, at)
        check(got[0] == 'value' or got[1] in ('AttributeError', 'KeyError', 'IndexError'), '%s: %r' % (case, got))
        if kind == 'reach':
            check(got == ('value', None) and str(a) == pristine, '%s: %r' % (case, got))
finish()
'''),
]


# The VXLAN checker, inside the namespace where the simulated VXLAN switch's
# daemon files lie over /: its printed lines and the port-mapping functions
# of the module's globals run the host's code while it builds its result.
VXLAN = r"""
import json, sys, traceback
from StringIO import StringIO
from vxlan_child import restore, tirrow

t = tirrow()
failures = []
ran = [0]


def check(cond, what):
    ran[0] += 1
    if not cond:
        failures.append(what)


def outcome(f):
    try:
        return ('value', f())
    except Exception as e:
        if isinstance(e, SystemError):
            failures.append('SystemError: %s\n%s' % (e, traceback.format_exc()))
        return ('raised', type(e).__name__)


def reach(a, held):
    for name in ('asicVxlanDict', 'routeTable', 'hostTable', 'asicTables', 'hwBonds'):
        held[name] = getattr(a, name)


def clear(a, held):
    reach(a, held)
    for name in ('asicVxlanDict', 'routeTable', 'hostTable', 'asicTables'):
        getattr(a, name).clear()


def replace(a, held):
    reach(a, held)
    for name in ('asicVxlanDict', 'routeTable', 'hostTable', 'asicTables'):
        setattr(a, name, {})


def delete(a, held):
    reach(a, held)
    for name in ('asicVxlanDict', 'routeTable', 'hostTable', 'asicTables'):
        delattr(a, name)


ACTIONS = [('reach', reach), ('clear', clear), ('replace', replace), ('delete', delete)]


class Out(object):
    def __init__(self, a, act, at):
        self.a, self.act, self.at, self.writes, self.held = a, act, at, 0, {}

    def write(self, text):
        self.writes += 1
        if self.writes == self.at:
            self.act(self.a, self.held)


restore()
a = t.Asic()
saved, sys.stdout = sys.stdout, StringIO()
try:
    base = a.dumpVxlans()
    # Each printed line is two writes: the text, then its line end.
    writes = sys.stdout.getvalue().count('\n') * 2
finally:
    sys.stdout = saved
real_asic2linux = t.asic2linux
mapped = []
t.asic2linux = lambda intf: mapped.append(intf) or real_asic2linux(intf)
restore()
saved, sys.stdout = sys.stdout, StringIO()
try:
    t.Asic().dumpVxlans()
finally:
    t.asic2linux = real_asic2linux
    sys.stdout = saved
for kind, act in ACTIONS:
    for at in (1, writes):
        restore()
        a = t.Asic()
        out = Out(a, act, at)
        saved, sys.stdout = sys.stdout, out
        try:
            got = outcome(a.dumpVxlans)
        finally:
            sys.stdout = saved
        case = 'dumpVxlans, a print that does: %s, at write %d' % (kind, at)
        check(got[0] == 'value' or got[1] in ('AttributeError', 'KeyError', 'Exception'), '%s: %r' % (case, got))
        if kind == 'reach':
            check(got == ('value', base), case)
    for at in (1, max(1, len(mapped))):
        restore()
        a = t.Asic()
        held = {}
        calls = []

        def asic2linux(intf):
            calls.append(intf)
            if len(calls) == at:
                act(a, held)
            return real_asic2linux(intf)

        t.asic2linux = asic2linux
        saved, sys.stdout = sys.stdout, StringIO()
        try:
            got = outcome(a.dumpVxlans)
        finally:
            t.asic2linux = real_asic2linux
            sys.stdout = saved
        case = 'dumpVxlans, asic2linux that does: %s, at call %d' % (kind, at)
        check(got[0] == 'value' or got[1] in ('AttributeError', 'KeyError', 'Exception'), '%s: %r' % (case, got))
print json.dumps({'ran': ran[0], 'failures': failures})
"""


class HostileHostTest(unittest.TestCase):

    def run_entry_point(self, name, script):
        status, out, err = nvtest.run_python(PRELUDE + textwrap.dedent(script))
        self.check_report(name, status, out, err)

    def check_report(self, name, status, out, err):
        self.assertEqual(status, 0, '%s: the child ended with %d\n%s\n%s' % (name, status, out, err))
        report = json.loads(out.splitlines()[-1])
        self.assertEqual(report['failures'], [], '%s:\n%s' % (name, '\n'.join(report['failures'])))
        self.assertTrue(report['ran'] > 0, name)

    def test_entry_points(self):
        for name, script in ENTRY_POINTS:
            self.run_entry_point(name, script)

    def test_vxlan_checker(self):
        root = os.path.join(nvtest.SWITCHES, 'vxlan', 'root')
        status, out, err = nvtest.in_switch_ns(root, [nvtest.PYTHON, '-B', '-c', VXLAN])
        self.check_report('the VXLAN checker', status, out, err)


if __name__ == '__main__':
    unittest.main()
