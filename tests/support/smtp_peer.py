"""A real SMTP server for the mail tests: aiosmtpd on a loopback port, AUTH LOGIN/PLAIN against one
account, each accepted mail stored as <n>.eml in a folder (the envelope as X-Envelope-* lines first).

usage: smtp_peer.py PORT FOLDER USER PASSWORD [CERT KEY]
With CERT and KEY it offers STARTTLS and takes AUTH only once the connection is encrypted.
A file "hold-rcpt" or "hold-data" in FOLDER holds the answer to RCPT TO, or to the mail's data, for as
long as it is there; the server writes "held-rcpt" or "held-data" there once it holds one.
Prints "READY" once it listens; ends when its standard input closes.
"""
import asyncio
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def hold(self, what):
        flag = os.path.join(self.folder, "hold-" + what)
        if os.path.exists(flag):
            open(os.path.join(self.folder, "held-" + what), "w").close()
            while os.path.exists(flag):
                await asyncio.sleep(0.05)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        await self.hold("rcpt")
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        await self.hold("data")
        self.count += 1
        head = "X-Envelope-From: %s\r\n" % envelope.mail_from
        for rcpt in envelope.rcpt_tos:
            head += "X-Envelope-To: %s\r\n" % rcpt
        path = os.path.join(self.folder, "%04d.eml" % self.count)
        with open(path + ".part", "wb") as f:
            f.write(head.encode() + envelope.original_content)
        os.rename(path + ".part", path)
        return "250 Message accepted for delivery"


def main():
    port, folder, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and \
            auth_data.login.decode() == user and auth_data.password.decode() == password
        # Not "handled": the server itself answers a refusal with its 535.
        return AuthResult(success=ok, handled=False)

    tls = {}
    if len(sys.argv) > 6:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[5], sys.argv[6])
        tls = {"tls_context": context, "require_starttls": False}
    controller = Controller(Store(folder), hostname="127.0.0.1", port=port,
                            authenticator=authenticator, auth_require_tls=bool(tls), **tls)
    controller.start()
    print("READY", flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
