"""The checker's classes as Python classes to the host: text forms that are
real methods (subclasses, overrides, patched classes), the interpreter's
subprocess.check_output and os.system as the host binds them, a module that
fails to load not left behind, whole error messages, flags kept as the host
stores them, and argument errors in the interpreter's words.  Each rule is a
short host-side script run in a child interpreter, since its patches reach
the whole process; it passes when it runs through."""

import unittest

import nvtest

PRELUDE = r'''
import os, subprocess, sys
import nvtest, sim
from nvtest import corvane, yselde, make_asic, make_dnx_asic


def check(cond, what=''):
    if not cond:
        raise AssertionError(what)


def raises(kind, f, text=None):
    try:
        f()
    except kind as e:
        check(text is None or str(e) == text, 'message %r' % str(e))
        return e
    raise AssertionError('no %s' % kind.__name__)
'''

CASES = [
    ('text forms are methods of the classes, and of their subclasses', r'''
    for m in (corvane(), yselde()):
        a = make_asic() if m is corvane() else make_dnx_asic()
        r = a.mroutes.values()[0]
        check('__str__' in m.Hmroute.__dict__ and '__str__' in m.Asic.__dict__)
        check(r.__str__() == str(r) == m.Hmroute.__str__(r))
        check(a.__str__() == str(a) == m.Asic.__str__(a))
        check(m.Asic.__doc__ is None and m.Hmroute.__doc__ is None and m.KernMdbEntry.__doc__ is None)

        class Plain(m.Asic):
            pass

        class Mine(m.Asic):
            def __str__(self):
                return 'mine ' + m.Asic.__str__(self)

        nvtest.switch('riot_off' if m is corvane() else 'dnx')
        plain, mine = Plain(), Mine()
        check(str(plain) == str(a), 'a plain subclass keeps the text form')
        check(str(mine) == 'mine ' + str(a))
        saved = m.Asic.__dict__['__str__']
        m.Asic.__str__ = lambda self: 'patched'
        check(str(a) == 'patched' and str(plain) == 'patched' and str(mine) == 'mine patched')
        m.Asic.__str__ = saved
        check(str(plain) == str(a) != 'patched')
        a.__str__ = lambda: 'instance'
        check(str(a) != 'instance', 'a special method set on an instance is not consulted')
    '''),
    ("the VXLAN checker's class is a class too", r'''
    from norvask import tirrow
    check(tirrow.Asic.__doc__ is None)

    class Mine(tirrow.Asic):
        def __str__(self):
            return 'mine'

    check(str(Mine.__new__(Mine)) == 'mine')
    '''),
    ("the interpreter's check_output as the host binds it", r'''
    m = corvane()
    real = subprocess.check_output
    calls = []

    def fake(argv, **kwargs):
        calls.append((list(argv), kwargs['stderr'].name, kwargs['stderr'].closed))
        if argv[0] == 'false':
            raise subprocess.CalledProcessError(1, argv)
        if argv[:3] == ['/bin/ip', '-d', 'link']:
            return '1: %s: <UP>\n    link/ether\n    dummy\n' % argv[4]
        return 'faked %s\n' % ' '.join(argv)

    subprocess.check_output = fake
    try:
        check(m.Asic._get_cmd_output(['echo', 'hi']) == 'faked echo hi\n')
        check(m.Asic._get_cmd_output(['false'], 'fell back') == 'fell back')
        a = make_asic()
        check(a._kern_dev_kind_get('mydev') == 'dummy', 'the kernel side reads what the fake gives')
    finally:
        subprocess.check_output = real
    check(calls[0] == (['echo', 'hi'], os.devnull, False))
    check(calls[-1][0] == ['/bin/ip', '-d', 'link', 'show', 'mydev'])
    check(m.Asic._get_cmd_output(['echo', 'native']) == 'native\n')
    check(m.Asic._get_cmd_output(['false'], 'disp') == 'disp')

    # A NUL byte would cut a word or a path short, and name another: refused
    # as the interpreter refuses it.
    def error_of(f):
        try:
            f()
        except Exception as e:
            return type(e), str(e)
    nul = ['echo', 'a\x00b']
    check(error_of(lambda: m.Asic._get_cmd_output(nul)) == error_of(lambda: real(nul)))
    check(error_of(lambda: make_asic()._kern_dev_vlan_filtering_parse('br\x00x')) ==
          (TypeError, 'stat() argument 1 must be encoded string without null bytes, not str'))

    # Popen patched where check_output finds it: the real check_output runs it.
    real_popen = subprocess.Popen

    class Popen(object):
        def __init__(self, *args, **kwargs):
            calls.append(('Popen', args[0]))
            self.returncode = 0

        def communicate(self, *args):
            return 'popen says\n', None

        def poll(self):
            return 0

    subprocess.Popen = Popen
    try:
        check(m.Asic._get_cmd_output(['echo', 'x']) == 'popen says\n')
    finally:
        subprocess.Popen = real_popen
    check(calls[-1] == ('Popen', ['echo', 'x']))

    # The module's global rebound, and an error of the fake's own kind.
    class Fails(Exception):
        pass

    class Fake(object):
        CalledProcessError = Fails

        @staticmethod
        def check_output(argv, stderr=None):
            raise Fails(argv)

    m.subprocess = Fake
    try:
        check(m.Asic._get_cmd_output(['anything'], 'caught as bound') == 'caught as bound')
    finally:
        m.subprocess = subprocess
    '''),
    ("the interpreter's os.system as the host binds it", r'''
    m = corvane()
    real = os.system
    lines = []
    os.system = lambda line: lines.append(line) or 0
    try:
        a = make_asic('riot_on')  # reads the daemon's file with its debug switch on, then off
        a.kestrad_debug_enabled = False
        a.nq_mroute_kestrad_debug_enabled = False
        m.Asic.enable_kestrad_debug(a)
    finally:
        os.system = real
    check(lines == ['echo 1 > /norvask/kestrad/ctrl/debug'] * 3, repr(lines))

    from norvask import tirrow
    t = tirrow.Asic.__new__(tirrow.Asic)
    t.vxlanFuseNode = '/nonexistent/vxlan/info'

    def refuses(line):
        raise OSError('no shell here')

    tirrow.os.system = refuses
    try:
        raises(Exception, t.enable_kestrad_debug, 'Kestrad Fuse Node not enabled')
    finally:
        tirrow.os.system = real
    '''),
    ('a module that fails to load is not left behind', r'''
    import __builtin__
    real_import = __builtin__.__import__

    def without(name):
        def hook(n, *args, **kwargs):
            if n == name:
                raise ImportError('No module named ' + name)
            return real_import(n, *args, **kwargs)
        return hook

    for module, missing in [('norvask.corvane', 'norvask.quillon'),
                            ('norvask.yselde', 'norvask.stavren'),
                            ('norvask.tirrow', 'configobj')]:
        __builtin__.__import__ = without(missing)
        try:
            for attempt in (1, 2):
                raises(ImportError, lambda: __import__(module))
                check(module not in sys.modules, '%s left in sys.modules' % module)
        finally:
            __builtin__.__import__ = real_import
        check(__import__(module, fromlist=['Asic']).Asic)
    '''),
    ('errors keep every byte of their message', r'''
    from norvask import tirrow
    sys.path.insert(0, os.path.join(nvtest.BUILD_DIR, 'tests'))
    import _toolkittest
    t = tirrow.Asic.__new__(tirrow.Asic)
    t._chip_id_map = {}

    class Shell(object):
        def run(self, cmd):
            return 'garbage\0tail\n'

    t.bs = Shell()
    e = raises(RuntimeError, t.get_chipname)
    check(str(e).endswith('garbage\0tail\n\n'), repr(str(e)))
    check(str(raises(ValueError, lambda: _toolkittest.Probe().raise_error('ValueError', 'a\0b'))) == 'a\0b')
    '''),
    ('flags are what the host stores; the checker takes their truth', r'''
    a = make_asic()
    for name in ('kestrad_debug_enabled', 'nq_mroute_kestrad_debug_enabled', 'riot_enable',
                 'flood_mdb_misses', 'kern_vlan_cache_created', 'kern_vlan_dev_cache_created'):
        for value in ('yes', None, [], 0, 2L):
            setattr(a, name, value)
            check(getattr(a, name) is value or getattr(a, name) == value and
                  type(getattr(a, name)) is type(value), '%s %r' % (name, value))
    check(make_asic().riot_enable is False and make_asic().flood_mdb_misses is True)
    # RIOT off to the checker while riot_enable is false, whatever it is.
    a = make_asic('riot_on')
    a.riot_enable = ''
    check(a._hw_vlan_to_iif(100) == 100)
    a.riot_enable = 'on'
    check(a._hw_vlan_to_iif(100) == 8197)
    d = make_dnx_asic()
    check(d.diag_dbal is False)
    d.diag_dbal = 'no'
    check(d.diag_dbal == 'no')
    '''),
    ('a device of a kind not followed needs no tmp_encaps', r'''
    real = subprocess.check_output
    subprocess.check_output = lambda argv, **kw: '1: x: <UP>\n    link/ether\n    dummy\n'
    try:
        a = make_asic()
        check(not hasattr(a, 'tmp_encaps'))
        check(a._expand_kern_dev('239.1.1.1', 'mydummy') is None)
        raises(AttributeError, lambda: a._expand_kern_dev('239.1.1.1', 'swp1'),
               "Asic instance has no attribute 'tmp_encaps'")
    finally:
        subprocess.check_output = real
    '''),
    ("argument errors in the interpreter's words", r'''
    m = corvane()
    a = make_asic()
    raises(TypeError, lambda: a.mroute_eq('k'), 'mroute_eq() takes exactly 5 arguments (2 given)')
    raises(TypeError, lambda: a.get_mroutes(1), 'get_mroutes() takes exactly 1 argument (2 given)')
    raises(TypeError, lambda: a.dump_mroutes(1, 2), 'dump_mroutes() takes at most 2 arguments (3 given)')
    raises(TypeError, lambda: m.Asic.get_mroutes(5),
           'unbound method get_mroutes() must be called with Asic instance as first argument '
           '(got int instance instead)')
    check(repr(m.Asic.mroute_eq) == '<unbound method Asic.mroute_eq>')
    from norvask import tirrow
    t = tirrow.Asic.__new__(tirrow.Asic)
    raises(TypeError, lambda: t.getNextHop({}), 'getNextHop() takes exactly 3 arguments (2 given)')
    raises(TypeError, lambda: m.Asic._get_cmd_output(), '_get_cmd_output() takes at least 1 argument (0 given)')
    '''),
]


class HostRulesTest(unittest.TestCase):

    def test_cases(self):
        failed = nvtest.failed_scripts(PRELUDE, CASES)
        self.assertEqual(failed, [], '\n\n'.join(failed))


if __name__ == '__main__':
    unittest.main()
