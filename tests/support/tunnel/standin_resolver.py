#!/usr/bin/env python3
# A DNS resolver for one name, for tests: answers its A question with the IPv4 address in a
# file (read anew for every question, so a test can move the server), its other questions
# with no records, and every other name with NXDOMAIN; while the file says "silent" it
# answers nothing at all. Prints each question it gets.
# Usage: standin_resolver.py <listen address> <name> <answer file>
import socket
import struct
import sys

listen, served, answer_file = sys.argv[1], sys.argv[2].lower(), sys.argv[3]
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((listen, 53))
print("listening", flush=True)


def read_name(message, at):
    labels = []
    while message[at] != 0:
        length = message[at]
        labels.append(message[at + 1:at + 1 + length].decode("ascii").lower())
        at += 1 + length
    return ".".join(labels), at + 1


while True:
    question, sender = sock.recvfrom(512)
    try:
        ident, flags, count = struct.unpack(">HHH", question[:6])
        name, end = read_name(question, 12)
        qtype, qclass = struct.unpack(">HH", question[end:end + 4])
    except (IndexError, struct.error, UnicodeDecodeError):
        continue
    print(f"asked {name} {qtype} from {sender[0]}", flush=True)
    with open(answer_file) as f:
        answer = f.read().strip()
    if answer == "silent":
        continue
    answers = b""
    code = 0
    if name != served:
        code = 3
    elif qtype == 1:
        address = socket.inet_aton(answer)
        answers = struct.pack(">HHHIH", 0xC00C, 1, 1, 5, 4) + address
    header = struct.pack(">HHHHHH", ident, 0x8180 | code, 1, 1 if answers else 0, 0, 0)
    sock.sendto(header + question[12:end + 4] + answers, sender)
