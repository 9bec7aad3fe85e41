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
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts", "demo"))
from atspi_session import Failure, Reader, Session, answer, role_and_name, wait_for  # noqa: E402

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
    found = {role_and_name(node): node for node in reader.controls()}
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
