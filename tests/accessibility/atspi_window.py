#!/usr/bin/python3
"""The installer window as a screen reader meets it: under Xvfb, on a D-Bus
session and an AT-SPI bus of this test's own, against the demo's servers on
127.0.0.1. Walks the window's accessible tree, checks names, roles and
descriptions, logs in by typing through the text interface and pressing the
login button's action, presses a product panel through its action and
answers the confirmation box through its "No" button.

Usage: atspi_window.py --installer EXE
Every wait has a deadline; everything started here is stopped at the end.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BACKEND = os.path.join(HERE, "..", "..", "scripts", "demo", "backend.py")
PYTHON = "/usr/bin/python3"


class Failure(Exception):
    pass


def read_line(process, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            return process.stdout.readline().decode().strip()
    raise Failure("%s did not start" % what)


def wait_for(what, probe, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


class Session:
    """Xvfb, a D-Bus session bus, the AT-SPI bus and the demo backend."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def start(self, command, env=None, **kwargs):
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def open(self, installer):
        env = dict(os.environ)
        for name in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                     "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            path = os.path.join(self.folder, name.lower())
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[name] = path
        env["GSETTINGS_BACKEND"] = "memory"
        env.pop("SESSION_MANAGER", None)

        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                    "-screen", "0", "1280x800x24"], env=env, pass_fds=(write_end,))
        os.close(write_end)
        # Xvfb writes the number and the line's end apart; it dies when the
        # pipe is gone before the second write.
        with os.fdopen(read_end, "rb") as numbers:
            ready, _, _ = select.select([numbers], [], [], 20)
            display = numbers.readline().decode().strip() if ready else ""
        if not display:
            raise Failure("Xvfb did not start")
        env["DISPLAY"] = ":" + display

        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        env["DBUS_SESSION_BUS_ADDRESS"] = read_line(bus, "the D-Bus session")
        # Its registry daemon says it is running, many times over.
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        tree = os.path.join(self.folder, "tree")
        os.makedirs(tree)
        backend = self.start([PYTHON, BACKEND, "--demo", os.path.join(self.folder, "demo"),
                              "--tree", tree, "--installer", installer, "--max-seconds", "300"],
                             env=env, stdout=subprocess.PIPE)
        line = read_line(backend, "the demo backend")
        if not line.startswith("READY"):
            raise Failure("the demo backend said: " + line)

        window_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                          LC_ALL="C.UTF-8")
        bin_folder = os.path.join(self.folder, "demo", "bin")
        self.installer = self.start([os.path.join(bin_folder, "belmora-installer")],
                                    env=window_env, cwd=bin_folder)
        # The client library reads the bus addresses when it is first loaded.
        os.environ.update(DISPLAY=env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"],
                          XDG_RUNTIME_DIR=env["XDG_RUNTIME_DIR"])

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=5)


def descendants(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(min(node.childCount, 500)):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


class Reader:
    def __init__(self, pid):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid and app.childCount:
                    return app
            except Exception:  # an application that left meanwhile
                continue
        return None

    def controls(self):
        app = self.application()
        return list(descendants(app)) if app else []

    def find(self, role, name):
        for node in self.controls():
            if node.getRoleName() == role and node.name == name:
                return node
        return None

    def press(self, node):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise Failure("%r has no Press action (%s)" % (node.name, names))
        action.doAction(names.index("Press"))


PANELS = ["[kelo_ERP] 본사 프로그램 설치", "[kelo_POS] 매장 프로그램 설치",
          "[kelo_SCM] SCM 프로그램 설치", "[kelo_CTI] CTI 프로그램 설치",
          "[kelo_ETS] ETS 프로그램 설치"]

# (role, name) of controls the reader must find, and a word of their description.
EXPECTED = [
    ("text", "사용자 ID", "대문자"),
    ("password text", "비밀번호", "비밀번호"),
    # Linux readers name a combo box by its choice and read its label.
    ("combo box", "외부", "내부"),
    ("check box", "Passive Mode", "Passive"),
    ("push button", "확인", "인증"),
    ("push button", "처음화면", "처음 화면"),
    ("push button", "중단", "중단"),
    ("push button", "종료", "닫습니다"),
    ("progress bar", "파일 진행률", None),
    ("progress bar", "전체 진행률", None),
] + [("push button", panel, "사용자 인증 후에") for panel in PANELS]


def check_tree(reader):
    found = {(node.getRoleName(), node.name): node for node in reader.controls()}
    missing = [(role, name) for role, name, _ in EXPECTED if (role, name) not in found]
    if missing:
        raise Failure("not found in the tree: %s; the tree has: %s"
                      % (missing, sorted(key for key in found if key[1])))
    for role, name, word in EXPECTED:
        node = found[(role, name)]
        if word and word not in node.description:
            raise Failure("%s %r: description %r lacks %r" % (role, name, node.description, word))
    combo = found[("combo box", "외부")]
    labels = [relation.getTarget(i).name for relation in combo.getRelationSet()
              if relation.getRelationType() == reader.pyatspi.RELATION_LABELLED_BY
              for i in range(relation.getNTargets())]
    if not any("내부를 선택하세요" in label for label in labels):
        raise Failure("the network choice is labelled by %s" % labels)
    for name in ("파일 진행률", "전체 진행률"):
        value = found[("progress bar", name)].queryValue()
        if not (value.minimumValue <= value.currentValue <= value.maximumValue):
            raise Failure("%s: value %s outside %s..%s" % (name, value.currentValue,
                                                           value.minimumValue, value.maximumValue))
    print("tree: %d named controls, every expected one with its role" % len(found), flush=True)


def dialog(reader):
    for node in reader.controls():
        if node.getRoleName() in ("dialog", "alert") and node.childCount:
            return node
    return None


def answer(reader, button_names):
    box = wait_for("a message box", lambda: dialog(reader), 30)
    name, description = box.name, box.description
    buttons = [node for node in descendants(box) if node.getRoleName() == "push button"]
    for node in buttons:
        # Qt's translated buttons carry their key: "아니요(N)".
        if node.name.replace("&", "").split("(")[0] in button_names:
            reader.press(node)
            wait_for("the message box to close", lambda: dialog(reader) is None, 15)
            return name, description
    raise Failure("message box %r has none of the buttons %s: %s"
                  % (name, button_names, [node.name for node in buttons]))


def run(reader):
    wait_for("the window in the AT-SPI tree", lambda: reader.find("push button", "확인"), 60)
    check_tree(reader)

    user = reader.find("text", "사용자 ID")
    user.queryEditableText().setTextContents("demo")
    reader.find("password text", "비밀번호").queryEditableText().setTextContents("demo1234")
    if user.queryText().getText(0, -1) != "DEMO":
        raise Failure("the ID field holds %r" % user.queryText().getText(0, -1))
    reader.press(reader.find("push button", "확인"))
    title, text = answer(reader, ("OK", "확인"))
    if "사용자 인증에 성공 했습니다." not in text:
        raise Failure("the login box says %r" % text)
    print("login box read: %r, %r" % (title, text), flush=True)

    def available():
        panel = reader.find("push button", PANELS[0])
        return panel if panel and "누르면 설치를 시작합니다." in panel.description else None

    panel = wait_for("the product panels to become available", available, 30)
    reader.press(panel)
    title, text = answer(reader, ("No", "아니요", "아니오"))
    if "kelo_ERP" not in text and "본사" not in text:
        raise Failure("the confirmation says %r" % text)
    print("pressed %r through its action; confirmation read: %r" % (PANELS[0], text), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="belmora-atspi-")
    session = Session(folder)
    try:
        session.open(os.path.abspath(args.installer))
        run(Reader(session.installer.pid))
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr, flush=True)
        return 1
    finally:
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
