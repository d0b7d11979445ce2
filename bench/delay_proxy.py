#!/usr/bin/env python3
"""A TCP relay on loopback that adds a round-trip time, as a distant server would.

Every piece of data is passed on DELAY/2 after it arrived, in each direction, so a request and
its answer take DELAY longer and a new connection's handshake one DELAY more; the bandwidth is
what the relay can carry. It works in user space on its own port: the loopback device and its
queueing are left alone.

usage: bench/delay_proxy.py <listen port> <target port> [delay ms, default 50]
Prints "ready" once it listens.
"""

import asyncio
import sys
import time


async def pump(reader, writer, half):
    """Copies reader to writer, each piece held until `half` seconds after its arrival."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except OSError:
            pass

    sender = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(1 << 18)
            if not data:
                break
            await queue.put((time.monotonic() + half, data))
    except OSError:
        pass
    await queue.put((0, None))
    try:
        await sender
    except OSError:
        pass


async def main():
    listen_port, target_port = int(sys.argv[1]), int(sys.argv[2])
    half = (float(sys.argv[3]) if len(sys.argv) > 3 else 50.0) / 2000.0

    async def serve(client_reader, client_writer):
        # The connection to the server is set up after the client's handshake has "travelled".
        await asyncio.sleep(half)
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.sleep(half)
        await asyncio.gather(pump(client_reader, server_writer, half), pump(server_reader, client_writer, half),
                             return_exceptions=True)
        for w in (client_writer, server_writer):
            w.close()

    server = await asyncio.start_server(serve, "127.0.0.1", listen_port, backlog=1024)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
