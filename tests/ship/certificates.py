"""Test certificates made with the openssl command line: a CA, and
certificates it signs for a name and an address."""

import os
import shutil
import subprocess

OPENSSL = os.environ.get("SLOTLOG_OPENSSL", "/usr/bin/openssl")


def _run(arguments):
    subprocess.run([OPENSSL] + arguments, check=True, capture_output=True)


class Authority:
    """A CA of its own in `folder`, its files named after `name`."""

    def __init__(self, folder, name):
        self.folder = folder
        self.name = name
        self.cert = os.path.join(folder, name + ".pem")
        self.key = os.path.join(folder, name + ".key")
        _run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", self.key, "-out", self.cert, "-days", "2",
              "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"])

    def issue(self, name, alt_names):
        """A certificate and its key for `alt_names` ("DNS:localhost",
        "IP:127.0.0.1"), for servers and clients alike; (cert, key)."""
        base = os.path.join(self.folder, name)
        cert, key, request = base + ".pem", base + ".key", base + ".csr"
        extensions = base + ".ext"
        with open(extensions, "w") as text:
            text.write("subjectAltName={}\nextendedKeyUsage=serverAuth,clientAuth\n"
                       "basicConstraints=CA:FALSE\n".format(",".join(alt_names)))
        _run(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", key, "-out", request, "-subj", "/CN=" + name])
        _run(["x509", "-req", "-in", request, "-CA", self.cert, "-CAkey", self.key,
              "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", extensions])
        return cert, key


def _signature_is_full_length(cert):
    """Whether both numbers of the certificate's ECDSA signature take all 32
    bytes of the curve's size (about 1 signature in 128 has one smaller,
    whose leading zero bytes DER leaves out; a number whose top bit is set
    gets a zero byte in front instead, which is no part of it)."""
    text = subprocess.run([OPENSSL, "x509", "-in", cert, "-noout", "-text"], check=True,
                          capture_output=True, text=True).stdout
    value = bytes.fromhex("".join(text.split("Signature Value:")[-1].split()).replace(":", ""))
    # SEQUENCE { INTEGER r, INTEGER s }: 30 len 02 len(r) r 02 len(s) s
    at = 2
    for _ in range(2):
        length = value[at + 1]
        number = value[at + 2:at + 2 + length]
        if len(number.lstrip(b"\0")) < 32:
            return False
        at += 2 + length
    return True


class CollectorCertificates:
    """What the TLS tests use, made in a fresh `folder`: the test CA and
    another one, and (cert, key) pairs for a collector of localhost and
    127.0.0.1 (`server`), one of another name (`elsewhere`), one of the
    other CA (`stranger`) and a client (`client`).

    `full_signatures`: made again until no signature has a short number.
    Wine's crypt32 (Wine 8) refuses such a signature as not valid ("certificate
    signature failure"), which Windows and OpenSSL take; the tests of the
    Windows command under Wine would fail by chance, one run in some dozens."""

    def __init__(self, folder, full_signatures=False):
        while True:
            self._make(folder)
            certs = [self.ca.cert, self.other_ca.cert, self.server[0], self.elsewhere[0],
                     self.stranger[0], self.client[0]]
            if not full_signatures or all(map(_signature_is_full_length, certs)):
                return

    def _make(self, folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.folder = folder
        self.ca = Authority(folder, "test-ca")
        self.other_ca = Authority(folder, "other-ca")
        self.server = self.ca.issue("collector", ["DNS:localhost", "IP:127.0.0.1"])
        self.elsewhere = self.ca.issue("elsewhere", ["DNS:elsewhere.example"])
        self.stranger = self.other_ca.issue("stranger", ["DNS:localhost", "IP:127.0.0.1"])
        self.client = self.ca.issue("client", ["DNS:client.example"])
