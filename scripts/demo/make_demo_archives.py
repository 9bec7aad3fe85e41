#!/usr/bin/python3
"""Builds the demo's FTP tree: OUT/ftpdown/ASP/kelo_Install/ with the
extraction library and the archives of all five products.

The archives look like the ones Korean Windows tools produce: Korean entry
names stored as CP949 bytes without the UTF-8 flag, folder entries of their
own. Each product archive carries its updater at the top level, a small
shell script that records how it was started. The system archive (and the
ETS archive, which has none) carries .OCX components: tiny shared libraries
compiled here from demo_component.c. Content is random, so it does not
compress and the progress bars have megabytes to show.

Archive and file names come from the installer's facts (FACTS, printed by
belmora-demo-facts); only the content is the demo's own.

Usage: make_demo_archives.py OUT --facts FACTS [--scale F] [--cc COMPILER]
                             [--updater PROGRAM] [--component LIBRARY]
--updater and --component put ready-made programs in their place (the
Windows stage uses a MinGW updater stub and a MinGW component).
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The zip entry that keeps a CP949 name unflagged, as Korean Windows archivers
# write it, lives with the test fixtures; the demo uses the same one.
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixtures"))
from make_zip import RawNameInfo  # noqa: E402
sys.path.insert(0, HERE)
import installer_facts  # noqa: E402
UPDATE_RECORD = "updater-record.txt"
MIB = 1024 * 1024
STAMP = (2024, 3, 15, 9, 30, 0)

# The updater runs with the install folder as its whole search path, so it
# uses shell built-ins only.
UPDATER_SCRIPT = """#!/bin/sh
# Demo stand-in for the product's updater: records how it was started.
case "$0" in */*) folder="${0%%/*}" ;; *) folder=. ;; esac
{
  printf 'program: %%s\\n' "$0"
  printf 'working folder: %%s\\n' "$(pwd -P)"
  printf 'PATH: %%s\\n' "$PATH"
  printf 'argument count: %%d\\n' "$#"
  n=0
  for word in "$@"; do
    n=$((n + 1))
    printf 'argument %%d: [%%s]\\n' "$n" "$word"
  done
} > "$folder/%s"
exit 0
""" % UPDATE_RECORD


def entry(name, mode):
    info = RawNameInfo(name, STAMP)
    if any(ord(c) > 127 for c in name):
        info.encoding = "cp949"
    if name.endswith("/"):
        info.create_system = 0
        info.external_attr = 0x10  # MS-DOS directory
        info.compress_type = zipfile.ZIP_STORED
    elif mode is not None:
        info.create_system = 3  # Unix, so the mode below is honoured
        info.external_attr = (0o100000 | mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
    else:
        info.create_system = 0
        info.external_attr = 0x20  # MS-DOS archive bit
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_archive(path, members):
    """members: (name, bytes or None for a folder, unix mode or None)."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, mode in members:
            archive.writestr(entry(name, mode), b"" if data is None else data)


def compile_component(cc, work):
    source = os.path.join(HERE, "demo_component.c")
    output = os.path.join(work, "component.so")
    subprocess.run([cc, "-shared", "-fPIC", "-O2", "-o", output, source, "-ldl"], check=True)
    with open(output, "rb") as f:
        return f.read()


def korean_text(*lines):
    return ("\r\n".join(lines) + "\r\n").encode("cp949")


def product_members(rng, scale, updater, executable, extra, updater_program=None):
    if updater_program:
        updater_member = (updater, updater_program, None)
    else:
        updater_member = (updater, UPDATER_SCRIPT.encode("ascii"), 0o755)
    members = [
        updater_member,
        (executable, rng.randbytes(int(scale * 2 * MIB)), None),
    ]
    return members + extra


def read(path):
    with open(path, "rb") as f:
        return f.read()


def build(out, facts, scale, cc, updater_file=None, component_file=None):
    rng = random.Random(20240315)
    folder = os.path.join(out, *facts.ftp_folder)
    os.makedirs(folder, exist_ok=True)
    if component_file:
        component = read(component_file)
    else:
        with tempfile.TemporaryDirectory() as work:
            component = compile_component(cc, work)
    updater_program = read(updater_file) if updater_file else None

    def noise(mib):
        return rng.randbytes(int(scale * mib * MIB))

    with open(os.path.join(folder, facts.library), "wb") as f:
        f.write(b"demo extraction library\n" + rng.randbytes(32 * 1024))

    write_archive(os.path.join(folder, facts.system_archive), [
        ("Controls/", None, None),
        ("Controls/Grid.OCX", component, None),
        ("Controls/Report/", None, None),
        ("Controls/Report/Chart.OCX", component, None),
        ("Runtime/", None, None),
        ("Runtime/kelo_Core.bpl", noise(1.5), None),
        ("Runtime/kelo_Db.bpl", noise(0.5), None),
        ("도움말/", None, None),
        ("도움말/사용 설명서.txt", korean_text("벨모라 프로그램 사용 설명서", "데모용 파일입니다."), None),
    ])
    write_archive(os.path.join(folder, facts.odac_archive), [
        ("Odac/", None, None),
        ("Odac/oci_client.dll", noise(1), None),
    ])
    # The demo's own content of each product archive, by the product's executable.
    extras = {
        "kelo_ERP.EXE": (2, [
            ("보고서/", None, None),
            ("보고서/월별매출.rpt", noise(0.5), None),
            ("보고서/거래처원장.rpt", noise(0.25), None),
            ("Images/", None, None),
            ("Images/Logo.bmp", noise(0.25), None),
            ("Data/", None, None),
            ("Data/Lang/", None, None),
            ("Data/Lang/ko.dat", korean_text("확인=확인", "취소=취소"), None),
        ]),
        "kelo_POS.EXE": (1, [
            ("영수증/", None, None),
            ("영수증/기본양식.txt", korean_text("영수증 기본 양식"), None),
            ("Printers/", None, None),
            ("Printers/receipt.drv", noise(0.25), None),
        ]),
        "kelo_SCM.EXE": (1, [
            ("발주/", None, None),
            ("발주/발주서.rpt", noise(0.25), None),
        ]),
        "kelo_Cti.exe": (1, [
            ("Sounds/", None, None),
            ("Sounds/안내멘트.wav", noise(0.5), None),
        ]),
        "kelo_Ets9.exe": (1, [
            ("Controls/", None, None),
            ("Controls/Sign.OCX", component, None),
            ("서식/", None, None),
            ("서식/세금계산서.rpt", noise(0.25), None),
        ]),
    }
    for product in facts.products:
        factor, extra = extras.get(product["executable"], (1, []))
        write_archive(os.path.join(folder, product["archive"]), product_members(
            rng, scale * factor, product["updater"], product["executable"], extra,
            updater_program))
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="folder that receives the customer's FTP folder")
    parser.add_argument("--facts", required=True, help="the installer's facts (JSON)")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiplies the amount of random content")
    parser.add_argument("--cc", default=os.environ.get("CC") or shutil.which("cc") or "cc")
    parser.add_argument("--updater", help="a program to ship as each product's updater")
    parser.add_argument("--component", help="a library to ship as each .OCX component")
    args = parser.parse_args()
    folder = build(args.out, installer_facts.load(args.facts), args.scale, args.cc,
                   args.updater, args.component)
    total = 0
    for name in sorted(os.listdir(folder)):
        size = os.path.getsize(os.path.join(folder, name))
        total += size
        print("%-20s %10d" % (name, size))
    print("%-20s %10d" % ("total", total))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        # Ctrl-C: scripts/run stops the demo and says so.
        sys.exit(130)
