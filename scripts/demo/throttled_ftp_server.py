#!/usr/bin/python3
"""The tests' FTP server (tests/fixtures/ftp_server.py, same options) with
downloads held to --rate bytes per second, so that the demo's progress bars
move at a pace a person can follow.

Usage: throttled_ftp_server.py --rate BYTES_PER_SECOND [ftp_server.py options]
A rate of 0 leaves the server unthrottled.
"""
import importlib.util
import os
import sys
import time

from pyftpdlib import handlers

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                       "fixtures", "ftp_server.py")
SLICE_SECONDS = 0.1


class SteadyDTPHandler(handlers.ThrottledDTPHandler):
    """Sends a tenth of the rate, then pauses for the rest of that tenth of a
    second. pyftpdlib's own throttle works in one-second bursts, which makes
    the bars jump."""

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        self._slice_start = time.monotonic()

    def _throttle_bandwidth(self, len_chunk, max_speed):
        self._datacount += len_chunk
        slice_bytes = max(int(max_speed * SLICE_SECONDS), 1)
        if self._datacount < slice_bytes:
            return
        self._datacount -= slice_bytes  # what overshot counts towards the next slice
        now = time.monotonic()
        due = self._slice_start + SLICE_SECONDS
        if now >= due:
            self._slice_start = now
            return
        self._slice_start = due

        def resume():
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(due - now, resume, _errback=self.handle_error)


def main():
    args = sys.argv[1:]
    rate = 0
    if "--rate" in args:
        at = args.index("--rate")
        rate = int(args[at + 1])
        del args[at:at + 2]
    if rate > 0:
        SteadyDTPHandler.write_limit = rate
        handlers.FTPHandler.dtp_handler = SteadyDTPHandler
    found = importlib.util.spec_from_file_location("ftp_server", FIXTURE)
    server = importlib.util.module_from_spec(found)
    found.loader.exec_module(server)
    sys.argv = [FIXTURE] + args
    server.main()


if __name__ == "__main__":
    main()
