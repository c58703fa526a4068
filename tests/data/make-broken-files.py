#!/usr/bin/env python3
"""Writes the broken input files under itemfile/, ini/ and cookiejar/ (see README.md).

The files are committed; the tests only read them. This script is kept so that a file can be
checked or made again by hand: it writes the item file's layout on its own, without the program's
encoder, so that a fault in the encoder can't hide in the fixtures made from it.

Run from anywhere: python3 tests/data/make-broken-files.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The five bytes Windows-1252 leaves undefined; the program reads each as the character of that number.
UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def cp1252(text):
    out = bytearray()
    for ch in text:
        if ord(ch) in UNDEFINED:
            out.append(ord(ch))
        else:
            out += ch.encode("cp1252")
    return bytes(out)


# The 27 fields of a record in file order: "t" a text, "i" a 4-byte number, "h" a 2-byte number.
FIELDS = [
    ("ItemNumber", "t"), ("Title", "t"), ("EndTime", "t"), ("CurBid", "t"), ("NumBids", "t"),
    ("Reserved1", "t"), ("MinBid", "t"), ("HighBidder", "t"), ("Seller", "t"), ("UserComment", "t"),
    ("ShipCost", "t"), ("Category", "t"), ("ItemUserID", "t"), ("ChangeFlags", "t"), ("MyBid", "t"),
    ("BidSecs", "i"), ("BidQty", "t"), ("AutoDialFlag", "h"), ("BidStatus", "t"), ("IntelliBidFlag", "h"),
    ("BidKey", "t"), ("AlarmWord", "t"), ("FinalFlag", "t"), ("ReserveFlag", "h"), ("BidUiid", "t"),
    ("NotifyFlags", "t"), ("Reserved2", "t"),
]


def text_field(raw, count=None):
    return struct.pack("<H", len(raw) if count is None else count) + raw


def record(values, counts=None):
    """values: field name -> str (texts), bytes (raw text bytes) or int; counts: field -> stated length."""
    counts = counts or {}
    out = b""
    for name, kind in FIELDS:
        v = values.get(name, 0 if kind != "t" else "")
        if kind == "t":
            raw = v if isinstance(v, bytes) else cp1252(v)
            out += text_field(raw, counts.get(name))
        elif kind == "i":
            out += struct.pack("<i", v)
        else:
            out += struct.pack("<h", v)
    return out


def full_item(n):
    """The record tst_itemfile's fullItem(n) builds: every field differs, the whole code page in use."""
    return {
        "ItemNumber": str(4000000000 + n),
        "Title": "Caf\u00e9 M\u00fcnchen \u20ac 5 \u2013 \u201cmint\u201d " + str(n),
        "EndTime": "Mar-05-24  14:00:%02d" % (n % 60),
        "CurBid": "EUR 1.234,56",
        "NumBids": str(n % 40),
        "MinBid": "1,250.00",
        "HighBidder": "bidder_%d" % n,
        "Seller": "seller (123) 99.5%",
        "UserComment": "\x81\x8d\x8f\x90\x9d\r\nline",
        "ShipCost": "See Listing",
        "Category": "Sp\u00e9cial",
        "ItemUserID": "member1",
        "ChangeFlags": "5",
        "MyBid": "1,300.00",
        "BidSecs": -7 if n % 2 else 70000,
        "BidQty": "1",
        "AutoDialFlag": 1,
        "BidStatus": "Bid Validated",
        "IntelliBidFlag": -2,
        "BidKey": "k%d" % n,
        "AlarmWord": "1284",
        "FinalFlag": "1",
        "ReserveFlag": 1,
        "BidUiid": "u%d" % n,
        "NotifyFlags": "3",
    }


def header(count_text):
    return record({"ItemNumber": count_text})


def plain_item(number, title):
    return {"ItemNumber": number, "Title": title, "ItemUserID": "member1", "ChangeFlags": "0",
            "BidQty": "1", "NotifyFlags": "0"}


def item_files():
    third = record(full_item(3))
    # Title's count says 65535, but the file ends a few bytes after it.
    over_long = record(full_item(1), counts={"Title": 0xFFFF})
    return {
        "truncated-record.dat": header("5") + record(full_item(1)) + record(full_item(2)) + third[: len(third) // 2],
        "count-over-records.dat": header("3") + record(full_item(1)),
        "not-an-item-file.dat": b"This is not an item file at all.\r\n",
        "negative-count.dat": header("-1") + record(full_item(1)),
        "count-over-limit.dat": header("40000") + record(full_item(1)),
        "text-length-past-end.dat": header("1") + over_long,
        "trailing-bytes.dat": header("2") + record(full_item(1)) + record(full_item(2))
        + header("x") + record(full_item(9)) + b"tail",
        "empty.dat": b"",
        "undefined-cp1252-bytes.dat": header("1")
        + record(plain_item("4000000001", b"Undefined \x81\x8d\x8f\x90\x9d")),
        "utf8-text.dat": header("1") + record(plain_item("4000000001", "Caf\u00e9".encode("utf-8"))),
    }


# A whole profile as a first start and a run leave it (the member's password in the keyring), and what
# is left of it when it was cut at a line end or lost a line.
LAST_GOOD_PROFILE = (
    b"[Users]\r\nbob=QLK1:00112233445566778899aabbccddeeff\r\n"
    b"[Options]\r\nLastUser=bob\r\nAutoDialType=2\r\nSound=1\r\nClockSet=1\r\nChkUpdates=1\r\nWHwnd=41943047\r\n"
    b"[Categories]\r\nGeneral=1\r\n"
    b"[Remote]\r\nAuthReq=1\r\n"
    b"[Sounds]\r\nAddItem=AddItem\r\nWin=Win\r\nLose=Lose\r\n"
    b"[Locale]\r\nSiteIndex=0\r\n"
)


def cut_after(text, line):
    end = text.index(line) + len(line)
    return text[:end]


def ini_files():
    return {
        "last-good-profile.ini": LAST_GOOD_PROFILE,
        "cut-before-options.ini": cut_after(LAST_GOOD_PROFILE, b"[Users]\r\n"),
        "cut-after-options.ini": cut_after(LAST_GOOD_PROFILE, b"LastUser=bob\r\n"),
        "lost-member.ini": LAST_GOOD_PROFILE.replace(b"bob=QLK1:00112233445566778899aabbccddeeff\r\n", b""),
        "duplicate-keys.ini": b"[Options]\r\nSound=True\r\nsound=False\r\nSOUND=Maybe\r\n",
        "duplicate-sections.ini": b"[Options]\r\nSound=True\r\n\r\n[Users]\r\nbob=1\r\n\r\n"
        b"[options]\r\nSound=False\r\nClockSet=1\r\n",
        "keys-before-section.ini": b"Sound=True\r\nOrphan=1\r\n[Options]\r\nClockSet=1\r\n",
        "malformed-lines.ini": b"[Options]\r\nNoEqualsSign\r\n=NoKey\r\n;Sound=Commented\r\nSound=True\r\n",
        "unclosed-section.ini": b"[Options\r\nSound=True\r\n",
        "lf-line-ends.ini": b"[Options]\nSound=True\nClockSet=1\n",
        "no-final-line-end.ini": b"[Options]\r\nSound=True",
        "cr-line-ends.ini": b"[Options]\rLastUser=bob\rSound=True\r\r[Users]\rbob=1\r",
        "utf8-value.ini": b"[Users]\r\nbob=Caf\xc3\xa9\r\n",
        "binary-garbage.ini": b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR=\x00\x01\xff\xfe\r\n",
    }


def cookie_jars():
    return {
        "malformed-lines.dat": b"[bob Session]\r\nsid=1\r\nnoequals\r\n=novalue\r\n;c=commented\r\nlang=en\r\n",
        "duplicate-sections.dat": b"[bob Session]\r\nsid=1\r\n[bob Persistent]\r\np=1\r\n[BOB session]\r\nsid=2\r\nextra=1\r\n",
        "duplicate-cookies.dat": b"[bob Session]\r\nsid=1\r\nSID=2\r\n",
        "lines-before-section.dat": b"sid=0\r\n[bob Session]\r\nsid=1\r\n",
        "control-characters.dat": b"[bob Session]\r\nsid=a\x01b\tc\r\n",
        "bare-cr.dat": b"[bob Session]\r\nsid=1\rInjected: x\r\n",
        "not-a-jar.dat": b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x01\xff\xfe",
    }


def write_all(folder, files):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(HERE, folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write_all("itemfile", item_files())
    write_all("ini", ini_files())
    write_all("cookiejar", cookie_jars())
