#!/usr/bin/python3
"""The installer window under Xvfb with a D-Bus session and an AT-SPI bus of
its own, against the demo's servers on 127.0.0.1, and a screen reader's view
of it through pyatspi. Used by the screen reader's test and by
scripts/screenshot for the pictures at each display scale and language.
Every wait has a deadline; Session.close stops everything it started.
"""
import os
import select
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BACKEND = os.path.join(HERE, "backend.py")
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

    def open(self, installer, scale=None, settings=""):
        """Starts everything and the installer; `scale` is QT_SCALE_FACTOR,
        `settings` lines added to the demo's deployment settings."""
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
                    "-screen", "0", "1920x1200x24"], env=env, pass_fds=(write_end,))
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
        if scale:
            window_env["QT_SCALE_FACTOR"] = str(scale)
        bin_folder = os.path.join(self.folder, "demo", "bin")
        with open(os.path.join(bin_folder, "belmora-installer.conf"), "a", encoding="utf-8") as f:
            f.write(settings)
        self.env = window_env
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
    """The node and those under it that still exist while they are read: a
    box that closes meanwhile takes its controls with it."""
    if node is None or depth > 30:
        return
    try:
        node.getRoleName()
        count = min(node.childCount, 500)
    except Exception:  # gone on the bus
        return
    yield node
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            return
        yield from descendants(child, depth + 1)


def role_and_name(node):
    try:
        return node.getRoleName(), node.name
    except Exception:  # gone on the bus
        return None, None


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
            if role_and_name(node) == (role, name):
                return node
        return None

    def press(self, node):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise Failure("%r has no Press action (%s)" % (node.name, names))
        action.doAction(names.index("Press"))


def dialog(reader):
    for node in reader.controls():
        if role_and_name(node)[0] in ("dialog", "alert"):
            return node
    return None


def answer(reader, button_names):
    box = wait_for("a message box", lambda: dialog(reader), 30)
    name, description = box.name, box.description
    buttons = [node for node in descendants(box) if role_and_name(node)[0] == "push button"]
    for node in buttons:
        # Qt's translated buttons carry their key: "아니요(N)".
        if node.name.replace("&", "").split("(")[0] in button_names:
            reader.press(node)
            wait_for("the message box to close", lambda: dialog(reader) is None, 15)
            return name, description
    raise Failure("message box %r has none of the buttons %s: %s"
                  % (name, button_names, [node.name for node in buttons]))
