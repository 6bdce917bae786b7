#!/usr/bin/env python3
"""Connection floods against a running tarn-manager on 127.0.0.1; prints figures, asserts nothing.

1. One address (127.0.0.2) opens --clients connections that send half a request and wait.
   Reports how many the server closed at once, the CPU it used meanwhile, and how long a
   normal request from 127.0.0.1 took.
2. Two more addresses join with --clients/3 each; reports how long until a normal request is
   served again.
3. The flood ends; reports how long a normal request takes then.
4. With --fd-squeeze, the server's descriptor limit is lowered (prlimit) to what it has open
   plus 8 and --clients connections arrive: reports the CPU used while it is out of descriptors,
   then the flood ends and the time to the next answer.

Usage: flood.py --port P --pid PID [--clients 300] [--fd-squeeze]
"""
import argparse
import os
import socket
import subprocess
import time

HEAD = b'GET /user/login HTTP/1.1\r\nHost: x\r\n'


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().split(') ')[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def cpu_share(pid, seconds=2.0):
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.monotonic() - started)


def flood(port, address, count):
    sockets = []
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.bind((address, 0))
        try:
            s.connect(('127.0.0.1', port))
        except BlockingIOError:
            pass
        sockets.append(s)
    time.sleep(0.2)
    for s in sockets:
        try:
            s.send(HEAD)
        except OSError:
            pass
    return sockets


def closed_by_server(sockets):
    closed = 0
    for s in sockets:
        try:
            if s.recv(1, socket.MSG_PEEK) == b'':
                closed += 1
        except BlockingIOError:
            pass
        except OSError:
            closed += 1
    return closed


def normal_request(port, timeout):
    """Seconds until GET /user/login from 127.0.0.1 answered 200, retrying refused attempts; None on time-out."""
    started = time.monotonic()
    while time.monotonic() - started < timeout:
        try:
            with socket.create_connection(('127.0.0.1', port), timeout=timeout) as s:
                s.sendall(b'GET /user/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
                s.settimeout(max(0.1, timeout - (time.monotonic() - started)))
                if s.recv(12).startswith(b'HTTP/1.1 200'):
                    return time.monotonic() - started
        except (socket.timeout, TimeoutError):
            return None
        except OSError:
            pass
        time.sleep(0.05)
    return None


def shown(seconds):
    return 'not served within the time-out' if seconds is None else f'served after {seconds * 1000:.0f} ms'


def end(sockets):
    for s in sockets:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--port', type=int, required=True)
    ap.add_argument('--pid', type=int, required=True)
    ap.add_argument('--clients', type=int, default=300)
    ap.add_argument('--timeout', type=float, default=20)
    ap.add_argument('--fd-squeeze', action='store_true')
    args = ap.parse_args()
    port, pid = args.port, args.pid

    one = flood(port, '127.0.0.2', args.clients)
    print(f'1. {args.clients} half requests from 127.0.0.2: a normal request {shown(normal_request(port, args.timeout))}')
    print(f'   server CPU over 2 s: {cpu_share(pid) * 100:.0f}% of a core; '
          f'closed by the server: {closed_by_server(one)} of {args.clients}')
    more = flood(port, '127.0.0.3', args.clients // 3) + flood(port, '127.0.0.4', args.clients // 3)
    print(f'2. {len(more)} more from 127.0.0.3 and .4: a normal request {shown(normal_request(port, args.timeout))}; '
          f'closed by the server: {closed_by_server(one + more)} of {len(one + more)}')
    end(one + more)
    print(f'3. flood over: a normal request {shown(normal_request(port, args.timeout))}')

    if args.fd_squeeze:
        open_now = len(os.listdir(f'/proc/{pid}/fd'))
        subprocess.run(['prlimit', f'--pid={pid}', f'--nofile={open_now + 8}'], check=True)
        squeeze = flood(port, '127.0.0.5', args.clients)
        time.sleep(0.5)
        print(f'4. descriptor limit {open_now + 8}, {args.clients} half requests: '
              f'server CPU over 2 s: {cpu_share(pid) * 100:.0f}% of a core')
        end(squeeze)
        print(f'   flood over: a normal request {shown(normal_request(port, args.timeout))}')


if __name__ == '__main__':
    main()
