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


class CollectorCertificates:
    """What the TLS tests use, made in a fresh `folder`: the test CA and
    another one, and (cert, key) pairs for a collector of localhost and
    127.0.0.1 (`server`), one of another name (`elsewhere`), one of the
    other CA (`stranger`) and a client (`client`)."""

    def __init__(self, folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.folder = folder
        self.ca = Authority(folder, "test-ca")
        self.other_ca = Authority(folder, "other-ca")
        self.server = self.ca.issue("collector", ["DNS:localhost", "IP:127.0.0.1"])
        self.elsewhere = self.ca.issue("elsewhere", ["DNS:elsewhere.example"])
        self.stranger = self.other_ca.issue("stranger", ["DNS:localhost", "IP:127.0.0.1"])
        self.client = self.ca.issue("client", ["DNS:client.example"])
