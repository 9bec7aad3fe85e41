"""The installer's own facts for the demo scripts: its product catalogue and
where its named controls sit, as printed by the belmora-demo-facts program
built with it. The scripts read them here instead of keeping copies."""
import json
import os
import subprocess


class Facts:
    def __init__(self, data):
        self.data = data
        self.products = data["products"]
        self.ftp_folder = tuple(p for p in data["ftpFolder"].split("/") if p)
        self.library = data["library"]
        self.system_archive = data["systemArchive"]
        self.odac_archive = data["odacArchive"]
        self.config_file = data["configFile"]
        self.window_size = tuple(data["window"]["size"])

    def product(self, executable):
        """The product whose executable (FTP_EXEC) is given, or None."""
        return next((p for p in self.products if p["executable"] == executable), None)

    def control(self, name):
        """The centre of the named control, in window coordinates."""
        return tuple(self.data["window"]["controls"][name])

    def ftp_files(self):
        """Every file the customer's FTP folder serves."""
        return [self.library, self.system_archive, self.odac_archive] + [
            p["archive"] for p in self.products]


def load(path):
    with open(path, encoding="utf-8") as f:
        return Facts(json.load(f))


def from_program(program, timeout=60):
    """Runs belmora-demo-facts and reads what it prints."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([program], check=True, capture_output=True, env=env, timeout=timeout)
    return Facts(json.loads(out.stdout.decode("utf-8")))
