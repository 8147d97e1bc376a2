"""An SFTP server (version 3, on standard input and output) that stops answering at the first read,
for the tests: run by sshd in place of its own SFTP server (ForceCommand).

Every path is a file of 1000 bytes that opens. After the first READ the server answers nothing
more and writes each request it leaves unanswered to LOG as "unanswered: NAME", until the client
goes away.
"""
import struct
import sys

NAMES = {3: "OPEN", 4: "CLOSE", 5: "READ", 7: "LSTAT", 8: "FSTAT", 11: "OPENDIR", 12: "READDIR",
         17: "STAT"}


def read_exactly(stream, size):
    data = b""
    while len(data) < size:
        chunk = stream.read(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def packet(kind, body):
    return struct.pack(">IB", len(body) + 1, kind) + body


def main():
    log = open(sys.argv[1], "a")
    requests = sys.stdin.buffer
    answers = sys.stdout.buffer
    stalled = False
    while True:
        header = read_exactly(requests, 5)
        if header is None:
            return
        length, kind = struct.unpack(">IB", header)
        body = read_exactly(requests, length - 1)
        if body is None:
            return
        if kind == 1:  # INIT
            answers.write(packet(2, struct.pack(">I", 3)))
        elif stalled or kind == 5:
            stalled = True
            print("unanswered:", NAMES.get(kind, str(kind)), file=log, flush=True)
            continue
        elif kind in (7, 8, 17):  # the attributes: a size and a regular file's permissions
            answers.write(packet(105, body[:4] + struct.pack(">IQI", 0x5, 1000, 0o100644)))
        elif kind == 3:  # a handle
            answers.write(packet(102, body[:4] + struct.pack(">I", 1) + b"h"))
        else:  # status 8: operation unsupported
            answers.write(packet(101, body[:4] + struct.pack(">II", 8, 0) + struct.pack(">I", 0)))
        answers.flush()


if __name__ == "__main__":
    main()
