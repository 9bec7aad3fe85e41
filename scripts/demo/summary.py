#!/usr/bin/python3
"""Prints what a demo installation left behind in the demo folder: the
install folder, its configuration file (decoded from CP949), the registry
store, the desktop entry, the updater's and the components' records and
Log.txt, then checks the main results. Exits 1 when a check fails.

Usage: summary.py DEMO --facts FACTS [--product EXECUTABLE]
The product is the one whose configuration file was written last, unless
--product names its executable (kelo_ERP.EXE, kelo_POS.EXE, ...).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installer_facts  # noqa: E402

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


def last_product(drive, config_file):
    configs = [os.path.join(drive, folder, config_file) for folder in os.listdir(drive)]
    configs = [c for c in configs if os.path.isfile(c)]
    if not configs:
        return None
    with open(max(configs, key=os.path.getmtime), "rb") as f:
        for line in f.read().decode("cp949", errors="replace").splitlines():
            if line.upper().startswith("FTP_EXEC="):
                return line.split("=", 1)[1].strip()
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("demo")
    parser.add_argument("--facts", required=True, help="the installer's facts (JSON)")
    parser.add_argument("--product", help="the product's executable")
    args = parser.parse_args()
    facts = installer_facts.load(args.facts)
    demo = os.path.abspath(args.demo)
    drive = os.path.join(demo, "drive")
    product = facts.product(args.product or (
        last_product(drive, facts.config_file) if os.path.isdir(drive) else None))
    if product is None:
        print("\nNothing was installed in %s." % drive)
        return 1
    folder, shortcut = product["installFolder"], product["shortcut"]
    updater, with_system = product["updater"], product["hasSystemArchives"]
    install = os.path.join(drive, folder)
    config_home = os.path.join(demo, "home", ".config")

    section("Install folder " + install)
    if os.path.isdir(install):
        tree(install)
    else:
        print("  (missing)")
    check(os.path.isfile(os.path.join(install, updater)), "updater %s unpacked" % updater)
    check(os.access(os.path.join(install, updater), os.X_OK), "updater is executable")
    check(os.path.isfile(os.path.join(install, facts.library)),
          "%s in the install folder" % facts.library)
    if with_system:
        check(os.path.isfile(os.path.join(install, "Modules", "Controls", "Grid.OCX")),
              "system archive unpacked into Modules")
    korean = ("Modules", "도움말", "사용 설명서.txt") if with_system else ("서식", "세금계산서.rpt")
    check(os.path.isfile(os.path.join(install, *korean)), "Korean CP949 entry name unpacked as Hangul")

    config = os.path.join(install, facts.config_file)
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
    entry = os.path.join(desktop, shortcut + ".desktop")
    for name in sorted(os.listdir(desktop)) if os.path.isdir(desktop) else []:
        print("  " + name + ":")
        show_file(os.path.join(desktop, name))
    check(os.path.isfile(entry), "desktop entry %s.desktop" % shortcut)

    record = os.path.join(install, "updater-record.txt")
    check(show_section("Updater record " + record, record), "the updater was started")

    section("Component registrations")
    registered = 0
    for folder, _, files in sorted(os.walk(install)):
        if "registration-record.txt" in files:
            registered += len(show_file(os.path.join(folder, "registration-record.txt")).splitlines())
    check(registered >= (2 if with_system else 1), "the components were registered")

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
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        # Ctrl-C: scripts/run stops the demo and says so.
        sys.exit(130)
