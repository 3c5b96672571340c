#!/usr/bin/env python3
"""Reads the running client the way a screen reader does, over AT-SPI.

Finds the application by process id, presses the action of the conversation
row whose name holds --row, then waits for the chat's message list and checks
that its rows carry every --expect text. Exit 0 when all holds, 1 with the
tree it saw otherwise.
"""

import argparse
import sys
import time

import pyatspi


def log(*args):
    print(*args, flush=True)


def walk(node, depth=0, limit=40):
    """Every accessible below node, breadth first."""
    queue = [(node, 0)]
    while queue:
        current, d = queue.pop(0)
        yield current, d
        if d >= limit:
            continue
        try:
            count = current.childCount
        except Exception:
            continue
        for i in range(count):
            try:
                child = current.getChildAtIndex(i)
            except Exception:
                child = None
            if child is not None:
                queue.append((child, d + 1))


def describe(node):
    try:
        return "%s %r (%d)" % (node.getRoleName(), node.name, node.childCount)
    except Exception as e:  # a row that went away while we looked
        return "<gone: %s>" % e


def dump(root, limit=12):
    for node, depth in walk(root, limit=limit):
        log("  " * depth + describe(node))


def find_app(pid, timeout):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def find(root, pred, timeout):
    end = time.time() + timeout
    while True:
        for node, _ in walk(root):
            try:
                if pred(node):
                    return node
            except Exception:
                pass
        if time.time() >= end:
            return None
        time.sleep(0.2)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    log("row actions:", names)
    for wanted in ("press", "activate", "click", "toggle"):
        for i, name in enumerate(names):
            if name.lower() == wanted:
                return action.doAction(i)
    raise RuntimeError("the row offers no action to press")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--row", required=True, help="part of the conversation row's name")
    parser.add_argument("--expect", action="append", default=[], help="a message's text")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    app = find_app(args.pid, args.timeout)
    if app is None:
        log("no accessible application with pid", args.pid)
        return 1
    log("application:", describe(app))

    convs = find(app, lambda n: n.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE,
                                                pyatspi.ROLE_TREE) and n.name == "会话列表",
                 args.timeout)
    if convs is None:
        log("no conversation list; the tree:")
        dump(app)
        return 1
    row = find(convs, lambda n: n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)
               and args.row in n.name, args.timeout)
    if row is None:
        log("no row named", repr(args.row), "in the list:")
        dump(convs)
        return 1
    log("pressing:", describe(row))
    press(row)

    def chat_ready(n):
        if n.getRole() != pyatspi.ROLE_LIST or n.name != "聊天记录":
            return False
        names = [n.getChildAtIndex(i).name for i in range(n.childCount)
                 if n.getChildAtIndex(i).getRole() == pyatspi.ROLE_LIST_ITEM]
        return all(any(e in name for name in names) for e in args.expect)

    timeline = find(app, chat_ready, args.timeout)
    if timeline is None:
        log("the chat's messages are not readable; the tree:")
        dump(app)
        return 1
    for i in range(timeline.childCount):
        log("message:", describe(timeline.getChildAtIndex(i)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
