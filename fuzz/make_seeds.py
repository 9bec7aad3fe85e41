#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into CORPUS/<target>/.

make_seeds.py CORPUS
"""
import base64
import io
import os
import stat
import sys
import zipfile


def reply_seeds():
    items = [
        "ID=kim|PW=1234|CUSTNAME=벨모라상사|CUSTCODE=C001|FTPOUTIP=10.0.0.1:4464/|"
        "FTPINIP=192.168.0.2:21|FTPUSER=kelo|FTPPASS=pw|DBOUTIP=1.2.3.4:1521/ORCL",
        "ID=x|PW=",
        "|||=|==|",
        "FTPOUTIP=:|DBINIP=/:/",
    ]
    return [base64.b64encode(t.encode("utf-8")) for t in items] + [b"", b"@@@", b"QQ=="]


def profile_seeds():
    return [b"", b"\x00" * 8, bytes(range(0, 64)), b"[CONFIG]\r\nA=1\r\n" * 3]


def zip_bytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, kind in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
            info.create_system = 3
            info.compress_type = zipfile.ZIP_DEFLATED
            mode = {"file": stat.S_IFREG | 0o644, "dir": stat.S_IFDIR | 0o755,
                    "link": stat.S_IFLNK | 0o777}[kind]
            info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def archive_seeds():
    return [
        zip_bytes([("a.txt", b"hello", "file"), ("d/", b"", "dir"), ("d/e/f.bin", os.urandom(3000), "file")]),
        zip_bytes([("link", b"sub", "link"), ("sub/x.txt", b"x", "file"), ("link/y.txt", b"y", "file")]),
        zip_bytes([("out", b"../..", "link"), ("abs", b"/etc/passwd", "link"), ("../up.txt", b"u", "file")]),
        zip_bytes([("kelo_Update.ini", b"[CONFIG]\r\nA=1\r\n", "file"), ("Modules/Grid.OCX", b"\0" * 5000, "file")]),
        b"PK\x05\x06" + b"\0" * 18,
    ]


def streamed_seeds():
    # A byte for the size of the chunks the download hands over, then the archive.
    return [bytes([n]) + seed for n, seed in zip((0, 1, 7, 255, 3), archive_seeds())]


def main():
    corpus = sys.argv[1]
    for target, seeds in (("fuzz_auth_reply", reply_seeds()),
                          ("fuzz_profile_writer", profile_seeds()),
                          ("fuzz_extract_archive", archive_seeds()),
                          ("fuzz_streamed_unpack", streamed_seeds())):
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        for n, seed in enumerate(seeds):
            with open(os.path.join(folder, "seed-%d" % n), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
