#!/usr/bin/python3
"""Prints what a demo installation left behind in the demo folder: the
install folder, its configuration file (decoded from CP949), the registry
store, the desktop entry, the updater's and the components' records and
Log.txt, then checks the main results. Exits 1 when a check fails.

Usage: summary.py DEMO [--product-folder kelo_ERP8] [--shortcut kelo_ERP]
"""
import argparse
import os
import sys

checks = []


def section(title):
    print("\n== " + title)


def check(condition, what):
    checks.append((bool(condition), what))


def decode(data):
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        return data.decode("utf-16")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp949", errors="replace")


def show_file(path, encoding=None):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode(encoding, errors="replace") if encoding else decode(data)
    for line in text.replace("\r\n", "\n").split("\n"):
        if line:
            print("  " + line)
    return text


def show_section(title, path, absent="(missing)"):
    section(title)
    if os.path.isfile(path):
        show_file(path)
        return True
    print("  " + absent)
    return False


def tree(folder, prefix=""):
    names = sorted(os.listdir(folder), key=lambda n: (not os.path.isdir(os.path.join(folder, n)), n))
    for i, name in enumerate(names):
        path = os.path.join(folder, name)
        last = i == len(names) - 1
        branch = "└── " if last else "├── "
        if os.path.isdir(path) and not os.path.islink(path):
            print(prefix + branch + name + "/")
            tree(path, prefix + ("    " if last else "│   "))
        else:
            mode = os.stat(path).st_mode & 0o777
            print("%s%s%s  (%d bytes, %o)" % (prefix, branch, name, os.path.getsize(path), mode))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("demo")
    parser.add_argument("--product-folder", default="kelo_ERP8")
    parser.add_argument("--shortcut", default="kelo_ERP")
    parser.add_argument("--updater", default="kelo_Update.EXE")
    args = parser.parse_args()
    demo = os.path.abspath(args.demo)
    install = os.path.join(demo, "drive", args.product_folder)
    config_home = os.path.join(demo, "home", ".config")

    section("Install folder " + install)
    if os.path.isdir(install):
        tree(install)
    else:
        print("  (missing)")
    check(os.path.isfile(os.path.join(install, args.updater)), "updater %s unpacked" % args.updater)
    check(os.access(os.path.join(install, args.updater), os.X_OK), "updater is executable")
    check(os.path.isfile(os.path.join(install, "DelZip190.dll")), "DelZip190.dll in the install folder")
    check(os.path.isfile(os.path.join(install, "Modules", "Controls", "Grid.OCX")),
          "system archive unpacked into Modules")
    check(os.path.isfile(os.path.join(install, "Modules", "도움말", "사용 설명서.txt")),
          "Korean CP949 entry name unpacked as Hangul")

    config = os.path.join(install, "kelo_Update.ini")
    section("Configuration file %s (CP949)" % config)
    text = show_file(config, "cp949") if os.path.isfile(config) else ""
    for key in ("FTP_EXEC", "FTP_HOST", "FTP_PORT", "FTP_USER", "FTP_PASS"):
        check(("\n%s=" % key) in "\n" + text.replace("\r\n", "\n"), "configuration has %s" % key)

    registry = os.path.join(config_home, "belmora-registry")
    section("Registry store " + registry)
    mark = None
    for folder, _, files in sorted(os.walk(registry)):
        for name in files:
            path = os.path.join(folder, name)
            print("  [%s]" % os.path.relpath(folder, registry).replace(os.sep, "\\"))
            for line in show_file(path).splitlines():
                fields = line.split("\t")
                if len(fields) >= 3 and fields[1] == "시스템설치":
                    mark = fields[2]
    print("  시스템설치 = %s" % mark)
    check(mark == "Y", "registry mark 시스템설치 is Y")

    desktop = os.path.join(demo, "home", "Desktop")
    section("Desktop entries in " + desktop)
    entry = os.path.join(desktop, args.shortcut + ".desktop")
    for name in sorted(os.listdir(desktop)) if os.path.isdir(desktop) else []:
        print("  " + name + ":")
        show_file(os.path.join(desktop, name))
    check(os.path.isfile(entry), "desktop entry %s.desktop" % args.shortcut)

    record = os.path.join(install, "updater-record.txt")
    check(show_section("Updater record " + record, record), "the updater was started")

    section("Component registrations")
    registered = 0
    for folder, _, files in sorted(os.walk(install)):
        if "registration-record.txt" in files:
            registered += len(show_file(os.path.join(folder, "registration-record.txt")).splitlines())
    check(registered >= 2, "the system archive's components were registered")

    log = os.path.join(demo, "bin", "Log.txt")
    show_section("Activity log " + log, log, "(none: the log gets a line only when a server probe fails)")

    left = [n for n in os.listdir(os.path.join(demo, "bin")) if n.lower().endswith(".zip")]
    check(not left, "downloaded archives deleted from the installer's folder")

    section("Checks")
    for ok, what in checks:
        print("  %s %s" % ("ok  " if ok else "FAIL", what))
    failed = sum(1 for ok, _ in checks if not ok)
    print("%d of %d checks passed" % (len(checks) - failed, len(checks)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
