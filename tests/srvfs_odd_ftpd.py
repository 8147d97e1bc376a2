"""An FTP server with the habits the log-file client must cope with, for the tests.

Run with Debian's python3 (python3-pyftpdlib). One user, "tester" / "secret", whose home is
--root. Each flag turns on one habit:
  --refuse-mlsd        MLSD is an unknown command (500), as on older servers
  --refuse-mdtm        MDTM is refused (550)
  --mlsd-lines FILE    MLSD sends the lines of FILE as they are
  --nlst-lines FILE    NLST sends the lines of FILE as they are
  --stall-mlsd         MLSD opens its transfer, then the session says nothing more, as a
                       server stuck in a slow folder does
  --early-end N        RETR sends at most N bytes from the restart offset, then 226
  --masquerade IP      PASV names IP instead of this server's address
  --no-password        USER alone logs in (230)
  --long-banner        the greeting spans two lines
  --tls CERT KEY       explicit TLS (AUTH TLS) with this certificate and key (python3-openssl)
  --data-end-without-close-notify
                       data connections end without the TLS close notification; the closing
                       reply on the control connection still says how the transfer went
  --cut-transfers      every transfer's closing reply is 426, as for a transfer cut short
  --late-first-size S  the first SIZE is answered S seconds late, and so every reply after it
  --silent-after-nlst  once the name list has been sent the session answers nothing more;
                       each command it leaves unanswered is written out as "unanswered: CMD"
  --one-session        a session from an address while another one from it is open is refused
                       with 421, as hosted servers that allow one connection per address do; a
                       session counts as closed once its client has closed its end
"""
import argparse
import socket
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def client_has_closed(handler):
    if handler._closed:
        return True
    try:
        return handler.socket.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--refuse-mlsd", action="store_true")
    parser.add_argument("--refuse-mdtm", action="store_true")
    parser.add_argument("--mlsd-lines")
    parser.add_argument("--nlst-lines")
    parser.add_argument("--stall-mlsd", action="store_true")
    parser.add_argument("--early-end", type=int)
    parser.add_argument("--masquerade")
    parser.add_argument("--no-password", action="store_true")
    parser.add_argument("--long-banner", action="store_true")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--data-end-without-close-notify", action="store_true")
    parser.add_argument("--cut-transfers", action="store_true")
    parser.add_argument("--late-first-size", type=float)
    parser.add_argument("--silent-after-nlst", action="store_true")
    parser.add_argument("--one-session", action="store_true")
    args = parser.parse_args()

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        base = TLS_FTPHandler

        class DataHandler(TLS_DTPHandler):
            def close(self):
                if args.data_end_without_close_notify:
                    # SSLConnection.close then closes the socket as it is.
                    self._ssl_established = False
                super().close()

        base.dtp_handler = DataHandler
        base.certfile, base.keyfile = args.tls
    sessions = []

    authorizer = DummyAuthorizer()
    authorizer.add_user("tester", "secret", args.root, perm="elr")

    class Handler(base):
        proto_cmds = dict(base.proto_cmds)
        if args.refuse_mlsd:
            del proto_cmds["MLSD"]

        def ftp_USER(self, line):
            if not args.no_password:
                return super().ftp_USER(line)
            self.username = line
            return self.handle_auth_success(args.root, "", "Logged in without a password.")

        def ftp_MDTM(self, path):
            if args.refuse_mdtm:
                self.respond("550 MDTM not allowed here.")
                return None
            return super().ftp_MDTM(path)

        def ftp_SIZE(self, path):
            if args.late_first_size is not None and not self.size_was_late:
                self.size_was_late = True
                # The server's one thread waits: every reply after this one comes late too.
                time.sleep(args.late_first_size)
            return super().ftp_SIZE(path)

        stalled = False
        silent_from_next = False
        size_was_late = False

        def handle(self):
            if args.one_session:
                if any(not client_has_closed(other) for other in sessions):
                    self.respond("421 Too many connections (1) from this IP")
                    self.close_when_done()
                    return
                sessions.append(self)
            super().handle()

        def pre_process_command(self, line, cmd, arg):
            if self.silent_from_next:
                self.stalled = True
                print("unanswered:", line, flush=True)
            if not self.stalled:
                super().pre_process_command(line, cmd, arg)

        def respond(self, resp, *rest, **options):
            if args.cut_transfers and resp.startswith("226"):
                resp = "426 Transfer aborted."
            if not self.stalled:
                super().respond(resp, *rest, **options)

        def ftp_NLST(self, path):
            self.silent_from_next = args.silent_after_nlst
            if args.nlst_lines is None:
                return super().ftp_NLST(path)
            with open(args.nlst_lines, "rb") as lines:
                self.push_dtp_data(lines.read(), cmd="NLST")
            return path

        def ftp_MLSD(self, path):
            if args.stall_mlsd:
                self.respond("150 Here it comes.")
                self.stalled = True
                return path
            if args.mlsd_lines is None:
                return super().ftp_MLSD(path)
            with open(args.mlsd_lines, "rb") as lines:
                self.push_dtp_data(lines.read(), cmd="MLSD")
            return path

        def ftp_RETR(self, file):
            if args.early_end is None:
                return super().ftp_RETR(file)
            start = self._restart_position
            self._restart_position = 0
            with open(file, "rb") as source:
                source.seek(start)
                data = source.read(args.early_end)
            self.push_dtp_data(data, cmd="RETR")
            return file

    Handler.authorizer = authorizer
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    if args.long_banner:
        Handler.banner = "Welcome to the scripted test server of the log-file client. " * 2

    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
