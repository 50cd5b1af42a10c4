#!/usr/bin/env python3
"""Writes a .reg file that puts a CA certificate into the current user's Root store of a wine
prefix (or of Windows): trust-ca.py CA.pem OUT.reg, then `wine reg import OUT.reg`.

The tests under wine need it: wine's Schannel cannot take a program's own extra CA (Qt hands it
over as a PKCS#12 store without a key, which wine's import refuses), so the sandbox's CA is
trusted the way a company deploys its own CA on Windows, through the system's store. The value
is the store's serialized form: the certificate property (id 32) with its DER bytes, under a key
named after the certificate's SHA-1 hash."""
import base64
import hashlib
import re
import struct
import sys


def main():
    pem = open(sys.argv[1], encoding="ascii").read()
    body = re.search(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", pem, re.S)
    if not body:
        raise SystemExit("no certificate in " + sys.argv[1])
    der = base64.b64decode("".join(body.group(1).split()))
    thumbprint = hashlib.sha1(der).hexdigest().upper()
    blob = struct.pack("<III", 32, 1, len(der)) + der
    data = ",".join("%02x" % b for b in blob)
    with open(sys.argv[2], "w", encoding="ascii", newline="\r\n") as out:
        out.write("REGEDIT4\n\n")
        out.write("[HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\%s]\n" % thumbprint)
        out.write('"Blob"=hex:%s\n' % data)


if __name__ == "__main__":
    main()
