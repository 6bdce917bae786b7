#!/usr/bin/env python3
"""A bounded HTTP mutation fuzzer for a running tarn-manager on 127.0.0.1.

Takes valid requests the pages and scripts send (pages, JSON reads and writes, sign-in,
static files, preflights) and mutates them: methods, targets, versions, header lines,
lengths, chunked framing, bodies (JSON and raw bytes), cookies, pipelining. Each request goes
out on its own connection, which is then half-closed; the server must answer or close within
--hang seconds. Counts requests, answers by status, 5xx answers, hangs, and whether the
server process is still there (checked after every batch). Failing inputs are kept under
--out. Exit status 1 when any 5xx, hang or crash was seen.

Usage: http_fuzz.py --port P --pid PID --cookie 'tarnsession=...' [--seconds 60]
                    [--threads 4] [--seed 1] [--hang 10] [--out bench/out/http_fuzz]
"""
import argparse
import collections
import json
import os
import random
import socket
import threading
import time

PAGES = ['/', '/user/login', '/user/register', '/user/manager_user', '/user/manager_group',
         '/user/user_manager_set_user', '/repos/repos_list', '/repos/repos_project_list',
         '/repos/look_file_content', '/repos/look_version_diff', '/no/such/page', '/user/login/']
READS = ['/api/user/get_current_login_info', '/api/user/list_page?page=1&limit=10',
         '/api/user/find_user_by_id?id=1', '/api/user/list_tree_group', '/api/user/list_tree_page_group',
         '/api/user/list_all_users', '/api/user/list_group_users?id=1', '/api/user/list_role_page?page=1&limit=10',
         '/api/user/find_role_by_id?id=1', '/api/user/list_role_group_user_page?page=1&limit=10',
         '/api/repos/list_all_repos', '/api/repos/list_all_repo_project', '/api/repos/list_all_repo_acl?id=1',
         '/api/repos/list_all_repo_project_acl?id=1', '/api/user/find_group_by_id?id=1']
WRITES = [
    ('/api/user/login', {'username': 'admin', 'password': 'bench-admin'}),
    ('/api/user/update_current_login_info', {'user_nick_name': 'n', 'user_mail': 'a@b', 'password': ''}),
    ('/api/user/add_user', {'ID': 0, 'user_name': 'fz', 'password': 'p', 'is_admin': False}),
    ('/api/user/update_user_by_id', {'ID': 1, 'is_auth': True, 'is_delete': False, 'is_admin': True}),
    ('/api/user/reset_user_password', {'ID': 2}),
    ('/api/user/add_group', {'ID': 0, 'group_name': 'g', 'group_pid': '0', 'group_desc': 'd'}),
    ('/api/user/group_add_user', {'group_id': '1', 'user_id': '1'}),
    ('/api/user/del_group_user', {'id': 1}),
    ('/api/user/add_role', {'ID': 0, 'role_name': 'r', 'role_desc': 'd'}),
    ('/api/user/add_user_group_role', {'role_id': '1', 'user_id': '1', 'group_id': '0'}),
    ('/api/user/del_user_group_role', {'id': 1}),
    ('/api/repos/add_repo_acl', {'repo_id': '1', 'role_id': '1', 'acl_name': 'r'}),
    ('/api/repos/del_repo_acl', {'id': 1}),
    ('/api/repos/add_project_acl', {'project_id': '1', 'role_id': '1', 'acl_name': 'rw', 'acl_path': '/trunk'}),
    ('/api/repos/list_root_dir_child', {'svn_url': 'svn://127.0.0.1/none', 'name': 'x'}),
]
STATIC = ['/static/jquery-3.7.1.min.js', '/static/layui-v2.9.20/layui/css/layui.css', '/static/missing.js',
          '/static/../config/config.ini']

INTERESTING_NUMBERS = [0, -1, 1, 2**31, 2**63 - 1, 2**63, 2**64, -2**63 - 1, 1e308, 1e400, -0.0, 3.5]
INTERESTING_STRINGS = ['', ' ', '-1', '0x10', '1e3', 'null', 'true', '\u0000', '\ud800', '名字', '%00',
                       '../..', '"', '\\', 'a' * 5000, '<script>', 'a\r\nb', '@g', '*', '=']


class Request:
    def __init__(self, method, target, headers, body=b''):
        self.method = method
        self.target = target
        self.version = 'HTTP/1.1'
        self.headers = list(headers)
        self.body = body
        self.chunks = None  # a list of raw chunk texts when the body goes out chunked
        self.length = 'auto'  # 'auto', 'none', or text for Content-Length
        self.pipelined = b''

    def bytes(self):
        head = f'{self.method} {self.target} {self.version}'.encode('utf-8', 'surrogatepass') + b'\r\n'
        for name, value in self.headers:
            head += encode(name) + b': ' + encode(value) + b'\r\n' if name else encode(value) + b'\r\n'
        body = self.body
        if self.chunks is not None:
            head += b'Transfer-Encoding: chunked\r\n'
            body = b''.join(self.chunks)
        elif self.length == 'auto':
            if body or self.method in ('POST', 'PUT', 'PATCH'):
                head += b'Content-Length: %d\r\n' % len(body)
        elif self.length != 'none':
            head += b'Content-Length: ' + encode(self.length) + b'\r\n'
        return head + b'\r\n' + body + self.pipelined


def encode(text):
    return text if isinstance(text, bytes) else text.encode('utf-8', 'surrogatepass')


def base_request(rng, cookie, host):
    kind = rng.random()
    headers = [('Host', host), ('User-Agent', 'http-fuzz')]
    if rng.random() < 0.7:
        headers.append(('Cookie', cookie))
    if kind < 0.2:
        return Request('GET', rng.choice(PAGES), headers)
    if kind < 0.45:
        return Request('GET', rng.choice(READS), headers)
    if kind < 0.55:
        return Request(rng.choice(['GET', 'HEAD']), rng.choice(STATIC), headers)
    if kind < 0.6:
        return Request('OPTIONS', rng.choice(READS + [w[0] for w in WRITES]),
                       headers + [('Origin', 'http://elsewhere.example'), ('Access-Control-Request-Method', 'POST')])
    path, body = rng.choice(WRITES)
    content_type = rng.choice(['application/json', 'application/x-www-form-urlencoded; charset=UTF-8', 'text/plain'])
    return Request('POST', path, headers + [('Content-Type', content_type)], json.dumps(body).encode())


def mutate_json_value(rng, value, depth=0):
    choice = rng.random()
    if isinstance(value, dict) and value and choice < 0.5:
        key = rng.choice(list(value))
        action = rng.random()
        if action < 0.5:
            value[key] = mutate_json_value(rng, value[key], depth + 1)
        elif action < 0.7:
            del value[key]
        elif action < 0.85:
            value[key.upper() if rng.random() < 0.5 else key + 'x'] = rng.choice(INTERESTING_STRINGS)
        else:
            value[rng.choice(INTERESTING_STRINGS)] = rng.choice(INTERESTING_NUMBERS)
        return value
    options = [
        lambda: rng.choice(INTERESTING_NUMBERS),
        lambda: rng.choice(INTERESTING_STRINGS),
        lambda: str(value),
        lambda: [value],
        lambda: {'v': value},
        lambda: None,
        lambda: rng.random() < 0.5,
        lambda: rng.randint(-2**70, 2**70),
    ]
    return rng.choice(options)()


def deep_nesting(rng):
    n = rng.choice([10, 33, 100, 1000, 20000])
    return (b'[' * n + b']' * n) if rng.random() < 0.5 else (b'{"a":' * n + b'1' + b'}' * n)


def mutate_body(rng, req):
    action = rng.random()
    if action < 0.4 and req.body:
        try:
            value = json.loads(req.body)
            for _ in range(rng.randint(1, 3)):
                value = mutate_json_value(rng, value)
            req.body = json.dumps(value, ensure_ascii=rng.random() < 0.5, allow_nan=True).encode('utf-8', 'surrogatepass')
            return
        except (ValueError, TypeError, RecursionError):
            pass
    if action < 0.55:
        req.body = deep_nesting(rng)
    elif action < 0.7 and req.body:
        body = bytearray(req.body)
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(len(body))
            op = rng.random()
            if op < 0.4:
                body[at] ^= 1 << rng.randrange(8)
            elif op < 0.7:
                body.insert(at, rng.randrange(256))
            else:
                del body[at]
                if not body:
                    break
        req.body = bytes(body)
    elif action < 0.8 and req.body:
        req.body = req.body[:rng.randrange(len(req.body))]
    elif action < 0.9:
        req.body = os.urandom(rng.choice([1, 10, 100, 1000, 70000]))
    else:
        req.body = b'{"username":"' + b'a' * rng.choice([100, 10000, 1100000]) + b'"}'


def chunk_body(rng, req):
    body = req.body or b'{}'
    chunks = []
    at = 0
    while at < len(body):
        size = rng.randint(1, max(1, len(body) - at))
        piece = body[at:at + size]
        size_text = b'%x' % len(piece)
        r = rng.random()
        if r < 0.1:
            size_text = size_text.upper().rjust(6, b'0')
        elif r < 0.2:
            size_text += b';ext=' + b'v' * rng.choice([1, 100, 5000])
        elif r < 0.25:
            size_text = rng.choice([b'zz', b'-1', b'', b'ffffffffffffffffff', b'1 1', b'0x10'])
        elif r < 0.3:
            size_text = b'%x' % (len(piece) + rng.randint(1, 50))
        chunks.append(size_text + b'\r\n' + piece + (b'\r\n' if rng.random() > 0.05 else b''))
        at += size
    end = rng.random()
    if end < 0.8:
        chunks.append(b'0\r\n\r\n')
    elif end < 0.9:
        chunks.append(b'0\r\nX-Trailer: t\r\n\r\n')
    req.chunks = chunks


def mutate_headers(rng, req, cookie):
    action = rng.random()
    if action < 0.12 and req.headers:
        del req.headers[rng.randrange(len(req.headers))]
    elif action < 0.22 and req.headers:
        req.headers.insert(rng.randrange(len(req.headers) + 1), rng.choice(req.headers))
    elif action < 0.32:
        name = rng.choice(['X-Junk', 'x', 'Bad Name', 'Bad:Name', '', 'Content-Type', 'Connection', 'Accept'])
        value = rng.choice(['\x01', 'a\x7fb', 'é', '   ', 'close', 'keep-alive, Upgrade', 'v' * rng.choice([10, 9000, 20000])])
        req.headers.append((name, value))
    elif action < 0.37:
        req.headers.append(('', rng.choice([' folded continuation', 'no colon here', '\tx', ':empty name'])))
    elif action < 0.5:
        req.length = rng.choice(['none', str(len(req.body) + rng.randint(1, 100)), str(max(0, len(req.body) - 1)),
                                 '-1', '0x10', ' 5', '99999999999999999999', '1, 2', str(2 * 1024 * 1024)])
    elif action < 0.58:
        value = rng.choice(['100-continue', '100-Continue', 'something-else', ''])
        req.headers.append(('Expect', value))
    elif action < 0.68:
        cookies = [cookie.split('=', 1)[0] + '=' + cookie.split('=', 1)[1][:rng.randrange(len(cookie.split('=', 1)[1]) + 1)],
                   cookie[:-2] + ('AA' if not cookie.endswith('AA') else 'BB'), 'tarnsession=', 'tarnsession=%%%',
                   'tarnsession=' + 'A' * 5000, cookie + '; ' + cookie, 'a=b; ' + cookie + ';;', '=;=;',
                   'tarnsession="' + cookie.split('=', 1)[1] + '"']
        req.headers = [h for h in req.headers if h[0] != 'Cookie'] + [('Cookie', rng.choice(cookies))]
    elif action < 0.78:
        req.headers.append((rng.choice(['Origin', 'Sec-Fetch-Site']),
                            rng.choice(['null', 'http://evil.example', 'same-origin', 'cross-site', 'same-site', 'none',
                                        'http://127.0.0.1', 'http://[::1', 'http://a@b', ''])))
    elif action < 0.85:
        req.headers = [h for h in req.headers if h[0] != 'Host'] + [('Host', rng.choice(['', '[::1]:1', 'a:b:c', 'x' * 300, 'h:0']))]
    else:
        req.headers.append(('Transfer-Encoding', rng.choice(['gzip', 'chunked, gzip', 'identity', 'CHUNKED'])))


def mutate(rng, req, cookie, host):
    for _ in range(rng.randint(1, 3)):
        kind = rng.random()
        if kind < 0.08:
            req.method = rng.choice(['GET', 'POST', 'PUT', 'DELETE', 'PATCH', 'HEAD', 'OPTIONS', 'CONNECT', 'TRACE',
                                     'get', 'P0ST', '', 'M' * 300, 'GE T'])
        elif kind < 0.18:
            extra = rng.choice(['?id=' + rng.choice(INTERESTING_STRINGS), '?page=-1&limit=99999999999', '%zz', '%00', '/',
                                '//x', '/../../etc/passwd', '?' + 'a=b&' * 500, '#frag', '?id=%ff%fe', ' x', '\x00'])
            req.target = rng.choice([req.target + extra, '*', 'http://127.0.0.1' + req.target, '', 'a' * 20000])
        elif kind < 0.23:
            req.version = rng.choice(['HTTP/1.0', 'HTTP/2.0', 'HTTP/1.1x', 'http/1.1', '', 'HTTP/0.9', 'HTTP/1.10'])
        elif kind < 0.5:
            mutate_headers(rng, req, cookie)
        elif kind < 0.8:
            mutate_body(rng, req)
        elif kind < 0.9:
            chunk_body(rng, req)
        else:
            req.pipelined = base_request(rng, cookie, host).bytes()
    return req


def exchange(port, data, hang_seconds, rng):
    """Sends `data`, half-closes, reads to the end. Returns (answer bytes, 'ok' | 'hang' | 'reset')."""
    sock = socket.create_connection(('127.0.0.1', port), timeout=hang_seconds)
    try:
        # Sometimes in pieces, so the parser sees every boundary.
        if rng.random() < 0.2 and len(data) > 1:
            cut = rng.randrange(1, len(data))
            sock.sendall(data[:cut])
            time.sleep(0.001)
            sock.sendall(data[cut:])
        else:
            sock.sendall(data)
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass  # the server closed first (an answer to the head alone, say): read what it sent
        answer = b''
        deadline = time.monotonic() + hang_seconds
        while True:
            sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                piece = sock.recv(65536)
            except socket.timeout:
                return answer, 'hang'
            if not piece:
                return answer, 'ok'
            answer += piece
            if len(answer) > 4 * 1024 * 1024:  # a static file pipelined many times: enough seen
                return answer, 'ok'
    except (ConnectionResetError, BrokenPipeError):
        return b'', 'reset'
    finally:
        sock.close()


def statuses(answer):
    out = []
    at = 0
    while True:
        at = answer.find(b'HTTP/1.', at)
        if at < 0:
            return out
        line = answer[at:at + 12]
        if len(line) == 12 and line[8:9] == b' ' and line[9:12].isdigit() and (at == 0 or answer[at - 2:at] == b'\r\n'):
            out.append(int(line[9:12]))
        at += 7


def alive(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().split(') ')[1][0] not in 'ZX'
    except FileNotFoundError:
        return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--port', type=int, required=True)
    ap.add_argument('--pid', type=int, required=True)
    ap.add_argument('--cookie', required=True)
    ap.add_argument('--seconds', type=float, default=60)
    ap.add_argument('--threads', type=int, default=4)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--hang', type=float, default=10)
    ap.add_argument('--out', default='bench/out/http_fuzz')
    args = ap.parse_args()
    host = f'127.0.0.1:{args.port}'
    os.makedirs(args.out, exist_ok=True)

    lock = threading.Lock()
    counts = collections.Counter()
    by_status = collections.Counter()
    kept = collections.Counter()
    stop = threading.Event()
    deadline = time.monotonic() + args.seconds

    def keep(kind, data, answer):
        with lock:
            kept[kind] += 1
            if kept[kind] > 20:
                return
            n = kept[kind]
        with open(os.path.join(args.out, f'{kind}-{n}.req'), 'wb') as f:
            f.write(data)
        with open(os.path.join(args.out, f'{kind}-{n}.answer'), 'wb') as f:
            f.write(answer)

    def worker(index):
        rng = random.Random(args.seed * 1000 + index)
        while not stop.is_set() and time.monotonic() < deadline:
            req = mutate(rng, base_request(rng, args.cookie, host), args.cookie, host)
            data = req.bytes()
            try:
                answer, how = exchange(args.port, data, args.hang, rng)
            except OSError as e:
                # Refused, or no connection within the hang time: the server may be gone.
                answer, how = b'', 'connect failed'
                with lock:
                    counts['connect: ' + (e.strerror or e.__class__.__name__)] += 1
            got = statuses(answer)
            with lock:
                counts['requests'] += 1
                counts[how] += 1
                if not got:
                    counts['closed without answer'] += 1
                for status in got:
                    by_status[status] += 1
            if how == 'hang':
                keep('hang', data, answer)
            if not got:
                keep('silent', data, answer)  # not a failure: kept to see what goes unanswered
            if any(s >= 500 for s in got):
                keep('5xx', data, answer)
            if counts['requests'] % 200 == 0 and not alive(args.pid):
                keep('crash', data, answer)
                stop.set()

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(args.threads)]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - started
    server_alive = alive(args.pid)
    fivexx = sum(n for s, n in by_status.items() if s >= 500)
    print(f'requests: {counts["requests"]} in {took:.0f} s ({counts["requests"] / took:.0f}/s), seed {args.seed}')
    print('answers by status: ' + ', '.join(f'{s}: {n}' for s, n in sorted(by_status.items())))
    print(f'closed without an answer: {counts["closed without answer"]} (requests cut short, or the client went away)')
    print(f'resets: {counts["reset"]}, connect failures: {counts["connect failed"]} '
          + ' '.join(f'({k}: {n})' for k, n in counts.items() if k.startswith('connect: ')))
    print(f'5xx: {fivexx}, hangs (no answer or close within {args.hang:.0f} s): {counts["hang"]}, '
          f'server alive: {"yes" if server_alive else "NO"}')
    if kept:
        print(f'kept inputs in {args.out}: ' + ', '.join(f'{k} {min(n, 20)} of {n}' for k, n in kept.items()))
    return 1 if fivexx or counts['hang'] or not server_alive else 0


if __name__ == '__main__':
    raise SystemExit(main())
