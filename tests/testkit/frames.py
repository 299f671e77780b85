"""Frames built here with an independent CRC, and the C escapes both tools
understand."""


def crc16(data: bytes) -> int:
    """The HJ 212-2017 CRC, bit by bit as published."""
    r = 0xFFFF
    for b in data:
        r = (r >> 8) ^ b
        for _ in range(8):
            low = r & 1
            r >>= 1
            if low:
                r ^= 0xA001
    return r


def frame(segment: str, crc_text=None) -> bytes:
    seg = segment.encode("ascii")
    crc = crc_text if crc_text is not None else "%04X" % crc16(seg)
    return b"##%04d" % len(seg) + seg + crc.encode("ascii") + b"\r\n"


def escape(data: bytes) -> str:
    """The C escapes both tools understand."""
    out = []
    for b in data:
        c = chr(b)
        if c == "\r":
            out.append("\\r")
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif c == "\\":
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            out.append("\\x%02X" % b)
    return "".join(out)


def unescape(text: str) -> bytes:
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n in "rnt\\":
                out += {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\"}[n]
                i += 2
                continue
            if n == "x" and i + 3 < len(text):
                try:
                    out.append(int(text[i + 2:i + 4], 16))
                    i += 4
                    continue
                except ValueError:
                    pass
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


def station_frame(n: int) -> bytes:
    return frame("QN=2026090208300%04d;ST=32;CN=2011;PW=123456;MN=PLAT01;Flag=4;CP=&&w01018-Rtd=%d.5&&" % (n, n))
