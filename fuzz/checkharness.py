#!/usr/bin/env python3
"""The fuzz harness leaves libFuzzer's and the sanitizers' reports alone: a target that breaks a
property or crashes on its seed says so ("ERROR:") and leaves that input as its reproducer
(crash-<hash> under -artifact_prefix), and a run that passes leaves no home folder behind.

Usage: checkharness.py <fuzz_harnesscheck program>
"""
import os
import subprocess
import sys
import tempfile


def run(target, seed, runs):
    """Runs the target over a corpus of that one seed: exit status, stderr, the artifacts by
    name, and what is left in its temporary folder."""
    with tempfile.TemporaryDirectory(prefix='ekvo-fuzzharness-') as work:
        corpus = os.path.join(work, 'corpus')
        artifacts = os.path.join(work, 'artifacts')
        temporary = os.path.join(work, 'tmp')
        for folder in (corpus, artifacts, temporary):
            os.mkdir(folder)
        with open(os.path.join(corpus, 'seed'), 'wb') as file:
            file.write(seed)
        environment = dict(os.environ, TMPDIR=temporary, ASAN_OPTIONS='detect_leaks=0',
                           QT_QPA_PLATFORM='offscreen', LANG='C.UTF-8', LC_ALL='C.UTF-8')
        done = subprocess.run([target, '-runs=%d' % runs, '-seed=1', '-artifact_prefix=' + artifacts + '/',
                               corpus], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=120)
        found = {}
        for name in os.listdir(artifacts):
            with open(os.path.join(artifacts, name), 'rb') as file:
                found[name] = file.read()
        return done.returncode, done.stderr.decode('utf-8', 'replace'), found, sorted(os.listdir(temporary))


def main():
    target = sys.argv[1]
    faults = []
    for seed, said in ((b'property', 'fuzz property broken: broken on purpose'), (b'crash', None)):
        status, errors, artifacts, _ = run(target, seed, 1000)
        reproducers = [name for name in artifacts if name.startswith('crash-') and artifacts[name] == seed]
        if status == 0:
            faults.append('%s: the run passed' % seed.decode())
        if 'ERROR:' not in errors or (said and said not in errors):
            faults.append('%s: no report on stderr (exit status %d)' % (seed.decode(), status))
        if not reproducers:
            faults.append('%s: no reproducer, artifacts %s (exit status %d)' % (seed.decode(), sorted(artifacts), status))
        if faults:
            sys.stderr.write(errors[-3000:])
    status, errors, artifacts, left = run(target, b'pass', 200)
    if status != 0 or artifacts:
        faults.append('pass: exit status %d, artifacts %s' % (status, sorted(artifacts)))
        sys.stderr.write(errors[-3000:])
    homes = [name for name in left if name.startswith('ekvo-test-')]
    if homes:
        faults.append('pass: home folders left behind: %s' % homes)
    for fault in faults:
        print('FAIL: ' + fault)
    print('fuzz harness: %s' % ('broken' if faults else 'reports kept, nothing left behind'))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
