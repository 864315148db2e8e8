"""The VXLAN checker's YAML loader on a large dump of the daemon
(simswitch/large_vxlan.py: 4,096 VNIs, 64 local ports, 100,000 L2 entries,
4,096 tunnels, about 15 MB): the load alone, then the whole collection,
dumpVxlans(), which loads the same dump from the daemon's info file and
walks it.

    PYTHONPATH=simswitch:build python2.7 bench/yaml_bench.py [--runs N]
        [--figures FILE]

Each figure is the best of N runs (default 5) after one warm-up run, with
the interpreter's cycle collector in its default state (on), as the host
runs them.  What the collection prints goes to a buffer, untimed.
--figures FILE appends both figures to FILE as one JSON line, for
bench/compare_builds.  A build without the VXLAN checker's loader (an
older one) skips it all.
"""

import optparse
import os
import shutil
import sys
import tempfile
import time
from StringIO import StringIO

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import large_vxlan
from compare_bench import write_figures


def best_of(runs, fn):
    fn()
    best = None
    for _ in range(runs):
        start = time.time()
        fn()
        elapsed = time.time() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main(argv):
    parser = optparse.OptionParser(usage='%prog [--runs N] [--figures FILE]')
    parser.add_option('--runs', type='int', default=5, help='timed runs per figure (default 5)')
    parser.add_option('--figures', metavar='FILE',
                      help='append the figures to FILE as one JSON line')
    opts, _ = parser.parse_args(argv[1:])
    try:
        from norvask import tirrow
        tirrow.yaml.safe_load
    except (ImportError, AttributeError):
        print('YAML load and dumpVxlans(): skipped, this build has no VXLAN checker\'s loader')
        return 0

    text = large_vxlan.dump()
    workdir = tempfile.mkdtemp(prefix='yaml_bench.')
    try:
        node = os.path.join(workdir, 'info')
        large_vxlan.write_node(node, text)
        print('dump: %.1f MB' % (len(text) / 1e6))

        load = best_of(opts.runs, lambda: tirrow.yaml.safe_load(text))
        print('load:          %.3f s' % load)

        state = {}

        def collect():
            a = large_vxlan.collector(node)
            saved, sys.stdout = sys.stdout, StringIO()
            try:
                start = time.time()
                state['result'] = a.dumpVxlans()
                state['elapsed'] = time.time() - start
                state['printed'] = sys.stdout.getvalue().count('\n')
            finally:
                sys.stdout = saved
        # The collector's setup (the multicast checker's read of the switch)
        # is not timed.
        collect()
        collection = None
        for _ in range(opts.runs):
            collect()
            collection = state['elapsed'] if collection is None else min(collection,
                                                                         state['elapsed'])
        print('dumpVxlans():  %.3f s  (%d VNIs, %d lines printed)'
              % (collection, len(state['result']), state['printed']))
        if opts.figures:
            write_figures(opts.figures, [('YAML load of the large VXLAN dump (ms)', load * 1000.0),
                                         ('dumpVxlans() on the large VXLAN dump (ms)',
                                          collection * 1000.0)])
    finally:
        shutil.rmtree(workdir)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
