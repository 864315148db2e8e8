#!/usr/bin/env python2.7
"""pair_builds.py [--rounds N] [--scale S] BUILD...

Times the warm mroute_eq pass of several builds of norvask.corvane in one
process, on the large switch and its kernel: every build's module is loaded
side by side, each builds its checker and runs one pass that fills its kernel
caches, then the builds take turns, one warm pass each per round, the order
turned by one every round.  Prints each build's best and median pass and its
best over the first build's.  Between two processes this machine's speed moves
by more than the few percent a small change is worth; passes taken in turn in
one process share whatever the machine does meanwhile.

Each BUILD is a build directory holding norvask/corvane.so, built for this
interpreter.  Needs root: the kernel is laid over / in a private mount
namespace by scripts/in-switch-ns, as compare_bench.py does.
"""

import gc
import imp
import optparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, 'simswitch'))


class NoPeer(object):
    pass


def child(builds, rounds, scale):
    import large
    import large_kernel
    import sim
    switch = large.build(scale)
    routes = large_kernel.kernel(switch).routes
    sim.use_switch(switch)
    import norvask  # the package the modules load into
    sides = []
    for build in builds:
        module = imp.load_dynamic('norvask.corvane', os.path.join(build, 'norvask', 'corvane.so'))
        eq = module.Asic().mroute_eq
        peer = NoPeer()
        [eq(k, i, o, peer) for k, i, o in routes]
        sides.append((eq, peer))
    times = [[] for _ in builds]
    for r in range(rounds):
        for j in range(len(builds)):
            s = (j + r) % len(builds)
            eq, peer = sides[s]
            gc.collect()
            t0 = time.time()
            [eq(k, i, o, peer) for k, i, o in routes]
            times[s].append((time.time() - t0) * 1000.0)
    first = min(times[0])
    for build, ts in zip(builds, times):
        ts.sort()
        print('%-40s best %7.1f ms  median %7.1f ms  best/first %.3f'
              % (build[-40:], ts[0], ts[len(ts) // 2], ts[0] / first))


def main():
    parser = optparse.OptionParser(usage='%prog [--rounds N] [--scale S] BUILD...')
    parser.add_option('--rounds', type='int', default=12, help='passes per build (default 12)')
    parser.add_option('--scale', type='int', default=1, help='size of the switch (default 1)')
    parser.add_option('--child', action='store_true', help=optparse.SUPPRESS_HELP)
    opts, builds = parser.parse_args()
    if not builds:
        parser.error('no build given')
    builds = [os.path.abspath(b) for b in builds]
    if opts.child:
        child(builds, max(1, opts.rounds), opts.scale)
        return 0
    if os.geteuid() != 0:
        sys.exit('pair_builds.py: needs root (a private mount namespace for the kernel)')
    import large
    import large_kernel
    tree = tempfile.mkdtemp(prefix='large-kernel.')
    try:
        large_kernel.write_tree(large_kernel.kernel(large.build(opts.scale)), tree)
        return subprocess.call([os.path.join(SOURCE_DIR, 'scripts', 'in-switch-ns'), tree,
                                sys.executable, '-B', os.path.abspath(__file__), '--child',
                                '--rounds', str(opts.rounds), '--scale', str(opts.scale)] + builds)
    finally:
        shutil.rmtree(tree, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
