#!/usr/bin/python3
"""Pictures of the installer window after a login, at 100, 125, 150 and
200 % display scale (QT_SCALE_FACTOR) and in English, each under Xvfb
against the demo's servers; the login is typed and pressed through the
accessibility interface, which does not depend on where the scale puts the
controls.

Usage: window_shots.py --installer EXE --out FOLDER
Writes FOLDER/window-<percent>.png and FOLDER/window-en.png.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from atspi_session import Failure, Reader, Session, answer, dialog, wait_for

# Per language: the ID field, the password field, the login button and what
# the product panels say once they can be pressed.
CONTROLS = {
    "ko": ("사용자 ID", "비밀번호", "확인", "누르면 설치를 시작합니다."),
    "en": ("User ID", "Password", "OK", "Press to start the installation."),
}
SHOTS = [("window-100.png", 1, "ko"), ("window-125.png", 1.25, "ko"),
         ("window-150.png", 1.5, "ko"), ("window-200.png", 2, "ko"),
         ("window-en.png", 1, "en")]


def logged_in_window(reader, language):
    user, password, login, available = CONTROLS[language]
    wait_for("the window", lambda: reader.find("push button", login), 60)
    reader.find("text", user).queryEditableText().setTextContents("DEMO")
    reader.find("password text", password).queryEditableText().setTextContents("demo1234")
    reader.press(reader.find("push button", login))
    answer(reader, ("OK", "확인"))

    def ready():
        return any(available in node.description for node in reader.controls()
                   if node.getRoleName() == "push button")

    wait_for("the product panels", ready, 30)
    time.sleep(1.0)  # the server check's texts settle
    if dialog(reader):
        raise Failure("an unexpected dialog after the login")


def shoot(installer, path, scale, language):
    folder = tempfile.mkdtemp(prefix="belmora-shot-")
    session = Session(folder)
    try:
        settings = "Language = %s\n" % language
        session.open(installer, scale=scale, settings=settings)
        logged_in_window(Reader(session.installer.pid), language)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                 str(session.installer.pid)], env=session.env,
                                capture_output=True, text=True, timeout=10).stdout.split()
        if not window:
            raise Failure("no visible window")
        subprocess.run(["import", "-window", window[-1], path], env=session.env, check=True,
                       timeout=30)
        print("%s: %s %% %s" % (path, int(scale * 100), language), flush=True)
    finally:
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", help="one picture's name (each runs in a process of its own: "
                        "the accessibility library keeps the first bus it met)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if not args.only:
        for name, _, _ in SHOTS:
            subprocess.run([sys.executable, os.path.abspath(__file__), "--installer",
                            args.installer, "--out", args.out, "--only", name],
                           check=True, timeout=240)
        return 0
    try:
        for name, scale, language in SHOTS:
            if name == args.only:
                shoot(os.path.abspath(args.installer), os.path.join(args.out, name), scale,
                      language)
    except Failure as failure:
        print("window_shots: %s" % failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
