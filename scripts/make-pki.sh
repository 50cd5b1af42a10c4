#!/usr/bin/env bash
# Makes the certificates the sandbox and the tests use, into a folder of the build tree:
#   ca.pem/ca.key            the sandbox CA the sandbox profile trusts
#   server.pem/server.key    loopback server certificate (localhost, 127.0.0.1, ::1) signed by it
#   wronghost.pem/.key       signed by the same CA for another host name only
#   rogue-ca.pem, rogue.pem/.key   a CA nobody trusts and a loopback certificate it signed
# A server's .pem holds its certificate followed by its CA's, the chain it sends, as servers do:
# Windows' TLS (Schannel) builds the chain from what the server sends and then checks the root
# against the CAs the program trusts. Private keys never leave the build tree.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
# The stamp names the layout, so that a tree made by an older version of this script is made anew.
layout="chains"
[ "$(cat .complete 2>/dev/null)" = "$layout" ] && exit 0

subj() { echo "/O=Velmora Sandbox/CN=$1"; }
ca() { # name cn
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "$(subj "$2")" \
    -keyout "$1.key" -out "$1.pem" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf() { # name ca san cn
  openssl req -newkey rsa:2048 -nodes -subj "$(subj "$4")" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  cat "$2.pem" >> "$1.pem"
  rm -f "$1.csr" "$1.ext"
}

ca ca "Velmora Sandbox CA"
leaf server ca "DNS:localhost,IP:127.0.0.1,IP:::1" localhost
leaf wronghost ca "DNS:wrong-host.example" wrong-host.example
ca rogue-ca "Untrusted CA"
leaf rogue rogue-ca "DNS:localhost,IP:127.0.0.1,IP:::1" localhost
chmod 600 ./*.key
echo "$layout" > .complete
