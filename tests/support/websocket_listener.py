#!/usr/bin/env python3
"""A WebSocket listener for the progress-link tests, on 127.0.0.1.

Usage: websocket_listener.py PORT RECORD_FILE [SEND_BYTES FRAME_BYTES]

Appends one JSON line per received text frame to RECORD_FILE:
{"connection": N, "frame": TEXT}, N counting connections from 1 over the
whole life of the file (a restarted listener goes on counting). Prints
"listening PORT" once it accepts connections. SIGUSR1 drops every open
connection (close code 1001) and keeps listening; SIGTERM ends it.

With SEND_BYTES, every connection is first sent one binary message of that
many bytes in frames of FRAME_BYTES, made as they go, so the listener never
holds the message. The close code of each connection that ends is appended
to RECORD_FILE.closed, one line each.
"""
import asyncio
import json
import os
import signal
import sys

import websockets


def next_connection(record):
    count = 0
    if os.path.exists(record):
        with open(record, encoding="utf-8") as f:
            for line in f:
                count = max(count, json.loads(line)["connection"])
    marker = record + ".connections"
    if os.path.exists(marker):
        with open(marker, encoding="utf-8") as f:
            count = max(count, int(f.read() or 0))
    return count


def fragments(total, size):
    piece = bytes(size)
    while total > 0:
        yield piece[: min(size, total)]
        total -= size


async def main(port, record, send_bytes, frame_bytes):
    state = {"count": next_connection(record), "open": set()}

    async def handler(socket, _path=None):
        state["count"] += 1
        number = state["count"]
        with open(record + ".connections", "w", encoding="utf-8") as f:
            f.write(str(number))
        state["open"].add(socket)
        try:
            if send_bytes > 0:
                await socket.send(fragments(send_bytes, frame_bytes))
            async for frame in socket:
                if isinstance(frame, str):
                    with open(record, "a", encoding="utf-8") as f:
                        f.write(json.dumps({"connection": number, "frame": frame}) + "\n")
        except websockets.ConnectionClosed:
            pass
        finally:
            state["open"].discard(socket)
            if send_bytes > 0:
                await socket.wait_closed()
                with open(record + ".closed", "a", encoding="utf-8") as f:
                    f.write(str(socket.close_code) + "\n")

    def drop():
        for socket in list(state["open"]):
            asyncio.ensure_future(socket.close(code=1001, reason="dropped"))

    stop = asyncio.get_running_loop().create_future()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGUSR1, drop)
    loop.add_signal_handler(signal.SIGTERM, lambda: stop.done() or stop.set_result(None))
    async with websockets.serve(handler, "127.0.0.1", port, max_size=None):
        print("listening", port, flush=True)
        await stop


if __name__ == "__main__":
    extra = [int(value) for value in sys.argv[3:5]]
    asyncio.run(main(int(sys.argv[1]), sys.argv[2], *(extra or [0, 0])))
