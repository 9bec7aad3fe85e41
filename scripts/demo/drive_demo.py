#!/usr/bin/python3
"""Drives one whole ERP installation in the installer window on $DISPLAY with
xdotool, the way a user would, and saves screenshots of the main phases.

Usage: drive_demo.py --pid INSTALLER_PID --demo DEMO --tree FTP_ROOT --shots DIR --facts FACTS
                     [--user ID --password PW]
Every wait is bounded; on a time-out or an unexpected dialog the script
saves DEMO/failure.png and exits non-zero.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installer_facts  # noqa: E402

# The product the demo installs, by its executable.
PRODUCT = "kelo_ERP.EXE"


class DemoFailure(Exception):
    pass


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=10)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def visible_windows():
    result = xdotool("search", "--onlyvisible", "--class", "belmora-installer")
    return [int(w) for w in result.stdout.split()] if result.returncode == 0 else []


def geometry(window):
    result = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    if not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
        return None
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def wait_for(what, probe, pid, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        if pid and not alive(pid):
            raise DemoFailure("the installer ended while waiting for " + what)
        time.sleep(interval)
    raise DemoFailure("timed out after %g s waiting for %s" % (timeout, what))


class Driver:
    def __init__(self, pid, shots, demo, facts):
        self.pid = pid
        self.facts = facts
        self.shots = shots
        self.demo = demo
        self.main = None
        self.area = None

    def find_main(self):
        for window in visible_windows():
            g = geometry(window)
            if g and (g[2], g[3]) == self.facts.window_size:
                return window
        return None

    def dialog(self):
        others = [w for w in visible_windows() if w != self.main]
        return others[-1] if others else None

    def screenshot(self, name, folder=None):
        x, y, w, h = self.area
        path = os.path.join(folder or self.shots, name)
        # No time stamps in the file, so an unchanged picture stays unchanged in git.
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                        "-define", "png:exclude-chunks=date,time",
                        "+repage", path], check=True, timeout=30)
        print("screenshot: " + path, flush=True)

    def click(self, point):
        xdotool("mousemove", "--window", self.main, point[0], point[1], "click", "1")
        time.sleep(0.2)

    def type_text(self, text):
        xdotool("type", "--delay", 60, text)
        time.sleep(0.2)

    def answer_dialog(self, what, shot=None, key="Return"):
        window = wait_for("the dialog " + what, self.dialog, self.pid, 30)
        time.sleep(0.5)  # let it paint
        if shot:
            self.screenshot(shot)
        xdotool("windowfocus", window)
        xdotool("key", key)
        wait_for("the dialog %s to close" % what, lambda: self.dialog() is None, self.pid, 15)
        print("answered: " + what, flush=True)

    def run(self, user, password, tree):
        self.main = wait_for("the installer window", self.find_main, self.pid, 60)
        self.area = geometry(self.main)
        time.sleep(1.0)
        product = self.facts.product(PRODUCT)
        self.click(self.facts.control("txt_UserID"))
        self.type_text(user)
        self.click(self.facts.control("txt_Password"))
        self.type_text(password)
        self.screenshot("demo-login.png")
        self.click(self.facts.control("btn_Login"))
        self.answer_dialog("사용자 인증에 성공 했습니다.", "demo-login-ok.png")
        time.sleep(1.5)  # the server check follows the dialog
        if self.dialog():
            raise DemoFailure("an unexpected dialog after the login")
        self.screenshot("demo-products.png")
        self.click(self.facts.control(product["panel"]))
        self.answer_dialog(product["confirmation"], "demo-confirm.png")

        archive = product["archive"]
        bin_folder = os.path.join(self.demo, "bin")
        full = os.path.getsize(os.path.join(tree, *self.facts.ftp_folder, archive))

        def received():
            # The download may go to a temporary name first.
            sizes = [0]
            for name in os.listdir(bin_folder):
                if archive in name:
                    try:
                        sizes.append(os.path.getsize(os.path.join(bin_folder, name)))
                    except OSError:
                        pass
            return max(sizes)

        def mid_transfer():
            if self.dialog():
                raise DemoFailure("an unexpected dialog during the transfer")
            return received() >= full * 0.45

        wait_for("the product archive to be half-way", mid_transfer, self.pid, 90, 0.05)
        self.screenshot("demo-progress.png")

        def finished():
            if self.dialog():
                raise DemoFailure("an unexpected dialog before the end of the installation")
            return not alive(self.pid)

        wait_for("the installer to finish and close", finished, None, 120, 0.2)
        print("the installer closed by itself after the installation", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--facts", required=True, help="the installer's facts (JSON)")
    parser.add_argument("--user", default="DEMO")
    parser.add_argument("--password", default="demo1234")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    driver = Driver(args.pid, args.shots, args.demo, installer_facts.load(args.facts))
    try:
        driver.run(args.user, args.password, args.tree)
    except DemoFailure as failure:
        print("demo failed: %s" % failure, file=sys.stderr, flush=True)
        if driver.area:
            try:
                driver.screenshot("failure.png", args.demo)
            except (subprocess.SubprocessError, OSError):
                pass
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        # Ctrl-C: scripts/run stops the demo and says so.
        sys.exit(130)
