#!/usr/bin/env python3
"""Checks that every product folder includes only the folders it may use (docs/architecture.md).

Usage: scripts/check-layers.py [repository]. Prints each include that crosses a layer it may
not cross, and each product folder the table below does not know, and exits 1 when there is any.
"""
import os
import re
import sys

# What each folder may include, besides itself: the layers of docs/architecture.md. A folder
# lower down never names one above it, so the folders form no cycle.
SESSION_CORE = {'session/wire', 'session/transport', 'session/text', 'session/rows', 'session/transfer',
                'session/history', 'session/connect', 'session/log'}
MAY_USE = {
    'util': set(),
    'codec': {'util'},
    'target': {'util'},
    'platform': {'util'},
    'http': {'util'},
    'cloud': {'util', 'http', 'target'},
    'session/wire': {'util', 'codec'},
    'session/transport': {'util', 'session/wire'},
    'session/text': set(),
    'session/rows': {'session/text'},
    'session/transfer': {'util'},
    'session/history': {'util', 'session/rows'},
    'session/connect': {'util', 'target', 'http', 'cloud', 'session/wire', 'session/transport', 'session/text',
                        'session/rows', 'session/transfer'},
    'session/log': {'util', 'session/text', 'session/rows', 'session/transfer', 'session/transport', 'session/connect'},
    'session': {'util', 'target', 'cloud', 'codec'} | SESSION_CORE,
    'app/screen': {'util'},
    'app/view': {'util', 'session', 'session/rows', 'session/text'},
    'app': {'util', 'target', 'platform', 'codec', 'http', 'cloud', 'session', 'app/screen', 'app/view'} | SESSION_CORE,
    # rd-exec: everything without a window (no app/, no qml/, not the tab's QML face).
    'cli': {'util', 'target', 'platform', 'codec', 'http', 'cloud'} | SESSION_CORE,
    'qml': set(),
    # The sandbox speaks the wire on its own, so that a fault of the console's is not mirrored there.
    'sim': {'util', 'codec'},
}
ROOTS = ('app', 'session', 'cloud', 'http', 'codec', 'qml', 'util', 'cli', 'target', 'platform', 'sim')
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:[\w]+/)+)\w+\.h"', re.MULTILINE)


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    problems = []
    for root in ROOTS:
        for folder, _, names in os.walk(os.path.join(repo, root)):
            relative = os.path.relpath(folder, repo)
            sources = [n for n in names if n.endswith(('.cpp', '.h', '.h.in'))]
            if not sources:
                continue
            if relative not in MAY_USE:
                problems.append(f'{relative}/: a folder the layer table does not know (scripts/check-layers.py)')
                continue
            for name in sorted(sources):
                with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    used = match.group(1).rstrip('/')
                    if used != relative and used not in MAY_USE[relative] and used.split('/')[0] in ROOTS:
                        problems.append(f'{relative}/{name}: includes {used}/, which {relative}/ may not use')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
