# -*- coding: utf-8 -*-
"""The YAML loader that norvask.tirrow binds as `yaml`: plain scalars by the
YAML 1.1 rules of the safe loader, the standard tags, anchors and merge
keys, the failures on bad and hostile input, and agreement with the oracle,
PyYAML's own safe loader on this interpreter (yaml_oracle.py): the same
values of the same types, the same sharing and the same iteration order of
every dict and set, on every table here, on generated documents of every
construct, and through the VXLAN checker's collection."""

import base64
import datetime
import math
import os
import random
import unittest

import large_vxlan
import nvtest
import vxtest
from nvtest import captured_stdout
from yaml_oracle import OracleYaml, first_difference, oracle, oracle_load, outcome, shape

from _yamltest import yaml

D = datetime.datetime
BIG = 2 ** 63

# Plain scalars, one document each, and what they load as: value and type.
SCALARS = [
    # the examples of the VXLAN dump
    ('010', 8), ('09', '09'), ('0x11', 17), ('10:20:30:40:50:59', 8041827059),
    ('00:11:22:33:44:55', '00:11:22:33:44:55'), ('0a:1b:2c:3d:4e:5f', '0a:1b:2c:3d:4e:5f'),
    ('on', True), ('y', 'y'), ('1e3', '1e3'), ('1.0e+3', 1000.0),
    # bool: three casings of six words, nothing else
    ('yes', True), ('Yes', True), ('YES', True), ('no', False), ('No', False), ('NO', False),
    ('true', True), ('True', True), ('TRUE', True), ('false', False), ('False', False),
    ('FALSE', False), ('On', True), ('ON', True), ('off', False), ('Off', False), ('OFF', False),
    ('yES', 'yES'), ('tRUE', 'tRUE'), ('n', 'n'), ('Y', 'Y'), ('oN', 'oN'),
    # null
    ('~', None), ('null', None), ('Null', None), ('NULL', None), ('nULL', 'nULL'), ('nil', 'nil'),
    ('None', 'None'),
    # int in every base; a long only beyond a C long
    ('0', 0), ('-0', 0), ('+7', 7), ('-12', -12), ('1_000', 1000), ('1__', 1),
    ('0b1010', 10), ('-0b1010', -10), ('0b_1', 1), ('0B1', '0B1'),
    ('0xFF', 255), ('0xdead_BEEF', 0xdeadbeef), ('-0x11', -17), ('0XFF', '0XFF'), ('0xg', '0xg'),
    ('017', 15), ('-017', -15), ('0_7', 7), ('0_', 0), ('08', '08'), ('0o17', '0o17'),
    ('1:20', 80), ('-1:20', -80), ('1:7', 67), ('1_0:05', 605), ('1:60', '1:60'),
    ('1:123', '1:123'), ('01:20', '01:20'),
    # int(digits) times the sign: the most negative C long is a long
    ('9223372036854775807', int(BIG - 1)), ('-9223372036854775808', long(-BIG)),
    ('-9223372036854775807', int(1 - BIG)), ('!!int "+-9223372036854775808"', int(-BIG)),
    ('9223372036854775808', long(BIG)), ('-9223372036854775809', long(-BIG - 1)),
    ('0x7fffffffffffffff', int(BIG - 1)), ('0x8000000000000000', long(BIG)),
    ('123456789012345678901234567890', 123456789012345678901234567890L),
    ('1' * 5000, long('1' * 5000)), ('1:0:0:0:0:0:0:0:0:0:0', int(60 ** 10)),
    # float
    ('1.5', 1.5), ('-1.5', -1.5), ('+1.5', 1.5), ('1.', 1.0), ('0.', 0.0), ('.5', 0.5),
    ('-.5', '-.5'), ('._5', 0.5), ('1_0.5', 10.5), ('1.5e+3', 1500.0), ('1.5E-3', 0.0015),
    ('1.5e3', '1.5e3'), ('1.e+3', 1000.0), ('1e+3', '1e+3'), ('190:20:30.15', 685230.15),
    ('1:60.5', '1:60.5'),
    ('.inf', float('inf')), ('.Inf', float('inf')), ('.INF', float('inf')),
    ('-.inf', float('-inf')), ('+.inf', float('inf')), ('.iNf', '.iNf'), ('inf', 'inf'),
    ('.nan', float('nan')), ('.NaN', float('nan')), ('.NAN', float('nan')), ('nan', 'nan'),
    ('-.nan', '-.nan'),
    # timestamps: date, or a naive datetime in UTC
    ('2001-12-14', datetime.date(2001, 12, 14)), ('2001-1-1', '2001-1-1'),
    ('2001-12-14t21:59:43.10-05:00', D(2001, 12, 15, 2, 59, 43, 100000)),
    ('2001-12-14 21:59:43.10 -5', D(2001, 12, 15, 2, 59, 43, 100000)),
    ('2001-12-15T02:59:43.1Z', D(2001, 12, 15, 2, 59, 43, 100000)),
    ('2001-12-15 2:59:43.10', D(2001, 12, 15, 2, 59, 43, 100000)),
    ('2001-1-2 3:04:05', D(2001, 1, 2, 3, 4, 5)),
    ('2001-12-14 21:59:43 +01:30', D(2001, 12, 14, 20, 29, 43)),
    ('2001-12-31T23:30:00-01', D(2002, 1, 1, 0, 30)),
    ('2001-01-01T01:02:03.1234567', D(2001, 1, 1, 1, 2, 3, 123456)),
    ('2001-01-01T01:02:03.', D(2001, 1, 1, 1, 2, 3)),
    ('2001-12-14t21:59:43.10z', '2001-12-14t21:59:43.10z'), ('2001-12-14 21:59', '2001-12-14 21:59'),
    # other text
    ('xe0', 'xe0'), ('10.1.1.1', '10.1.1.1'), ('fe80::1', 'fe80::1'), ('a b  c', 'a b  c'),
    ('x#y', 'x#y'), ('<<x', '<<x'), ('=x', '=x'), ('caf\xc3\xa9', u'caf\xe9'),
    ('\xf0\x9f\x98\x80', u'\U0001f600'),
    # quoted and block scalars stay text
    ('"0x11"', '0x11'), ("'yes'", 'yes'), ('"~"', '~'), ("'null'", 'null'), ('"1.5"', '1.5'),
    ("''", ''), ('"2001-12-14"', '2001-12-14'), ('"caf\\u00e9"', u'caf\xe9'), ('"\\x41\\t"', 'A\t'),
    ('"\\x80"', u'\x80'), ("'it''s'", "it's"), ('|\n  10\n', '10\n'), ('>-\n  0x11\n', '0x11'),
    ('|-\n  yes\n', 'yes'), ('>\n  a\n  b\n\n  c\n', 'a b\nc\n'),
    # explicit tags
    ('!!int "10"', 10), ('!!int "0x10"', 16), ('!!int "1_0"', 10), ('!!int " 10 "', 10),
    ('!!int "-0b11"', -3), ('!!int "1:30"', 90), ('!!str 10', '10'), ('!!str yes', 'yes'),
    ('!!str', ''), ('!!str ~', '~'), ('!!float "1"', 1.0), ('!!float 1e3', 1000.0),
    ('!!float "-1_0"', -10.0), ('!!float .Inf', float('inf')), ('!!float "1:30"', 90.0),
    ('!!bool "yes"', True), ('!!bool FALSE', False), ('!!bool TrUe', True),
    ('!!null "x"', None), ('!!null ""', None), ('!!null', None),
    ('!!binary aGVsbG8=', 'hello'), ('!!binary |\n  aGVs\n  bG8=\n', 'hello'), ('!!binary "/w=="', '\xff'),
    ('!!timestamp 2001-1-1', datetime.date(2001, 1, 1)),
    ('!!timestamp "2001-12-14 21:59:43.10 -5"', D(2001, 12, 15, 2, 59, 43, 100000)),
    ('!<tag:yaml.org,2002:str> 12', '12'), ('%TAG !e! tag:yaml.org,2002:\n---\n!e!int "7"', 7),
    # the non-specific tag takes the implicit type, even of a quoted text
    ('! 12', 12), ('! "12"', 12), ('! yes', True), ('!', None),
    # collections
    ('!!seq [1]', [1]), ('!!map {a: 1}', {'a': 1}), ('!!set {a, b}', set(['a', 'b'])),
    ('!!set\n? a\n? 1\n', set(['a', 1])),
    ('!!omap [{a: 1}, {b: 2}, {a: 3}]', [('a', 1), ('b', 2), ('a', 3)]),
    ('!!pairs [{a: 1}, {a: 2}]', [('a', 1), ('a', 2)]), ('!!omap [{[1]: 2}]', [([1], 2)]),
    ('!!omap []', []),
]

# Inputs that fail with YAMLError, where the oracle fails too (with an error
# of its own kind).
FAILURES = [
    # syntax
    ('tab indentation', 'a:\n\tb: 1'),
    ('tab before an entry', '- a\n\t- b'),
    ('unclosed flow sequence', 'a: [1, 2'),
    ('unclosed flow mapping', '{a: 1'),
    ('unterminated quote', 'a: "text'),
    ('nested value on one line', 'a: b: c'),
    ('text after a quote', "'x' y"),
    ('document end alone', '...'),
    ('bad indentation', 'a:\n  b: 1\n c: 2'),
    # composition
    ('two documents', 'a\n---\nb'),
    ('two explicit documents', '--- a\n--- b\n'),
    ('undefined alias', 'a: *x'),
    ('duplicate anchor', 'a: &x 1\nb: &x 2'),
    # keys
    ('list key', '? [1, 2]\n: x'),
    ('mapping key', '{{a: 1}: 2}'),
    ('set key', '? !!set {a}\n: 1'),
    ('key of an alias to a list', 'a: &l [1]\n*l : 2'),
    # tags
    ('local tag', '!foo x'),
    ('local tag on a mapping', 'a: !custom {b: 1}'),
    ('unknown standard tag', '!!python/tuple [1]'),
    ('tag of the other kind', '!!str [a]'),
    ('sequence tag on a scalar', '!!seq a'),
    ('set of a sequence', '!!set [a]'),
    ('ordered map of a mapping', '!!omap {a: 1}'),
    ('ordered map item of two', '!!omap [{a: 1, b: 2}]'),
    ('ordered map item not a mapping', '!!omap [a]'),
    ('merge tag as a value', 'a: <<'),
    ('merge key alone', '<<'),
    ('value key as a value', 'a: ='),
    ('value key as a key of an ordered map', '!!omap [{=: 1}]'),
    ('merge key in an ordered map', '!!omap [{<<: {a: 1}}]'),
    ('the non-specific tag on an asterisk', "! '*'"),
    ('text of a mapping without a value key', '!!str {a: b}'),
    ('timestamp of a mapping', '!!timestamp {=: 2001-01-01}'),
    ('merge of a merge key alone', '{<<: [{a: 1}, 2]}'),
    ('invalid bool', '!!bool maybe'),
    ('invalid int', '!!int abc'),
    ('empty int', '!!int ""'),
    ('sign alone', '!!int "-"'),
    ('empty float', '!!float ""'),
    ('text of no ASCII as an int', '!!int "\xd9\xa1"'),
    ('invalid float of a fraction alone', '._'),
    ('invalid float', '!!float abc'),
    ('invalid timestamp', '!!timestamp 2001'),
    ('invalid date', '2001-02-30'),
    ('invalid time', '2001-02-03 24:00:00'),
    ('invalid base64', '!!binary "aGVsbG8"'),
    ('base64 not ASCII', '!!binary "\xc3\xa9"'),
    ('binary int without digits', '0b_'),
    ('hex int without digits', '0x_'),
    ('overflowing base 60 float', ':'.join(['1'] * 400) + '.5'),
    # merges
    ('merge of a scalar', 'a: {<<: 1}'),
    ('merge of a list of scalars', 'a: {<<: [1]}'),
    # input that is not text
    ('invalid UTF-8 byte', 'a: \xff'),
    ('truncated UTF-8 sequence', 'a: \xe2\x82'),
    ('UTF-8 sequence cut by ASCII', 'a: \xc3('),
    ('overlong UTF-8', 'a: \xc0\xaf'),
    ('UTF-8 of a surrogate', 'a: \xed\xa0\x80'),
    ('control character', 'a: \x01'),
    ('NUL byte', 'a: \x00'),
]

# What the oracle builds and the loader once built otherwise, by finding:
# each is loaded and compared with the oracle, order and sharing included.
FINDINGS = [
    # mapping order: a dict is filled by one update from a dict made in
    # document order
    ('two initiators with one tunnel id',
     'VXLAN TUNNEL INITIATOR  DUMP:\n' + ''.join(
         '  tunnel %d:\n    tunnel_id: %d\n    dip: 10.0.0.%d\n' % (n, 7 if n in (30, 38) else n, n)
         for n in range(20, 45))),
    ('local MACs of a VNI', 'L2 ENTRIES DUMP:\n' + ''.join(
        '  %d: {mac: 00:02:00:00:00:%02x, vid: 0x7000, port: 0x80000001}\n' % (n, n)
        for n in [7, 3, 12, 9, 30, 1, 64, 5, 17, 2, 41])),
    ('a record of many fields', '{%s}' % ', '.join('f%d: %d' % (n, n) for n in range(40))),
    ('a set', '!!set {%s}' % ', '.join('k%d' % n for n in range(30))),
    # merges, flattened on the nodes
    ('merge into one of its own members', 'a: &x {b: 1, c: {<<: *x}}'),
    ('merge into itself', 'm: &s {a: 1, <<: *s}'),
    ('merge of a set', 'a: &s !!set {x, y}\nb: {<<: *s}'),
    ('merge of an ordered map', 'a: &o !!omap [{x: 1}, {y: 2}]\nb: {<<: *o}'),
    ('merge of pairs', 'a: &p !!pairs [{x: 1}, {x: 2}]\nb: {<<: *p, z: 3}'),
    ('merge of a text with a value key', 'a: &t !!str {=: v, k: 1}\nb: {<<: *t}'),
    ('an ordered map item with a local tag', '!!omap [!foo {a: 1}]'),
    ('an alias after the flattening sees the flattened pairs',
     'a: &a {<<: {}, y: 2}\nb: !!omap [*a]'),
    ('a value key made text by a merge before its text is read',
     'b: [[&m !!str {=: x}]]\nc: {<<: *m}'),
    ('a value key read as text before a merge makes it text',
     'b: [&m !!str {=: x}]\nc: {<<: *m}'),
    ('nested and repeated merges',
     'a: &a {x: 1}\nb: &b {<<: *a, y: 2}\nc: &c {<<: [*b, *a], <<: {z: 3}, x: 0}\nd: {<<: *c}'),
    # scalars
    ('the most negative C long', '-9223372036854775808'),
    ('a 5,000-digit integer', '1' * 5000),
    ('two NaN keys', '{? .nan: 1, ? .nan: 2}'),
    ('NaNs', '[.nan, .NaN, !!float .nan, !!float -.nan, !!float nan, -.nan, .nan]'),
    ('text under an int tag through a value key', '!!int {=: 0x10}'),
    ('invalid int', '!!int abc'),
    ('invalid bool', '!!bool maybe'),
    ('empty float', '!!float ""'),
    ('invalid timestamp', '!!timestamp x'),
]

# --- documents in the shape of a hardware dump

FLOW_PLAIN = [
    '0', '7', '010', '09', '0x11', '0xdeadBEEF', '0b101', '-12', '+12', '1_000', '0_17',
    '10:20:30:40:50:59', '00:11:22:33:44:55', '0a:1b:2c:3d:4e:5f', '1:20', '190:20:30.15',
    '1.5', '-1.5', '1.0e+3', '1e3', '.5', '.inf', '-.Inf', '.NaN', '3.', '-.5',
    'yes', 'No', 'TRUE', 'off', 'On', 'y', 'n', 'Y', '~', 'null', 'Null', 'NULL', 'nil',
    '2001-12-14', '2001-12-14t21:59:43.10-05:00', '2001-12-14 21:59:43.10 -5',
    '2002-12-14T11:22:33Z', '2001-1-1', '2001-12-14 21:59:43 +01:30', '1999-1-2 3:04:05.678',
    '10.1.1.1', '10.1.1.1/24', 'xe0', 'swp1', 'vxlan100', 'bond-3', 'Ethernet 12',
    '9223372036854775807', '9223372036854775808', '-9223372036854775808',
    '-9223372036854775809', '123456789012345678901234567890', '0x8000000000000000',
    'caf\xc3\xa9', '\xe2\x82\xac5', '\xe4\xb8\xad\xe6\x96\x87', 'a b c', 'x#y', 'path/to',
    'key=val', '<<x', '=x',
]
BLOCK_PLAIN = FLOW_PLAIN + ['fe80::1', '::ffff:10.1.1.1', 'a, b', 'x]', 'x}']
FIELDS = ['mac', 'vlan', 'port', 'gports', 'dip', 'sip', 'name', 'static', 'trunk', 'modid',
          'vpn', 'vni', 'flags', 'intf', 'nh', 'ecmp', 'mac_addr', 'matchPortType']
KEY_SCALARS = ['1', '0x10', 'on', 'null', '2001-12-14', '10:20', '1.5', '"quoted key"',
               "'yes'", 'caf\xc3\xa9', '.inf']
TEXT_CHARS = list('abcXYZ019 :#-,[]{}') + ['\xc3\xa9', '\xe2\x82\xac', '\xf0\x9f\x98\x80']
SECTIONS = ['VPN', 'VXLAN PORT', 'TUNNEL INITIATOR', 'TUNNEL TERMINATOR', 'L2 ENTRIES DUMP',
            'L3 HOST', 'L3 ROUTE', 'EGRESS OBJECTS']


class DumpWriter(object):
    """Writes a random document: sections of tables keyed by ids, records of
    fields of every implicit type, block and flow collections, anchors,
    aliases and merge keys, quoted and block scalars, explicit tags and
    text that is not ASCII."""

    def __init__(self, seed, max_depth=5):
        self.rng = random.Random(seed)
        self.max_depth = max_depth
        self.lines = []
        self.anchors = 0
        self.done = []  # anchors of complete nodes, for aliases
        self.mappings = []  # anchors of complete plain mappings, for merges

    def document(self, size):
        r = self.rng
        n = written = 0
        while written < size:
            start = len(self.lines)
            self.lines.append('%s %d:' % (r.choice(SECTIONS), n))
            for i in range(r.randint(1, 30)):
                self.entry(2, '0x%x' % r.randrange(1 << 24), 1)
            written += sum(len(l) + 1 for l in self.lines[start:])
            n += 1
        return '\n'.join(self.lines) + '\n'

    def text(self, n):
        return ''.join(self.rng.choice(TEXT_CHARS) for _ in range(n))

    def anchor(self):
        self.anchors += 1
        return 'a%d' % self.anchors

    def scalar(self, flow=False):
        r = self.rng
        x = r.random()
        if x < 0.55:
            return r.choice(FLOW_PLAIN if flow else BLOCK_PLAIN)
        if x < 0.65:
            return "'%s'" % r.choice(FLOW_PLAIN + [self.text(6)]).replace("'", "''")
        if x < 0.75:
            t = self.text(r.randint(0, 8)).replace('\\', '\\\\').replace('"', '\\"')
            return '"%s%s"' % (t, r.choice(['', '\\t', '\\n', '\\u00e9', '\\x41', '\\\\', '\\"']))
        if x < 0.85:
            return r.choice([
                '!!str %s' % r.choice(FLOW_PLAIN), '!!int "%d"' % r.randint(-99, 99),
                "!!float '%d'" % r.randint(0, 9), '!!bool "on"', '!!null ""',
                '!!binary %s' % base64.b64encode(
                    ''.join(chr(r.randrange(256)) for _ in range(r.randint(1, 12)))),
                '!!timestamp 2001-%d-%d' % (r.randint(1, 12), r.randint(1, 28)),
                '! %s' % r.choice(FLOW_PLAIN)])
        if x < 0.9 and self.done:
            return '*' + r.choice(self.done)
        if x < 0.95:
            return '%d' % r.randint(-2 ** 40, 2 ** 40)
        name = self.anchor()
        value = '&%s %s' % (name, r.choice(FLOW_PLAIN))
        self.done.append(name)
        return value

    def flow(self, depth):
        r = self.rng
        if depth > 2 or r.random() < 0.5:
            return self.scalar(flow=True)
        if r.random() < 0.5:
            return '[%s]' % ', '.join(self.flow(depth + 1) for _ in range(r.randint(0, 4)))
        if r.random() < 0.1:
            return '!!set {%s}' % ', '.join(r.choice(FIELDS) for _ in range(r.randint(0, 3)))
        if r.random() < 0.1:
            return '!!omap [%s]' % ', '.join('{%s: %s}' % (r.choice(FIELDS), self.flow(depth + 1))
                                             for _ in range(r.randint(0, 3)))
        return '{%s}' % ', '.join('%s: %s' % (r.choice(FIELDS), self.flow(depth + 1))
                                  for _ in range(r.randint(0, 4)))

    def key(self):
        r = self.rng
        return r.choice(KEY_SCALARS) if r.random() < 0.05 else r.choice(FIELDS)

    def mapping(self, indent, depth):
        r = self.rng
        pad = ' ' * indent
        if self.mappings and r.random() < 0.2:
            if r.random() < 0.5:
                self.lines.append(pad + '<<: *' + r.choice(self.mappings))
            else:
                names = r.sample(self.mappings, min(len(self.mappings), r.randint(1, 3)))
                self.lines.append(pad + '<<: [%s]' % ', '.join('*' + n for n in names))
        for _ in range(r.randint(1, 6)):
            self.entry(indent, self.key(), depth)

    def entry(self, indent, key, depth):
        r = self.rng
        pad = ' ' * indent
        x = r.random()
        if depth < self.max_depth and x < 0.2:
            name = self.anchor() if r.random() < 0.3 else None
            self.lines.append(pad + key + ':' + (' &' + name if name else ''))
            self.mapping(indent + 2, depth + 1)
            if name:
                self.done.append(name)
                self.mappings.append(name)
        elif depth < self.max_depth and x < 0.3:
            self.lines.append(pad + key + ':')
            for _ in range(r.randint(0, 4)):
                if r.random() < 0.5:
                    self.lines.append(pad + '- ' + self.scalar())
                else:
                    start = len(self.lines)
                    self.mapping(indent + 2, depth + 1)
                    self.lines[start] = pad + '- ' + self.lines[start][indent + 2:]
        elif x < 0.4:
            self.lines.append(pad + key + ': ' + self.flow(0))
        elif x < 0.45:
            self.lines.append(pad + key + ': ' + r.choice(['|', '|-', '|+', '>', '>-']))
            for _ in range(r.randint(1, 3)):
                self.lines.append(pad + '  ' + self.text(r.randint(0, 10)).strip())
        else:
            self.lines.append(pad + key + ': ' + self.scalar())


# --- small documents of every construct

# Explicit tags with texts they take.
TAGGED = [
    ('!!str', ['"10"', 'yes', '~', '"x"', '1.5']),
    ('!!int', ['"10"', '"0x1f"', '"-0b11"', '"1:30"', '"1_000"', '" 7 "', '"+-5"', '"0o17"',
               '"017"', '"-9223372036854775808"', '"1:2:3:4:5:6:7:8:9:10:11"']),
    ('!!float', ['"1e3"', '".NaN"', '"-.inf"', '"nan"', '"-nan"', '"3.5"', '"1:30"', '"1_000"',
                 '" 7 "']),
    ('!!bool', ['"on"', '"FALSE"', '"yes"', 'Off']),
    ('!!null', ['""', '"~"', '"x"']),
    ('!!binary', ['"aGVsbG8="', '"/w=="']),
    ('!!timestamp', ['"2001-1-2"', '"2001-12-14 21:59:43.10 -5"', '"2001-12-14T21:59:43Z"']),
    ('!', ['"10"', '"x"', '"yes"', '"1.5"', '"2001-12-14"', '"~"', '".nan"']),
]


class DocumentWriter(object):
    """Writes a small random document of every construct: block and flow
    mappings and sequences, sets, ordered maps and pairs, the standard and
    the non-specific tags on scalars and collections, value keys, anchors,
    aliases to finished nodes and to the collections that hold them, merge
    keys of mappings, of lists of them, of sets, ordered maps, pairs and
    mappings tagged as text, merges of a collection into its own members, and
    now and then what fails: an unknown tag, a key that is a list, a merge
    of a scalar."""

    FAILING = 0.002  # the chance that a node is one that fails the load

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.anchors = 0
        self.done = []       # anchors of finished nodes
        self.mappings = []   # anchors of finished mapping nodes, whatever their tag
        self.item_lists = []  # anchors of finished sequences of mappings
        self.open = []       # anchors of the collections being written (ancestors)
        self.open_mappings = []

    def document(self):
        r = self.rng
        lines = []
        for _ in range(r.randint(1, 8)):
            key = self.key()
            if r.random() < 0.25:
                lines.append('%s:' % key)
                if r.random() < 0.3:
                    lines.append('  <<: %s' % self.merge_value())
                for _ in range(r.randint(1, 4)):
                    lines.append('  %s: %s' % (self.key(True), self.node(1)))
            else:
                lines.append('%s: %s' % (key, self.node(0)))
        return '\n'.join(lines) + '\n'

    def anchor(self):
        self.anchors += 1
        return 'a%d' % self.anchors

    def key(self, value_key=False):
        r = self.rng
        x = r.random()
        if x < self.FAILING:
            return '[1, 2]'  # a list as key
        if value_key and x < 0.03:
            return '='
        if x < 0.1:
            return r.choice(KEY_SCALARS + ['.nan', '-0', '1.0', 'true', '0x1'])
        return r.choice(FIELDS[:8])

    def scalar(self):
        r = self.rng
        x = r.random()
        if x < self.FAILING:
            return r.choice(['!foo x', '<<', '!!int abc'])
        if x < 0.5:
            return r.choice(FLOW_PLAIN + ['.nan', '-.inf', '1e3', '._5', '0o17', '9' * 30])
        if x < 0.6:
            return "'%s'" % r.choice(FLOW_PLAIN).replace("'", "''")
        if x < 0.8:
            tag, texts = r.choice(TAGGED)
            return '%s %s' % (tag, r.choice(texts))
        if x < 0.9:
            return '!!int {=: "%d", x: 1}' % r.randint(-300, 300)
        return '%d' % r.choice([r.randint(-300, 300), r.randint(-2 ** 64, 2 ** 64)])

    def node(self, depth):
        r = self.rng
        x = r.random()
        if x < 0.1 and (self.done or self.open):
            # an alias, now and then to a collection that holds it
            return '*' + r.choice(self.done + self.open if r.random() < 0.8 else self.open or
                                  self.done)
        name = self.anchor() if r.random() < 0.3 else None
        prefix = '&%s ' % name if name else ''
        if depth > 3 or x < 0.5:
            text = prefix + self.scalar()
            if name:
                self.done.append(name)
            return text
        if name:
            self.open.append(name)
        if x < 0.75:
            if name:
                self.open_mappings.append(name)
            text, mapping_kind, items = self.mapping(depth)
        else:
            text, mapping_kind, items = self.sequence(depth)
        if name:
            self.open.remove(name)
            if name in self.open_mappings:
                self.open_mappings.remove(name)
            self.done.append(name)
            if mapping_kind:
                self.mappings.append(name)
            if items:
                self.item_lists.append(name)
        return prefix + text

    def merge_value(self):
        r = self.rng
        x = r.random()
        if x < self.FAILING * 5:
            return r.choice(['1', '[1]'])
        if x < 0.3 and self.mappings:
            return '*' + r.choice(self.mappings)
        if x < 0.4 and self.item_lists:
            return '*' + r.choice(self.item_lists)
        if x < 0.5 and self.open_mappings:
            return '*' + r.choice(self.open_mappings)  # into its own member
        if x < 0.75 and self.mappings:
            return '[%s]' % ', '.join('*' + n for n in r.sample(
                self.mappings, min(len(self.mappings), r.randint(1, 3))))
        return '{%s: %s, %s: %s}' % (self.key(), self.scalar(), self.key(), self.scalar())

    def mapping(self, depth):
        """(text, whether a merge may take it, whether it is a list of items)"""
        r = self.rng
        x = r.random()
        if x < 0.1:
            return '!!set {%s}' % ', '.join(self.key() for _ in range(r.randint(0, 4))), True, False
        if x < 0.15:
            return '!!str {=: %s, k: 1}' % r.choice(FLOW_PLAIN), True, False
        tag = r.choice(['', '', '', '!!map ', '! '])
        entries = []
        for _ in range(r.randint(0, 5)):
            if r.random() < 0.2:
                entries.append('<<: ' + self.merge_value())
            else:
                entries.append('%s: %s' % (self.key(True), self.node(depth + 1)))
        return '%s{%s}' % (tag, ', '.join(entries)), True, False

    def sequence(self, depth):
        r = self.rng
        x = r.random()
        if x < 0.3:
            tag = r.choice(['!!omap', '!!pairs'])
            items = ', '.join('{%s: %s}' % (self.key(), self.node(depth + 1))
                              for _ in range(r.randint(0, 3)))
            return '%s [%s]' % (tag, items), False, True
        if x < 0.45:
            items = ', '.join('{%s: %s}' % (self.key(), self.node(depth + 1))
                              for _ in range(r.randint(1, 3)))
            return '[%s]' % items, False, True
        tag = r.choice(['', '', '!!seq ', '! '])
        return '%s[%s]' % (tag, ', '.join(self.node(depth + 1)
                                          for _ in range(r.randint(0, 4)))), False, False


def flat_mapping(rng):
    """A flat block mapping of 1 to 60 keys of the kinds a dump has."""
    keys = set()
    lines = []
    for _ in range(rng.randint(1, 60)):
        key = rng.choice([
            lambda: '%d' % rng.randrange(1 << rng.choice([4, 8, 16, 32])),
            lambda: '0x%x' % rng.randrange(1 << 32),
            lambda: 'vrf 0 %d-10.%d.%d.%d/32' % tuple(rng.randrange(256) for _ in range(4)),
            lambda: rng.choice(FIELDS) + str(rng.randrange(100)),
            lambda: '00:%02x:%02x:00:00:%02x' % tuple(rng.randrange(256) for _ in range(3)),
        ])()
        if key not in keys:
            keys.add(key)
            lines.append('%s: %d' % (key, len(lines)))
    return '\n'.join(lines) + '\n'

# Where libyaml's scanner decides otherwise than the oracle's, as README.md
# says: (text, the oracle loads it, we load it).
BOM = '\xef\xbb\xbf'
SCANNER_DIFFERENCES = [
    ('[a:]', True, False), ('{a:}', True, False), ('{a:, b: 1}', True, False),
    ('{a:[1]}', True, False), ('[a?b]', False, True), ('{a: b?}', False, True),
    ('%YAML 1.0\n--- a', True, False), ('%YAML 1.3\n--- a', True, False),
    ('a:\tb', False, True), ('a: b\tc', False, True), ('a: b\t#c', False, True),
    ('"\\ud800"', True, False), ('"\\U0000d800"', True, False),
    ('a: 1\n' + BOM + 'b: 2', True, False), (BOM + BOM + 'a: 1', True, True),
    ('a: 1\n' + BOM, False, True), ('--- a\n...\n' + BOM, False, True),
    ('[?]', True, False), ('[a, ?]', True, False), ('[!, a]', False, True),
    ('%FOO\n--- a', True, False), ('x: |\n \tb\n', True, False), ('x: |#c\n  a\n', False, True),
    ('>-#c', False, True),
]

# Hostile input: limits that keep the host safe.
DEPTH = 1000


def nested_flow(depth):
    return '[' * depth + ']' * depth


def nested_block(depth):
    return ''.join('%sk:\n' % (' ' * i) for i in range(depth)) + ' ' * depth + 'v\n'


def ours(text):
    """shape() of our load, or ['error', 'YAMLError']."""
    return outcome(yaml.safe_load, text)


class ScalarTest(unittest.TestCase):

    def assertValue(self, text, value, expected):
        self.assertIs(type(value), type(expected), '%r: %r' % (text, value))
        if isinstance(expected, float) and math.isnan(expected):
            self.assertTrue(math.isnan(value), '%r: %r' % (text, value))
        else:
            self.assertEqual(value, expected, '%r: %r' % (text, value))

    def test_scalars(self):
        for text, expected in SCALARS:
            self.assertValue(text, yaml.safe_load(text), expected)

    def test_scalars_as_items_and_keys(self):
        for text, expected in SCALARS:
            if '\n' in text:
                continue
            self.assertValue(text, yaml.safe_load('- ' + text)[0], expected)
            if not isinstance(expected, (list, dict, set)):
                self.assertValue(text, yaml.safe_load('? %s\n: x' % text).keys()[0], expected)

    def test_negative_zero_float(self):
        self.assertEqual(math.copysign(1, yaml.safe_load('-0.0')), -1)

    def test_one_nan_object_with_its_sign_bit_set(self):
        values = yaml.safe_load('[.nan, .NaN, !!float -.nan, !!float nan]')
        self.assertIs(values[0], values[1])
        self.assertIs(values[0], values[2])
        self.assertIsNot(values[3], values[0])
        self.assertEqual(math.copysign(1, values[0]), -1)
        self.assertIs(values[0], yaml.safe_load('.nan'))
        self.assertEqual(len(yaml.safe_load('{? .nan: 1, ? .nan: 2}')), 1)

    def test_texts_in_a_record(self):
        self.assertEqual(yaml.safe_load('mac: 10:20:30:40:50:59\ndip: 10.0.0.1\nmask: 0x11\n'
                                        'text: "0x11"\nport: 09\n'),
                         {'mac': 8041827059, 'dip': '10.0.0.1', 'mask': 17, 'text': '0x11',
                          'port': '09'})

    def test_empty_values_are_null(self):
        self.assertEqual(yaml.safe_load('a:\nb: []\nc: {}\n? d\n'),
                         {'a': None, 'b': [], 'c': {}, 'd': None})


class StructureTest(unittest.TestCase):

    def test_empty_stream_gives_none(self):
        for text in ['', '\n\n', '# only a comment\n', '---\n', '--- \n...\n', u'']:
            self.assertIsNone(yaml.safe_load(text), repr(text))

    def test_alias_gives_the_anchored_object(self):
        d = yaml.safe_load('a: &l [1, 2]\nb: *l\nc: &m {k: v}\nd: [*m, *m]\ne: &s xy\nf: *s\n')
        self.assertIs(d['a'], d['b'])
        self.assertIs(d['c'], d['d'][0])
        self.assertIs(d['d'][0], d['d'][1])
        self.assertIs(d['e'], d['f'])

    def test_alias_inside_its_own_node(self):
        l = yaml.safe_load('&r [1, *r]')
        self.assertIs(l[1], l)
        m = yaml.safe_load('&m {name: x, self: *m, list: [*m]}')
        self.assertIs(m['self'], m)
        self.assertIs(m['list'][0], m)
        o = yaml.safe_load('&o !!omap [{a: *o}]')
        self.assertIs(o[0][1], o)

    def test_later_duplicate_key_wins(self):
        self.assertEqual(yaml.safe_load('{a: 1, b: 2, a: 3}'), {'a': 3, 'b': 2})
        self.assertEqual(yaml.safe_load('1: a\n0x1: b\n'), {1: 'b'})

    def test_merge_keys(self):
        base = ('base: &b {x: 1, y: 2}\nother: &o {y: 20, z: 30}\n'
                'list: &l [1]\nwith_list: &w {l: *l}\n')
        cases = [
            ('m: {<<: *b}', {'x': 1, 'y': 2}),
            # own keys win wherever they stand
            ('m: {y: 5, <<: *b}', {'x': 1, 'y': 5}),
            ('m: {<<: *b, y: 5}', {'x': 1, 'y': 5}),
            # in a list the first mapping wins
            ('m: {<<: [*b, *o]}', {'x': 1, 'y': 2, 'z': 30}),
            ('m: {<<: [*o, *b]}', {'x': 1, 'y': 20, 'z': 30}),
            # a later merge key wins over an earlier one
            ('m:\n  <<: *b\n  <<: *o\n', {'x': 1, 'y': 20, 'z': 30}),
            ('m: {<<: {p: 1}, q: 2}', {'p': 1, 'q': 2}),
            ('m: {<<: [], <<: {}}', {}),
            # a mapping merged into itself adds nothing
            ('m: &s {a: 1, <<: *s}', {'a': 1}),
            # a quoted << is a key like any other
            ('m: {"<<": *b}', {'<<': {'x': 1, 'y': 2}}),
            ('m: {=: 1}', {'=': 1}),
            ('m: !!set {<<: *b, a}', set(['x', 'y', 'a'])),
            # merges go by the node's kind, whatever its tag
            ('s: &s !!set {x}\nm: {<<: *s}', {'x': None}),
            ('p: &p !!pairs [{x: 1}, {x: 2}]\nm: {<<: *p}', {'x': 1}),
        ]
        for text, expected in cases:
            d = yaml.safe_load(base + text)
            self.assertEqual(d['m'], expected, text)
            self.assertEqual(d['base'], {'x': 1, 'y': 2}, text)

    def test_merge_into_a_member_gives_the_mapping_itself(self):
        d = yaml.safe_load('a: &x {b: 1, c: {<<: *x}}')
        self.assertEqual(d['a']['c']['b'], 1)
        self.assertIs(d['a']['c']['c'], d['a']['c'])

    def test_merge_of_merged_keeps_the_values(self):
        d = yaml.safe_load('a: &a {x: [1]}\nb: &b {<<: *a, y: 2}\nc: {<<: *b, z: 3}\n'
                           'w: &w {l: *a}\nd: {<<: *w}\n')
        self.assertEqual(d['c'], {'x': [1], 'y': 2, 'z': 3})
        self.assertIs(d['c']['x'], d['a']['x'])
        self.assertIs(d['d']['l'], d['a'])

    def test_nesting_limit(self):
        for make, inner in [(nested_flow, lambda v: v[0] if v else None),
                            (nested_block, lambda v: v['k'])]:
            value = yaml.safe_load(make(DEPTH))
            depth = 0
            while isinstance(value, (list, dict)):
                value = inner(value)
                depth += 1
            self.assertEqual(depth, DEPTH)
            with self.assertRaises(yaml.YAMLError):
                yaml.safe_load(make(DEPTH + 1))

    def test_hostile_input_fails(self):
        huge = [
            '[' * 1000000,  # far past the nesting limit, never closed
            '- ' * 200000 + 'x',
            '{a: ' * 200000,
            # a chain of value keys longer than the nesting limit
            ''.join('a%d: &a%d !!str {=: *a%d}\n' % (n, n, n - 1) if n else 'a0: &a0 x\n'
                    for n in range(DEPTH + 3)),
        ]
        for text in huge:
            with self.assertRaises(yaml.YAMLError):
                yaml.safe_load(text)

    def test_merges_copy_at_most_fifty_million_pairs(self):
        # Each mapping merges the one before twice, doubling its pairs: the
        # pairs copied pass 50 million at the 18th.
        lines = ['m0: &m0 {%s}' % ', '.join('k%d: 0' % i for i in range(100))]
        for i in range(1, 19):
            lines.append('m%d: &m%d {<<: [*m%d, *m%d]}' % (i, i, i - 1, i - 1))
        with self.assertRaises(yaml.YAMLError) as cm:
            yaml.safe_load('\n'.join(lines))
        self.assertIn('50000000 pairs', str(cm.exception))
        self.assertEqual(len(yaml.safe_load('\n'.join(lines[:12]))['m11']), 100)

    def test_aliases_do_not_copy(self):
        lines = ['a0: &a0 [x, y]']
        for i in range(1, 30):
            lines.append('a%d: &a%d [*a%d, *a%d]' % (i, i, i - 1, i - 1))
        d = yaml.safe_load('\n'.join(lines))
        self.assertIs(d['a29'][0], d['a29'][1])
        self.assertIs(d['a29'][0], d['a28'])

    def test_long_integers_of_power_of_two_bases(self):
        self.assertEqual(yaml.safe_load('0x' + 'f' * 5000), 16 ** 5000 - 1)

    def test_failures(self):
        for name, text in FAILURES:
            try:
                value = yaml.safe_load(text)
            except yaml.YAMLError as e:
                self.assertTrue(str(e), name)
            else:
                self.fail('%s: %r loaded as %r' % (name, text, value))

    def test_error_says_where(self):
        with self.assertRaises(yaml.YAMLError) as cm:
            yaml.safe_load('a: 1\nb: !foo x\n')
        self.assertIn("'!foo'", str(cm.exception))
        self.assertIn('line 2, column 4', str(cm.exception))


class InterfaceTest(unittest.TestCase):

    def test_error_type(self):
        self.assertTrue(issubclass(yaml.YAMLError, Exception))
        self.assertEqual(yaml.YAMLError.__name__, 'YAMLError')
        from _yamltest import yaml as again
        self.assertIs(again.YAMLError, yaml.YAMLError)

    def test_text_kinds(self):
        self.assertEqual(yaml.safe_load(u'caf\xe9: [1]'), {u'caf\xe9': [1]})
        self.assertEqual(yaml.safe_load(u'\ufeffa: 1'), {'a': 1})
        self.assertEqual(yaml.safe_load('\xef\xbb\xbfa: 1'), {'a': 1})
        self.assertEqual(yaml.safe_load(u'a: caf\xe9'.encode('utf-16')), {'a': u'caf\xe9'})
        self.assertEqual(yaml.safe_load(stream='a: 1'), {'a': 1})

    def test_collector_state_is_left_as_found(self):
        import gc
        self.assertTrue(gc.isenabled())
        yaml.safe_load('a: [1]')
        self.assertRaises(yaml.YAMLError, yaml.safe_load, 'a: [1')
        self.assertTrue(gc.isenabled())
        gc.disable()
        try:
            yaml.safe_load('a: [1]')
            self.assertFalse(gc.isenabled())
        finally:
            gc.enable()

    def test_argument_errors(self):
        for args in [(), (5,), (None,), ('a', 'b')]:
            with self.assertRaises(TypeError):
                yaml.safe_load(*args)

    def test_text_types(self):
        d = yaml.safe_load('ascii: abc\nother: "\\u00e9"\nkey_\xc3\xa9: 1\n')
        self.assertIs(type(d['ascii']), str)
        self.assertIs(type(d['other']), unicode)
        self.assertIn(u'key_\xe9', d)
        self.assertTrue(all(type(k) is str for k in d if k != u'key_\xe9'))


class OracleTest(unittest.TestCase):
    """The same outcome as the oracle on every text: the same objects, or a
    failure on both sides."""

    def setUp(self):
        oracle()  # or skip, or fail in CI

    def assertAgrees(self, texts):
        for text in texts:
            expected = outcome(oracle_load, text)
            got = ours(text)
            if expected[0] == 'error':
                self.assertEqual(got, ['error', 'YAMLError'],
                                 '%r: the oracle fails (%s), ours gives %r'
                                 % (text[:300], expected[1], got))
            else:
                difference = first_difference(got, expected)
                if difference:
                    self.fail('%r\n%s' % (text[:300], difference[:2000]))

    def test_findings(self):
        for name, text in FINDINGS:
            expected = outcome(oracle_load, text)
            got = ours(text)
            if expected[0] == 'error':
                self.assertEqual(got, ['error', 'YAMLError'], name)
            else:
                difference = first_difference(got, expected)
                self.assertIsNone(difference, '%s: %s' % (name, (difference or '')[:2000]))

    def test_twelve_thousand_merges_of_a_hundred_keys(self):
        # 194 KB that copy 1.2 million pairs: compared as a whole, and in
        # full on a few of the mappings (the same keys in all of them)
        text = 'base: &b {%s}\nm:\n%s' % (', '.join('key%d: %d' % (n, n) for n in range(100)),
                                          '- {<<: *b}\n' * 12000)
        expected, got = oracle_load(text), yaml.safe_load(text)
        self.assertEqual(got, expected)
        few = lambda d: [d['base'], d['m'][0], d['m'][5000], d['m'][-1]]
        self.assertIsNone(first_difference(shape(few(got)), shape(few(expected))))

    def test_scanner_differences_are_the_documented_ones(self):
        for text, oracle_loads, we_load in SCANNER_DIFFERENCES:
            self.assertEqual(outcome(oracle_load, text)[0] != 'error', oracle_loads, text)
            self.assertEqual(ours(text)[0] != 'error', we_load, text)
        self.assertNotEqual(oracle_load(BOM + BOM + 'a: 1'), yaml.safe_load(BOM + BOM + 'a: 1'))

    def test_tables(self):
        texts = [t for t, _ in SCALARS]
        texts += ['- ' + t for t, _ in SCALARS if '\n' not in t]
        self.assertAgrees(texts)
        for name, text in FAILURES:
            self.assertEqual(outcome(oracle_load, text)[0], 'error', name)

    def test_generated_plain_scalars(self):
        rng = random.Random(11)
        texts = list(FLOW_PLAIN + BLOCK_PLAIN)
        for alphabet in ['0123456789_:.-+eExXbBoO', '0123456789-:. tTZ+', '01:.',
                         'yesnoYESNOtruefalsTRUEFALSnulNUL~<=!',
                         '0123456789abcdefABCDEFx_-+']:
            for _ in range(3000):
                texts.append(''.join(rng.choice(alphabet) for _ in range(rng.randint(1, 14))))
        self.assertAgrees(texts)

    def test_flat_mappings_iterate_in_the_oracle_s_order(self):
        rng = random.Random(5)
        self.assertAgrees([flat_mapping(rng) for _ in range(3000)])

    def test_generated_documents_of_every_construct(self):
        texts = [DocumentWriter(seed).document() for seed in range(3000)]
        loaded = sum(1 for t in texts if ours(t)[0] != 'error')
        self.assertGreater(loaded, 2400)  # the failing constructs stay rare
        self.assertAgrees(texts)

    def test_generated_dumps(self):
        texts = [DumpWriter(seed).document(size)
                 for seed, size in [(1, 20000), (2, 100000), (3, 200000), (4, 200000)]]
        for text in texts:
            self.assertNotEqual(ours(text)[0], 'error')
        self.assertAgrees(texts)


class VxlanDumpTest(unittest.TestCase):
    """The VXLAN checker's collection on the daemon's dump loaded by our
    loader and by the oracle: the same result and dump tables, objects,
    sharing and order, and the same lines printed."""

    def setUp(self):
        oracle()

    def collect(self, node, loader):
        module = vxtest.tirrow()
        saved = module.yaml
        module.yaml = loader
        try:
            a = large_vxlan.collector(node)
            with captured_stdout() as out:
                result = a.dumpVxlans()
        finally:
            module.yaml = saved
        return shape([result, a.asicTables]), out.getvalue().splitlines()

    def assertSameCollection(self, node):
        expected = self.collect(node, OracleYaml)
        got = self.collect(node, yaml)
        self.assertIsNone(first_difference(got[0], expected[0]))
        self.assertEqual(got[1], expected[1])
        return got

    def test_the_switch_s_dump(self):
        node = os.path.join(nvtest.SWITCHES, 'vxlan', 'root', 'norvask', 'kestrad', 'debug',
                            'vxlan', 'info')
        _, printed = self.assertSameCollection(node)
        self.assertEqual(printed, ['No route entry found for dstIp 10.0.0.9/32'])

    def test_a_generated_dump(self):
        node = os.path.join(nvtest.tempdir(self), 'info')
        large_vxlan.write_node(node, large_vxlan.dump(vnis=96, local_ports=16, tunnels=128,
                                                      l2_entries=3000))
        collected, printed = self.assertSameCollection(node)
        result = collected[1][0]
        self.assertEqual(len(result[1]), 96)
        self.assertTrue(printed)


if __name__ == '__main__':
    unittest.main()
