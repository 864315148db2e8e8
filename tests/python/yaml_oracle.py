"""The YAML loader's oracle and how the tests compare with it.

The oracle is PyYAML's own pure-Python safe loader for Python 2.7, kept
outside the project: ../shared/oracles/pyyaml-py2 from the project root, or
where NORVASK_YAML_ORACLE points.  It runs in this interpreter, with the one
intended difference: a timestamp with a zone is the naive UTC time.

shape() writes a loaded value so that two loads compare equal only when they
built the same objects: each value with its type (a float with its bits,
so a NaN's sign counts), every dict, list, set and tuple and every object the
interpreter does not share by itself written once and then referred to by
number, dicts and sets in their iteration order."""

import datetime
import imp
import os
import struct
import unittest

import nvtest

ORACLE_DIR = (os.environ.get('NORVASK_YAML_ORACLE') or
              os.path.join(os.path.dirname(nvtest.SOURCE_DIR), 'shared', 'oracles', 'pyyaml-py2'))

_oracle = []


def _load_oracle():
    """The oracle's yaml package (as pyyaml_oracle), or None."""
    if not os.path.isfile(os.path.join(ORACLE_DIR, 'yaml', '__init__.py')):
        return None
    found = imp.find_module('yaml', [ORACLE_DIR])
    return imp.load_module('pyyaml_oracle', *found)


def oracle():
    """The oracle's yaml package; the calling test is skipped when it is
    missing, and fails when CI is set (CI must compare)."""
    if not _oracle:
        _oracle.append(_load_oracle())
    if _oracle[0] is None:
        why = ('the YAML oracle (pure-Python PyYAML for Python 2) is not at %s '
               '(NORVASK_YAML_ORACLE may name its folder)' % ORACLE_DIR)
        if os.environ.get('CI'):
            raise AssertionError(why)
        raise unittest.SkipTest(why)
    return _oracle[0]


def oracle_load(text):
    """The oracle's safe_load, with zoned timestamps as naive UTC times."""
    return oracle().load(text, Loader=_naive_loader())


_loaders = []


def _naive_loader():
    if not _loaders:
        yaml = oracle()

        class NaiveLoader(yaml.SafeLoader):
            def construct_yaml_timestamp(self, node):
                v = yaml.SafeLoader.construct_yaml_timestamp(self, node)
                if isinstance(v, datetime.datetime) and v.tzinfo is not None:
                    v = (v - v.utcoffset()).replace(tzinfo=None)
                return v
        NaiveLoader.add_constructor(u'tag:yaml.org,2002:timestamp',
                                    NaiveLoader.construct_yaml_timestamp)
        _loaders.append(NaiveLoader)
    return _loaders[0]


class OracleYaml(object):
    """The oracle in the place of the module's `yaml`."""

    @staticmethod
    def safe_load(text):
        return oracle_load(text)


def _shared_by_interpreter(value, kind):
    """Objects the interpreter may hand out for any equal value: small ints,
    bools, None, empty and one-character texts."""
    if kind is int:
        return -5 <= value <= 256
    if kind is str or kind is unicode:
        return len(value) < 2
    return kind is bool or value is None


def shape(value, seen=None):
    if seen is None:
        seen = {}
    kind = type(value)
    if not _shared_by_interpreter(value, kind):
        if id(value) in seen:
            return ['ref', seen[id(value)][0]]
        seen[id(value)] = (len(seen), value)  # kept alive, so ids stay apart
    name = kind.__name__
    if kind is dict:
        return [name, [[shape(k, seen), shape(v, seen)] for k, v in value.iteritems()]]
    if kind is list or kind is tuple:
        return [name, [shape(v, seen) for v in value]]
    if kind is set:
        return [name, [shape(k, seen) for k in value]]
    if kind is float:
        return [name, repr(value), struct.pack('>d', value).encode('hex')]
    return [name, repr(value)]


def outcome(load, text):
    """shape() of what load(text) gives, or ['error', kind of error]."""
    try:
        value = load(text)
    except Exception as e:  # the oracle fails with errors of every kind
        return ['error', type(e).__name__]
    return shape(value)


def first_difference(a, b, path='value'):
    """Where two shapes first differ, or None."""
    if type(a) != type(b) or not isinstance(a, list):
        return None if a == b else '%s: %r != %r' % (path, a, b)
    if len(a) != len(b):
        return '%s: %d != %d items: %r != %r' % (path, len(a), len(b), a, b)
    for i, (x, y) in enumerate(zip(a, b)):
        d = first_difference(x, y, '%s[%d]' % (path, i))
        if d:
            return d
    return None
