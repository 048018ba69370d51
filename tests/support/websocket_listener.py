#!/usr/bin/env python3
"""A WebSocket listener for the progress-link tests, on 127.0.0.1.

Usage: websocket_listener.py PORT RECORD_FILE

Appends one JSON line per received text frame to RECORD_FILE:
{"connection": N, "frame": TEXT}, N counting connections from 1 over the
whole life of the file (a restarted listener goes on counting). Prints
"listening PORT" once it accepts connections. SIGUSR1 drops every open
connection (close code 1001) and keeps listening; SIGTERM ends it.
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


async def main(port, record):
    state = {"count": next_connection(record), "open": set()}

    async def handler(socket, _path=None):
        state["count"] += 1
        number = state["count"]
        with open(record + ".connections", "w", encoding="utf-8") as f:
            f.write(str(number))
        state["open"].add(socket)
        try:
            async for frame in socket:
                if isinstance(frame, str):
                    with open(record, "a", encoding="utf-8") as f:
                        f.write(json.dumps({"connection": number, "frame": frame}) + "\n")
        except websockets.ConnectionClosed:
            pass
        finally:
            state["open"].discard(socket)

    def drop():
        for socket in list(state["open"]):
            asyncio.ensure_future(socket.close(code=1001, reason="dropped"))

    stop = asyncio.get_running_loop().create_future()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGUSR1, drop)
    loop.add_signal_handler(signal.SIGTERM, lambda: stop.done() or stop.set_result(None))
    async with websockets.serve(handler, "127.0.0.1", port):
        print("listening", port, flush=True)
        await stop


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), sys.argv[2]))
