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
"""
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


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
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user("tester", "secret", args.root, perm="elr")

    class Handler(FTPHandler):
        proto_cmds = dict(FTPHandler.proto_cmds)
        if args.refuse_mlsd:
            del proto_cmds["MLSD"]

        def ftp_USER(self, line):
            if not args.no_password:
                return FTPHandler.ftp_USER(self, line)
            self.username = line
            return self.handle_auth_success(args.root, "", "Logged in without a password.")

        def ftp_MDTM(self, path):
            if args.refuse_mdtm:
                self.respond("550 MDTM not allowed here.")
                return None
            return FTPHandler.ftp_MDTM(self, path)

        stalled = False

        def pre_process_command(self, line, cmd, arg):
            if not self.stalled:
                FTPHandler.pre_process_command(self, line, cmd, arg)

        def respond(self, resp, *rest, **options):
            if not self.stalled:
                FTPHandler.respond(self, resp, *rest, **options)

        def ftp_NLST(self, path):
            if args.nlst_lines is None:
                return FTPHandler.ftp_NLST(self, path)
            with open(args.nlst_lines, "rb") as lines:
                self.push_dtp_data(lines.read(), cmd="NLST")
            return path

        def ftp_MLSD(self, path):
            if args.stall_mlsd:
                self.respond("150 Here it comes.")
                self.stalled = True
                return path
            if args.mlsd_lines is None:
                return FTPHandler.ftp_MLSD(self, path)
            with open(args.mlsd_lines, "rb") as lines:
                self.push_dtp_data(lines.read(), cmd="MLSD")
            return path

        def ftp_RETR(self, file):
            if args.early_end is None:
                return FTPHandler.ftp_RETR(self, file)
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
