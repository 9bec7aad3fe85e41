#!/usr/bin/python3
"""The Windows installer under Wine, end to end, against the test servers on
127.0.0.1: the unattended ERP install read back through the Windows API, the
exit codes of three failures, and the window driven with the mouse and the
keyboard on Xvfb (login, a stop during the download, the retry question, the
installation through to the desktop shortcut).

Runs in the Wine prefix, home and locale that WINEPREFIX, HOME, LOCPATH and
LANG name (scripts/test-windows makes them fresh, with a Korean locale). Every
program runs under a time-out. Prints one line per check and ends with
"N passed, N failed".

Usage: installer_under_wine.py --exe-dir DIR --helpers DIR --linux-installer EXE
                               --facts-program EXE --work DIR [--shots DIR]
"""
import argparse
import filecmp
import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts", "demo"))
import backend  # noqa: E402
import drive_demo  # noqa: E402
import installer_facts  # noqa: E402

PYTHON = "/usr/bin/python3"
PRODUCT = "kelo_ERP.EXE"
REGISTRY_KEY = "Software\\Belmora\\Erp"
USERS = {
    # ID -> (password, the FTP server its record names)
    "DEMO": ("demo1234", "ftp"),
    "SLOW": ("slow5678", "slow"),
    "NOFTP": ("noftp123", "closed"),
    "NOZIP": ("nozip123", "missing"),
}


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok: " + what, flush=True)
        else:
            self.failed += 1
            print("FAILED: %s%s" % (what, (": " + detail) if detail else ""), flush=True)
        return ok


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def windows_path(unix_path):
    # Wine maps the whole Unix tree to Z:.
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def linux_environment(**extra):
    """The environment for the Linux programs the stage runs: without Wine's
    settings and the Korean locale the stage makes for Wine (glibc's locale
    loading leaks a few bytes, which a sanitizer build reports)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "QT_"))}
    env.pop("LOCPATH", None)
    env.update(LANG="C.UTF-8", **extra)
    return env


def wine(args, cwd, env, timeout, stdin=None):
    return subprocess.run(["timeout", str(timeout), "wine", *args], cwd=cwd, env=env,
                          input=stdin, capture_output=True, timeout=timeout + 30)


class Stage:
    def __init__(self, args):
        self.args = args
        self.checks = Checks()
        self.work = os.path.abspath(args.work)
        self.prefix = os.environ["WINEPREFIX"]
        self.facts = installer_facts.load(args.facts_file)
        self.product = self.facts.product(PRODUCT)
        self.processes = []
        # The installer sits on C:, so its install folders go to the root of C:.
        self.bin = os.path.join(self.prefix, "drive_c", "Belmora")
        self.registrations = os.path.join(self.work, "registrations.txt")
        self.env = dict(os.environ, BELMORA_TEST_REGISTRATION_LOG=windows_path(self.registrations))
        self.env.pop("DISPLAY", None)

    # --- servers -----------------------------------------------------------

    def make_trees(self):
        helpers = self.args.helpers
        full = os.path.join(self.work, "ftp")
        subprocess.run([PYTHON, os.path.join(ROOT, "scripts", "demo", "make_demo_archives.py"), full,
                        "--facts", self.args.facts_file, "--scale", "0.25",
                        "--updater", os.path.join(helpers, "start_recorder.exe"),
                        "--component", os.path.join(helpers, "good_component.dll")],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        # Checksums as sha256sum writes them: the installer hashes through CNG.
        served = os.path.join(full, *self.facts.ftp_folder)
        names = sorted(n for n in os.listdir(served) if os.path.isfile(os.path.join(served, n)))
        with open(os.path.join(served, "SHA256SUMS"), "wb") as sums:
            subprocess.run(["sha256sum", "--", *names], cwd=served, check=True, stdout=sums,
                           timeout=60)
        missing = os.path.join(self.work, "ftp-missing")
        shutil.copytree(full, missing)
        os.remove(os.path.join(missing, *self.facts.ftp_folder, self.product["archive"]))
        return full, missing

    def start_servers(self):
        full, missing = self.make_trees()
        self.tree = full
        logs = os.path.join(self.work, "logs")
        os.makedirs(logs, exist_ok=True)
        ports = {"closed": free_port()}
        # The slow server gives the window's stop button a download to stop.
        for name, tree, rate in (("ftp", full, 0), ("slow", full, 250_000), ("missing", missing, 0)):
            process, ports[name] = backend.start_server(
                [PYTHON, os.path.join(backend.FIXTURES, "ftp_server.py"), "--root", tree,
                 "--user", backend.FTP_USER, "--password", backend.FTP_PASSWORD,
                 "--rate", str(rate)], os.path.join(logs, "ftp-%s.err" % name))
            self.processes.append(process)
        replies = {}
        for user_id, (password, server) in USERS.items():
            user = {"PW": password, "Vendor_CD": "W" + user_id, "Vendor_NM": "와인 시험 " + user_id}
            replies[user_id[::-1]] = backend.reply_body(user, ports[server])
        replies_path = os.path.join(self.work, "customer-replies.json")
        with open(replies_path, "w", encoding="utf-8") as f:
            json.dump(replies, f)
        process, http_port = backend.start_server(
            [PYTHON, os.path.join(backend.FIXTURES, "customer_info_server.py"), "--replies",
             replies_path], os.path.join(logs, "customer-info.err"))
        self.processes.append(process)
        self.deployment = backend.DEPLOYMENT.format(http_port=http_port, drive="{drive}")

    def write_deployment(self, folder, drive):
        text = self.deployment.replace("{drive}", drive)
        if not drive:
            text = "".join(line for line in text.splitlines(True)
                           if not line.startswith("DriveRoot"))
        with open(os.path.join(folder, "belmora-installer.conf"), "w", encoding="utf-8") as f:
            f.write(text)

    def stop_servers(self):
        backend.stop(self.processes)

    # --- the unattended install ------------------------------------------

    def unattended(self, user, password, yes=True, timeout=300):
        args = ["belmora-installer-cli.exe", "--product", "ERP", "--user", user,
                "--password-env", "BELMORA_TEST_PASSWORD"]
        if yes:
            args.append("--yes")
        env = dict(self.env, BELMORA_TEST_PASSWORD=password)
        return wine(args, self.bin, env, timeout)

    def reader(self, *words):
        result = wine([os.path.join(self.args.helpers, "installation_reader.exe"), *words],
                      self.work, self.env, 60)
        return result.returncode, result.stdout.decode("utf-8", "replace").splitlines()

    def linux_reference(self):
        """The configuration file the Linux installer writes for the same login."""
        folder = os.path.join(self.work, "linux")
        bin_folder = os.path.join(folder, "bin")
        os.makedirs(os.path.join(folder, "home"), exist_ok=True)
        os.makedirs(bin_folder, exist_ok=True)
        shutil.copy2(self.args.linux_installer, os.path.join(bin_folder, "belmora-installer"))
        self.write_deployment(bin_folder, os.path.join(folder, "drive"))
        env = linux_environment(HOME=os.path.join(folder, "home"),
                                XDG_CONFIG_HOME=os.path.join(folder, "home", ".config"),
                                XDG_STATE_HOME=os.path.join(folder, "home", ".state"),
                                BELMORA_TEST_PASSWORD=USERS["DEMO"][0])
        # The updater and the components are Windows programs: the Linux run
        # may fail after the configuration file, which is all it is asked for.
        subprocess.run(["timeout", "300", "./belmora-installer", "--product", "ERP", "--user",
                        "DEMO", "--password-env", "BELMORA_TEST_PASSWORD", "--yes"],
                       cwd=bin_folder, env=env, capture_output=True, timeout=330)
        found = glob.glob(os.path.join(folder, "drive", "**", self.facts.config_file),
                          recursive=True)
        return found[0] if found else None

    def check_unattended(self):
        c = self.checks
        os.makedirs(self.bin, exist_ok=True)
        for program in ("belmora-installer.exe", "belmora-installer-cli.exe"):
            shutil.copy2(os.path.join(self.args.exe_dir, program), self.bin)
        self.write_deployment(self.bin, "")
        dlls = [n for n in os.listdir(self.bin) if n.lower().endswith(".dll")]
        c.check("no DLL beside the programs", not dlls, " ".join(dlls))

        result = wine(["belmora-installer-cli.exe", "--help"], self.bin, self.env, 60)
        help_text = result.stdout.decode("utf-8", "replace")
        c.check("--help exits 0 and names the Windows log folder",
                result.returncode == 0 and "%LOCALAPPDATA%\\belmora\\" in help_text,
                "exit %d: %s" % (result.returncode, help_text[-300:]))

        started = time.monotonic()
        result = self.unattended("DEMO", USERS["DEMO"][0])
        out = result.stdout.decode("utf-8", "replace")
        err = result.stderr.decode("utf-8", "replace")
        print("unattended install: exit %d in %.1f s" % (result.returncode,
                                                          time.monotonic() - started), flush=True)
        if not c.check("unattended ERP install exits 0", result.returncode == 0,
                       (out[-1500:] + err[-1500:])):
            return
        c.check("every file matched its SHA-256 in SHA256SUMS (CNG)",
                out.count("SHA-256 matches SHA256SUMS") == 3, out[-1500:])
        install = os.path.join(self.prefix, "drive_c", self.product["installFolder"])
        install_win = "C:\\" + self.product["installFolder"] + "\\"

        status, lines = self.reader("registry", REGISTRY_KEY, "시스템설치")
        c.check("registry mark HKCU\\%s\\시스템설치 reads Y" % REGISTRY_KEY,
                status == 0 and lines == ["Y"], repr(lines))

        ini = os.path.join(install, self.facts.config_file)
        reference = self.linux_reference()
        c.check("%s byte-identical to the Linux run's" % self.facts.config_file,
                os.path.isfile(ini) and reference is not None
                and filecmp.cmp(ini, reference, shallow=False),
                "windows %s, linux %s" % (os.path.isfile(ini), reference))

        self.check_link("desktop link through IShellLinkW: target, arguments, working folder")

        record = os.path.join(install, "record.txt")
        recorded = open(record, encoding="utf-8").read().splitlines() if os.path.isfile(record) else []
        c.check("updater started in its folder",
                recorded[:1] and recorded[0].rstrip("\\").lower() == install_win.rstrip("\\").lower(),
                repr(recorded))
        registered = open(self.registrations, encoding="utf-8").read() \
            if os.path.isfile(self.registrations) else ""
        c.check("components registered through DllRegisterServer",
                "Grid.OCX" in registered and "Chart.OCX" in registered, repr(registered))

        logs = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Local",
                                      "belmora", "run-*.log"))
        c.check("run log in the local application-data folder", bool(logs))

        result = wine(["belmora-installer-cli.exe", "--status", "--product", "ERP"], self.bin,
                      self.env, 60)
        line = result.stdout.decode("utf-8", "replace")
        c.check("--status says installed: exit 0",
                result.returncode == 0 and line.startswith("status\tERP\tinstalled\t"),
                "exit %d: %s" % (result.returncode, line))

    def check_interrupt(self):
        """Ctrl+C (SIGINT to Wine, which makes it the console's Ctrl+C) stops
        a run during its download: exit status 130, the partial archive
        removed, the registry mark put back to what it was before the run."""
        env = dict(self.env, BELMORA_TEST_PASSWORD=USERS["SLOW"][0])
        _, mark_before = self.reader("registry", REGISTRY_KEY, "시스템설치")
        for name in os.listdir(self.bin):
            if ".zip" in name.lower():
                os.remove(os.path.join(self.bin, name))
        run = subprocess.Popen(
            ["timeout", "300", "wine", "belmora-installer-cli.exe", "--product", "ERP", "--user",
             "SLOW", "--password-env", "BELMORA_TEST_PASSWORD", "--yes"], cwd=self.bin, env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        archive = self.facts.system_archive.lower()

        def downloading():
            return run.poll() is None and any(
                os.path.getsize(os.path.join(self.bin, n)) > 64 * 1024
                for n in os.listdir(self.bin) if archive in n.lower())

        try:
            drive_demo.wait_for("the download of the unattended run", downloading, run.pid, 60, 0.05)
            # One installation at a time: the named mutex refuses a second.
            second = self.unattended("DEMO", USERS["DEMO"][0])
            self.checks.check("a second installation while one runs is refused: exit 14",
                              second.returncode == 14 and "Another installation is running"
                              in second.stderr.decode("utf-8", "replace"),
                              "exit %d: %s" % (second.returncode,
                                               second.stderr.decode("utf-8", "replace")[-400:]))
            run.send_signal(signal.SIGINT)
            status = run.wait(timeout=60)
        except (drive_demo.DemoFailure, subprocess.TimeoutExpired) as failure:
            run.kill()
            run.wait()
            self.checks.check("Ctrl+C stops the unattended run", False, str(failure))
            return
        leftovers = [n for n in os.listdir(self.bin) if archive in n.lower()]
        _, mark = self.reader("registry", REGISTRY_KEY, "시스템설치")
        self.checks.check("Ctrl+C stops the unattended run: exit 130, no partial file, mark as "
                          "before the run",
                          status == 130 and not leftovers and mark == mark_before,
                          "exit %s, left %r, mark %r (before: %r)"
                          % (status, leftovers, mark, mark_before))

    def check_link(self, what):
        """The product's desktop link, read through IShellLinkW."""
        install = "C:\\" + self.product["installFolder"]
        status, lines = self.reader("desktop")
        link = (lines[0].rstrip("\\") if status == 0 and lines else "?") + "\\" + \
            self.product["shortcut"] + ".lnk"
        status, fields = self.reader("link", link)
        expected = [install + "\\" + self.product["updater"], '"RUN" "%s" ' % PRODUCT, install]
        got = [f.rstrip("\\") for f in fields]
        self.checks.check(what, status == 0 and len(got) == 3 and got[0].lower() == expected[0].lower()
                          and got[1] == expected[1] and got[2].lower() == expected[2].lower(),
                          "%r, expected %r" % (fields, expected))

    def check_exit_codes(self):
        for what, user, password, expected in (
                ("a wrong password", "DEMO", "wrong-password", 3),
                ("an unreachable FTP server", "NOFTP", USERS["NOFTP"][0], 5),
                ("a missing archive", "NOZIP", USERS["NOZIP"][0], 6)):
            result = self.unattended(user, password)
            self.checks.check("exit status %d for %s" % (expected, what),
                              result.returncode == expected,
                              "exit %d: %s" % (result.returncode,
                                               result.stderr.decode("utf-8", "replace")[-600:]))

    # --- the window ---------------------------------------------------------

    def check_window(self):
        c = self.checks
        # A run without a display may leave Wine's desktop process behind in a
        # server that stays (scripts/test-windows starts one); the window would
        # then join that desktop, which has no display, and never show. It
        # starts in a session of its own.
        for word in ("-k", "-w"):
            subprocess.run(["timeout", "30", "wineserver", word], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        logs = os.path.join(self.work, "logs")
        display_file = os.path.join(logs, "xvfb.display")
        with open(display_file, "w") as display_out:
            fd = display_out.fileno()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd), "-screen", "0", "1024x640x24",
                                     "-nolisten", "tcp"], pass_fds=(fd,),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.insert(0, xvfb)
        display = drive_demo.wait_for("Xvfb", lambda: open(display_file).read().strip(),
                                      xvfb.pid, 20)
        os.environ["DISPLAY"] = ":" + display
        env = dict(self.env, DISPLAY=":" + display)
        # Remove what the unattended runs left (a failed run keeps the
        # archives it fetched), so the window installs afresh.
        shutil.rmtree(os.path.join(self.prefix, "drive_c", self.product["installFolder"]),
                      ignore_errors=True)
        for link in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Desktop",
                                           self.product["shortcut"] + ".lnk")):
            os.remove(link)
        for name in os.listdir(self.bin):
            if ".zip" in name.lower():
                os.remove(os.path.join(self.bin, name))
        with open(os.path.join(logs, "window.out"), "wb") as out:
            window = subprocess.Popen(
                ["timeout", "600", "wine", "belmora-installer.exe", "-platform",
                 "windows:fontengine=freetype"], cwd=self.bin, env=env, stdout=out,
                stderr=subprocess.STDOUT)
        self.processes.insert(0, window)
        shots = self.args.shots or os.path.join(self.work, "shots")
        os.makedirs(shots, exist_ok=True)
        driver = drive_demo.Driver(window.pid, shots, self.work, self.facts)
        try:
            self.drive(driver, self.product)
            c.check("window: login, stop during the download, retry question, install to the "
                    "shortcut", True)
        except drive_demo.DemoFailure as failure:
            if driver.area:
                try:
                    driver.screenshot("wine-failure.png")
                except (subprocess.SubprocessError, OSError):
                    pass
            c.check("window: login, stop during the download, retry question, install to the "
                    "shortcut", False, str(failure))
            return
        self.check_link("window install made the desktop link")
        window.wait(timeout=30)
        c.check("window closed by itself with status 0", window.returncode == 0,
                "status %s" % window.returncode)

    @staticmethod
    def answer(d, what, shot=None):
        """Answers the dialog on top with Return; the next one may follow at once."""
        window = drive_demo.wait_for("the dialog " + what, d.dialog, d.pid, 30)
        time.sleep(0.5)  # let it paint
        if shot:
            d.screenshot(shot)
        drive_demo.xdotool("windowfocus", window)
        drive_demo.xdotool("key", "Return")
        drive_demo.wait_for("the dialog %s to close" % what,
                            lambda: window not in drive_demo.visible_windows(), d.pid, 15)
        print("answered: " + what, flush=True)

    def drive(self, d, product):
        # The prefix's first window builds Wine's font cache: minutes on a busy machine.
        d.main = drive_demo.wait_for("the installer window", d.find_main, d.pid, 240)
        d.area = drive_demo.geometry(d.main)
        time.sleep(1.5)
        d.click(self.facts.control("txt_UserID"))
        d.type_text("SLOW")
        d.click(self.facts.control("txt_Password"))
        d.type_text(USERS["SLOW"][0])
        d.screenshot("wine-login.png")
        d.click(self.facts.control("btn_Login"))
        d.answer_dialog("사용자 인증에 성공 했습니다.")
        time.sleep(1.5)  # the server check follows the dialog
        if d.dialog():
            raise drive_demo.DemoFailure("an unexpected dialog after the login")
        d.screenshot("wine-products.png")
        d.click(self.facts.control(product["panel"]))
        d.answer_dialog(product["confirmation"])

        # The system archive, the first one fetched beside the installer.
        archive = self.facts.system_archive.lower()

        def downloading():
            if d.dialog():
                raise drive_demo.DemoFailure("a dialog before the download was under way")
            return any(os.path.getsize(os.path.join(self.bin, n)) > 64 * 1024
                       for n in os.listdir(self.bin) if archive in n.lower())

        drive_demo.wait_for("the system archive's download under way", downloading, d.pid, 60,
                            0.05)
        d.click(self.facts.control("btn_Stop"))
        d.screenshot("wine-progress.png")
        self.answer(d, "Operation aborted")
        # The retry question: Yes runs the installation again.
        self.answer(d, "시스템 설치를 성공 하지 못 했습니다. 재 시도 하시겠습니까?", "wine-retry.png")

        def finished():
            if d.dialog():
                raise drive_demo.DemoFailure("an unexpected dialog before the end")
            return not drive_demo.alive(d.pid)

        drive_demo.wait_for("the installer to finish and close", finished, None, 180, 0.2)

    def run(self):
        self.start_servers()
        try:
            self.check_unattended()
            self.check_exit_codes()
            self.check_interrupt()
            if not self.args.no_window:
                self.check_window()
        finally:
            for process in self.processes:
                if process.poll() is None:
                    process.terminate()
            self.stop_servers()
            for process in self.processes:
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        print("Windows installer under Wine: %d passed, %d failed"
              % (self.checks.passed, self.checks.failed), flush=True)
        return 0 if self.checks.failed == 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe-dir", required=True)
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--linux-installer", required=True)
    parser.add_argument("--facts-program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shots")
    parser.add_argument("--no-window", action="store_true")
    args = parser.parse_args()
    for name in ("exe_dir", "helpers", "linux_installer", "facts_program", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.work, exist_ok=True)
    args.facts_file = os.path.join(args.work, "facts.json")
    facts = subprocess.run([args.facts_program], check=True, capture_output=True, timeout=60,
                           env=linux_environment(QT_QPA_PLATFORM="offscreen")).stdout
    with open(args.facts_file, "wb") as f:
        f.write(facts)
    return Stage(args).run()


if __name__ == "__main__":
    sys.exit(main())
