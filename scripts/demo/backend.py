#!/usr/bin/python3
"""The demo's servers on 127.0.0.1, each on a port of its own choosing: the
FTP server over the generated tree and the customer-information page with
the demo users' records. Places a copy of the installer in DEMO/bin with its
belmora-installer.conf, writes DEMO/backend.env (shell assignments: ports,
server process ids) and prints READY. Runs until SIGTERM or SIGINT (or
--max-seconds), then stops both servers.

Usage: backend.py --demo DEMO --tree FTP_ROOT --installer EXE [--rate BPS]
"""
import argparse
import base64
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures")
PYTHON = "/usr/bin/python3"

FTP_USER = "kelo_ftp"
FTP_PASSWORD = "ftp-demo-2024"

# ID as typed -> what the customer-information page knows about that user.
DEMO_USERS = {
    "DEMO": {"PW": "demo1234", "Vendor_CD": "D0001", "Vendor_NM": "벨모라 데모상사"},
    "SHOP01": {"PW": "Shop-5678", "Vendor_CD": "D0002", "Vendor_NM": "데모 매장 1호점"},
}

DEPLOYMENT = """# Demo deployment: written by scripts/demo/backend.py on every start.
CustomerInfoHost = 127.0.0.1:{http_port}
HttpTimeoutSeconds = 10
ScramblerKey = 0x4B1D
ScramblerMultiplier = 27947
ScramblerAddend = 14993
AnsiCodePage = CP949
DriveRoot = {drive}
"""


def reply_body(user, ftp_port):
    items = [
        ("DBINIP", "127.0.0.1:1521"),
        ("DBOUTIP", "127.0.0.1:1521"),
        ("DBSID", "KELODB@kelo_app/db-demo-pw"),
        ("FTPINIP", "127.0.0.1:%d" % ftp_port),
        ("FTPOUTIP", "127.0.0.1:%d" % ftp_port),
        ("FTPUSER", FTP_USER),
        ("FTPPASS", FTP_PASSWORD),
        ("WEBINADDR", "http://127.0.0.1/kelo/"),
        ("WEBOUTADDR", "http://127.0.0.1/kelo/"),
        ("PW", user["PW"]),
        ("Vendor_CD", user["Vendor_CD"]),
        ("Vendor_NM", user["Vendor_NM"]),
    ]
    text = "|".join("%s=%s" % item for item in items)
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


def start_server(command, log_path, deadline_seconds=20):
    """Starts a server that prints "PORT <n>" and returns (process, port)."""
    log = open(log_path, "wb")
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL)
    log.close()
    deadline = time.monotonic() + deadline_seconds
    line = b""
    while time.monotonic() < deadline and process.poll() is None:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            line = process.stdout.readline()
            break
    if not line.startswith(b"PORT "):
        process.kill()
        process.wait(timeout=5)
        raise SystemExit("backend: %s did not start (see %s)" % (command[1], log_path))
    return process, int(line.split()[1])


def stop(processes):
    for process in processes:
        if process.poll() is None:
            process.terminate()
    for process in processes:
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True, help="the demo folder")
    parser.add_argument("--tree", required=True, help="root of the FTP tree")
    parser.add_argument("--installer", required=True, help="the built belmora-installer")
    parser.add_argument("--rate", type=int, default=1_500_000, help="download bytes per second")
    parser.add_argument("--max-seconds", type=float, default=4 * 3600)
    args = parser.parse_args()

    demo = os.path.abspath(args.demo)
    logs = os.path.join(demo, "logs")
    os.makedirs(logs, exist_ok=True)
    processes = []
    stopping = []
    signal.signal(signal.SIGTERM, lambda *unused: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *unused: stopping.append(True))
    try:
        ftp, ftp_port = start_server(
            [PYTHON, os.path.join(FIXTURES, "ftp_server.py"), "--rate", str(args.rate),
             "--root", os.path.abspath(args.tree), "--user", FTP_USER, "--password", FTP_PASSWORD,
             "--log", os.path.join(logs, "ftp-session.log")],
            os.path.join(logs, "ftp-server.err"))
        processes.append(ftp)

        # The page is asked for the ID reversed.
        replies = {user_id[::-1]: reply_body(user, ftp_port) for user_id, user in DEMO_USERS.items()}
        replies_path = os.path.join(demo, "customer-replies.json")
        with open(replies_path, "w", encoding="utf-8") as f:
            json.dump(replies, f, indent=2)
        http, http_port = start_server(
            [PYTHON, os.path.join(FIXTURES, "customer_info_server.py"), "--replies", replies_path],
            os.path.join(logs, "customer-info.log"))
        processes.append(http)

        bin_folder = os.path.join(demo, "bin")
        os.makedirs(bin_folder, exist_ok=True)
        shutil.copy2(args.installer, os.path.join(bin_folder, "belmora-installer"))
        with open(os.path.join(bin_folder, "belmora-installer.conf"), "w", encoding="utf-8") as f:
            f.write(DEPLOYMENT.format(http_port=http_port, drive=os.path.join(demo, "drive")))
        with open(os.path.join(demo, "backend.env"), "w", encoding="utf-8") as f:
            f.write("BELMORA_DEMO_FTP_PORT=%d\nBELMORA_DEMO_HTTP_PORT=%d\n"
                    "BELMORA_DEMO_FTP_PID=%d\nBELMORA_DEMO_HTTP_PID=%d\n"
                    % (ftp_port, http_port, ftp.pid, http.pid))
        print("READY ftp=127.0.0.1:%d customer-info=127.0.0.1:%d" % (ftp_port, http_port), flush=True)

        deadline = time.monotonic() + args.max_seconds
        while not stopping and time.monotonic() < deadline:
            for process in processes:
                if process.poll() is not None:
                    raise SystemExit("backend: a server ended by itself (see %s)" % logs)
            time.sleep(0.5)
    finally:
        stop(processes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
