#!/usr/bin/python3
"""Runs the demo's archive generator into a temporary folder and checks that
its archives unpack, with libarchive as the installer does, to what the demo
relies on. Usage: check_demo_archives.py MAKE_DEMO_ARCHIVES_PY DEMO_FACTS_PROGRAM"""
import ctypes
import json
import os
import subprocess
import sys
import tempfile
import zipfile

KOREAN_MANUAL = "도움말/사용 설명서.txt"
COMPONENTS = {
    "kelo_System.Zip": ["Controls/Grid.OCX", "Controls/Report/Chart.OCX"],
    "kelo_Ets.Zip": ["Controls/Sign.OCX"],
}
NESTED = {
    "kelo_System.Zip": ["Controls/Report/Chart.OCX", "Runtime/kelo_Core.bpl"],
    "kelo_ERP.Zip": ["Data/Lang/ko.dat", "보고서/월별매출.rpt"],
}

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def raw_name(info):
    # zipfile reads names without the UTF-8 flag as CP437; undo that.
    return info.filename.encode("cp437") if not info.flag_bits & 0x800 else info.filename.encode()


def unpack(archive, target):
    os.makedirs(target)
    subprocess.run(["bsdtar", "--options", "hdrcharset=CP949", "-xf", archive, "-C", target],
                   check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))


def check_updater(folder, updater, archive):
    path = os.path.join(folder, updater)
    if not check(os.path.isfile(path), "%s: updater %s at the top level" % (archive, updater)):
        return
    check(os.stat(path).st_mode & 0o777 == 0o755, "%s: %s unpacks with mode 0755" % (archive, updater))
    # Started as the installer starts it: bare name, the folder as the whole search path.
    subprocess.run([updater, "RUN", "kelo_Cti.exe"], cwd=folder, env={"PATH": folder},
                   check=True, timeout=30)
    record_path = os.path.join(folder, "updater-record.txt")
    if check(os.path.isfile(record_path), "%s: %s writes updater-record.txt" % (archive, updater)):
        with open(record_path, encoding="utf-8") as f:
            record = f.read()
        check("working folder: %s\n" % os.path.realpath(folder) in record
              and "argument count: 2\n" in record and "argument 2: [kelo_Cti.exe]\n" in record,
              "%s: the record holds the working folder and the arguments" % archive)


def check_component(path, archive):
    library = ctypes.CDLL(os.path.abspath(path))
    library.DllRegisterServer.restype = ctypes.c_long
    check(library.DllRegisterServer() == 0, "%s: %s registers (DllRegisterServer returns 0)"
          % (archive, os.path.basename(path)))
    record = os.path.join(os.path.dirname(path), "registration-record.txt")
    check(os.path.isfile(record), "%s: %s leaves registration-record.txt beside it"
          % (archive, os.path.basename(path)))


def main():
    generator, facts_program = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.dirname(os.path.abspath(generator)))
    import installer_facts
    facts = installer_facts.from_program(facts_program)
    FTP_FILES = facts.ftp_files()
    # archive -> (updater at the top level, product executable)
    PRODUCTS = {p["archive"]: (p["updater"], p["executable"]) for p in facts.products}
    with tempfile.TemporaryDirectory() as temp:
        tree = os.path.join(temp, "tree")
        facts_file = os.path.join(temp, "facts.json")
        with open(facts_file, "w", encoding="utf-8") as f:
            json.dump(facts.data, f)
        subprocess.run([sys.executable, generator, tree, "--facts", facts_file], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        folder = os.path.join(tree, *facts.ftp_folder)
        check(sorted(os.listdir(folder)) == sorted(FTP_FILES),
              "the FTP folder holds exactly: " + ", ".join(FTP_FILES))

        for name in FTP_FILES[1:]:
            archive = os.path.join(folder, name)
            with zipfile.ZipFile(archive) as z:
                check(z.testzip() is None, "%s: every entry's CRC matches" % name)
                infos = z.infolist()
            target = os.path.join(temp, "unpacked", name)
            unpack(archive, target)
            for info in infos:
                if not info.is_dir():
                    check(os.path.isfile(os.path.join(target, raw_name(info).decode("cp949"))),
                          "%s: %s unpacks" % (name, raw_name(info).decode("cp949")))
            if name in PRODUCTS:
                updater, executable = PRODUCTS[name]
                check(os.path.getsize(os.path.join(target, executable)) > 1024 * 1024,
                      "%s: %s holds more than 1 MiB" % (name, executable))
                check_updater(target, updater, name)
            for component in COMPONENTS.get(name, []):
                path = os.path.join(target, component)
                if check(os.path.isfile(path), "%s: component %s" % (name, component)):
                    check_component(path, name)
            for nested in NESTED.get(name, []):
                check(os.path.isfile(os.path.join(target, nested)),
                      "%s: nested file %s" % (name, nested))

        system = os.path.join(folder, facts.system_archive)
        with zipfile.ZipFile(system) as z:
            korean = [i for i in z.infolist() if raw_name(i) == KOREAN_MANUAL.encode("cp949")]
        if check(len(korean) == 1, "kelo_System.Zip: an entry named %s in CP949 bytes" % KOREAN_MANUAL):
            check(not korean[0].flag_bits & 0x800, "kelo_System.Zip: that name has no UTF-8 flag")
        path = os.path.join(temp, "unpacked", "kelo_System.Zip", KOREAN_MANUAL)
        if check(os.path.isfile(path), "kelo_System.Zip: %s unpacks under its Hangul name" % KOREAN_MANUAL):
            with open(path, "rb") as f:
                check(f.read().decode("cp949").startswith("벨모라"), "the manual's text is CP949 Korean")

    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
