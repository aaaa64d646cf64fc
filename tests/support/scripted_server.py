"""Scripted servers for network tests, on 127.0.0.1 and a port of the
system's choice (printed first), one connection at a time.

http REPLIES RECORD: connection n sends one request, whose raw bytes go to
RECORD/request-n, and gets reply n of the JSON list in REPLIES (read anew per
connection; the last one repeats), as ISO 8859-1 text; then the server ends
its side.

ftp CONFIG RECORD: every command line is appended to RECORD. CONFIG is JSON:
"greeting" (a list of lines), "replies" ({verb: list of lines}) replacing the
default of a verb, "pasv_host" (four numbers, "127,0,0,1" by default),
"pasv_port" (the data port wished for), "pasv" (a reply text with {p1} and
{p2} for the port), "data" (what RETR
sends). After a RETR or STOR reply of 1xx the data connection carries the
data, then "226 Done." follows. STOR's bytes go to RECORD + ".stored".
"""
import json
import socket
import sys


def listener(backlog=16, port=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(('127.0.0.1', port))
    except OSError:
        # The wished-for port is taken: any will do.
        s.bind(('127.0.0.1', 0))
    s.listen(backlog)
    return s


def content_length(head):
    for line in head.split(b'\r\n')[1:]:
        name, _, value = line.partition(b':')
        if name.strip().lower() == b'content-length':
            return int(value.strip())
    return -1


def finish(conn):
    """Ends the server's side and waits for the client to close."""
    try:
        conn.shutdown(socket.SHUT_WR)
        conn.settimeout(5)
        while conn.recv(65536):
            pass
    except OSError:
        pass
    conn.close()


def serve_http(replies_path, record_dir):
    server = listener()
    print(server.getsockname()[1], flush=True)
    n = 0
    while True:
        conn, _ = server.accept()
        conn.settimeout(5)
        data = b''
        try:
            while b'\r\n\r\n' not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            head, _, body = data.partition(b'\r\n\r\n')
            length = content_length(head)
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                body += chunk
            if length >= 0:
                # A line end after the body that its length does not count.
                conn.settimeout(0.1)
                try:
                    body += conn.recv(65536)
                except socket.timeout:
                    pass
            data = head + b'\r\n\r\n' + body if b'\r\n\r\n' in data else data
        except socket.timeout:
            pass
        with open('%s/request-%d' % (record_dir, n), 'wb') as f:
            f.write(data)
        with open(replies_path) as f:
            replies = json.load(f)
        reply = replies[min(n, len(replies) - 1)]
        n += 1
        try:
            conn.sendall(reply.encode('latin-1'))
        except OSError:
            pass
        finish(conn)


FTP_DEFAULTS = {
    'user': ['331 Password please.'],
    'pass': ['230 Logged in.'],
    'type': ['200 Type set.'],
    'size': ['550 No size.'],
    'retr': ['150 Opening data connection.'],
    'stor': ['150 Ready for data.'],
    'quit': ['221 Bye.'],
}


def serve_ftp(config_path, record_path):
    with open(config_path) as f:
        config = json.load(f)
    server = listener()
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.settimeout(10)
    reader = conn.makefile('rb')
    data_listener = None

    def send(lines):
        conn.sendall(''.join(line + '\r\n' for line in lines).encode('latin-1'))

    send(config.get('greeting', ['220 Scripted server ready.']))
    record = open(record_path, 'ab')
    while True:
        line = reader.readline()
        if not line:
            break
        record.write(line)
        record.flush()
        verb = line.decode('latin-1').strip().split(' ')[0].lower()
        replies = config.get('replies', {})
        if verb == 'pasv' and 'pasv' not in replies:
            data_listener = listener(1, config.get('pasv_port', 0))
            port = data_listener.getsockname()[1]
            text = config.get('pasv', '227 Entering Passive Mode (%s,{p1},{p2}).' %
                              config.get('pasv_host', '127,0,0,1'))
            send([text.format(p1=port // 256, p2=port % 256)])
            continue
        lines = replies.get(verb, FTP_DEFAULTS.get(verb, ['502 Not here.']))
        send(lines)
        if verb in ('retr', 'stor') and lines[-1].startswith('1') and data_listener:
            data_listener.settimeout(10)
            data_conn, _ = data_listener.accept()
            if verb == 'retr':
                data_conn.sendall(config.get('data', '').encode('latin-1'))
                data_conn.close()
            else:
                stored = b''
                while True:
                    chunk = data_conn.recv(65536)
                    if not chunk:
                        break
                    stored += chunk
                data_conn.close()
                with open(record_path + '.stored', 'wb') as f:
                    f.write(stored)
            send(['226 Done.'])
        if verb == 'quit':
            break
    finish(conn)


if __name__ == '__main__':
    if sys.argv[1] == 'http':
        serve_http(sys.argv[2], sys.argv[3])
    else:
        serve_ftp(sys.argv[2], sys.argv[3])
