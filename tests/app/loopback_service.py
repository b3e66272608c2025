"""A scripted service behind the tests' nginx, on 127.0.0.1:18081.

    loopback_service.py stall     takes one request and never answers
    loopback_service.py endless   answers one request with '{"code":' and digits until
                                  the client hangs up

Prints "ready" once it listens, then the request line it got, then (endless) how many
bytes it sent before the client hung up.
"""
import socket
import sys
import time

mode = sys.argv[1]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 18081))
server.listen()
print("ready", flush=True)
peer, _ = server.accept()
request = b""
while b"\r\n\r\n" not in request:
    chunk = peer.recv(4096)
    if not chunk:
        break
    request += chunk
print(request.split(b"\r\n")[0].decode(), flush=True)

if mode == "stall":
    while True:
        time.sleep(3600)

peer.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{"code":')
digits = b"9" * 65536
sent = 0
try:
    while True:
        peer.sendall(digits)
        sent += len(digits)
except OSError:
    print("hung up after", sent, flush=True)
