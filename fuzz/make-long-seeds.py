#!/usr/bin/env python3
"""Writes the long seeds of the fuzz corpus: inputs near each target's -max_len (fuzz/max-len.txt),
so that long packets, JPEGs with several large segments and long service answers are tried from
the first second. Needs cjpeg. Run from the source root; the seeds are kept in git."""
import os
import random
import sqlite3
import struct
import subprocess
import tempfile

CORPUS = "fuzz/corpus"
rng = random.Random(41)


def put(target, name, data):
    path = os.path.join(CORPUS, target, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes")


def segment(marker, body):
    assert len(body) + 2 <= 0xFFFF
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def encode(width, height, *options, noise=None):
    """A noisy picture through cjpeg, so the scan is long."""
    noise = noise or rng
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            base = (x * 255 // width, y * 255 // height, (x + y) * 255 // (width + height))
            pixels += bytes(max(0, min(255, c + noise.randint(-60, 60))) for c in base)
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)
    with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
        f.write(ppm)
        f.flush()
        return subprocess.run(["cjpeg", *options, f.name], check=True, capture_output=True).stdout


def split_jpeg(jpeg):
    """SOI dropped: the segments before the first SOS, and the rest from SOS on."""
    pos = 2
    head = b""
    while jpeg[pos + 1] != 0xDA:
        length = struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        head += jpeg[pos:pos + 2 + length]
        pos += 2 + length
    return head, jpeg[pos:]


def tiff(entries_ifd0, exif_entries, big_text):
    """A little-endian TIFF: IFD0 with a long description, an EXIF sub-IFD with a long maker note."""
    out = bytearray(b"II*\x00" + struct.pack("<I", 8))
    count0 = len(entries_ifd0) + 2
    ifd0_size = 2 + 12 * count0 + 4
    exif_at = 8 + ifd0_size
    count1 = len(exif_entries) + 1
    exif_size = 2 + 12 * count1 + 4
    data_at = exif_at + exif_size
    blobs = bytearray()

    def entry(tag, kind, count, value):
        nonlocal blobs
        if len(value) <= 4:
            return struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\x00")
        offset = data_at + len(blobs)
        blobs += value + (b"\x00" if len(value) % 2 else b"")
        return struct.pack("<HHII", tag, kind, count, offset)

    ifd0 = [entry(t, k, c, v) for t, k, c, v in entries_ifd0]
    text = big_text + b"\x00"
    ifd0.append(entry(0x010E, 2, len(text), text))
    ifd0.append(struct.pack("<HHII", 0x8769, 4, 1, exif_at))
    ifd0.sort(key=lambda e: struct.unpack("<H", e[:2])[0])
    exif = [entry(t, k, c, v) for t, k, c, v in exif_entries]
    note = bytes(rng.randrange(256) for _ in range(len(big_text)))
    exif.append(entry(0x927C, 7, len(note), note))
    exif.sort(key=lambda e: struct.unpack("<H", e[:2])[0])
    out += struct.pack("<H", count0) + b"".join(ifd0) + struct.pack("<I", 0)
    out += struct.pack("<H", count1) + b"".join(exif) + struct.pack("<I", 0)
    return bytes(out + blobs)


def camera_exif(text_bytes):
    words = b"A long description of a picture taken on a long walk. "
    text = (words * (text_bytes // len(words) + 1))[:text_bytes]
    return b"Exif\x00\x00" + tiff(
        [(0x010F, 2, 6, b"Canon\x00"), (0x0112, 3, 1, struct.pack("<H", 6))],
        [(0xA002, 4, 1, struct.pack("<I", 24)), (0xA003, 3, 1, struct.pack("<H", 16))], text)


def packet(tags, text_bytes=40):
    """An annotation packet with many tags."""
    labels = []
    for i in range(tags):
        name = ("tag %d &amp; &lt;b&gt; " % i).ljust(text_bytes, "x")
        labels.append(
            '<pvx:label pvx:UID="%d"><pvx:name>%s</pvx:name><pvx:pos_x>%d</pvx:pos_x><pvx:pos_y>%d</pvx:pos_y>'
            "<pvx:width>%d</pvx:width><pvx:height>40</pvx:height>"
            '<pvx:region pvx:region_type="rect"><pvx:region_left>%d</pvx:region_left><pvx:region_top>%d'
            "</pvx:region_top><pvx:region_width>30</pvx:region_width><pvx:region_height>20</pvx:region_height>"
            "</pvx:region></pvx:label>" % (i + 1, name, i % 700, i % 500, 60 + i % 90, i % 600, i % 400))
    return (
        '<rdf:RDF xmlns:pvx="http://plumavista.org/ns/pvx/1.0/" '
        'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" >'
        '<rdf:Description rdf:about="http://plumavista.org/ns/pvx/1.0/" >'
        '<pvx:layer rdf:parseType="Collection" >' + "".join(labels) + "</pvx:layer>"
        "<pvx:image_size_x>800</pvx:image_size_x><pvx:image_size_y>600</pvx:image_size_y>"
        "<pvx:caption_x>10</pvx:caption_x><pvx:caption_y>500</pvx:caption_y>"
        "<pvx:caption_width>300</pvx:caption_width><pvx:caption_height>40</pvx:caption_height>"
        "<pvx:caption>a caption</pvx:caption><pvx:version>7</pvx:version>"
        "</rdf:Description></rdf:RDF>").encode()


def packet_of_about(size):
    tags = 1
    while len(packet(tags * 2)) < size:
        tags *= 2
    lo, hi = tags, tags * 2
    while lo + 1 < hi:
        mid = (lo + hi) // 2
        lo, hi = (mid, hi) if len(packet(mid)) <= size else (lo, mid)
    return packet(lo)


def iptc(caption_bytes, keywords):
    def dataset(record, tag, value):
        return bytes([0x1C, record, tag]) + struct.pack(">H", len(value)) + value

    words = b"Caption <b>with</b> words & more words. "
    data = dataset(1, 90, b"\x1b%G")
    data += dataset(2, 120, (words * (caption_bytes // len(words) + 1))[:caption_bytes])
    data += dataset(2, 5, b"Title")
    for i in range(keywords):
        data += dataset(2, 25, b"keyword %04d" % i)
    resource = b"8BIM" + struct.pack(">H", 0x0404) + b"\x00\x00" + struct.pack(">I", len(data)) + data
    return b"Photoshop 3.0\x00" + resource + (b"\x00" if len(data) % 2 else b"")


def main():
    base = encode(64, 48, "-quality", "90")
    head, scan = split_jpeg(base)

    # A picture near 70,000 bytes: baseline with restart markers, and progressive.
    put("ImageJpegFuzz", "long-restart.jpg", encode(270, 200, "-quality", "97", "-restart", "2"))
    put("ImageJpegFuzz", "long-progressive.jpg", encode(270, 200, "-quality", "97", "-progressive"))

    # Several large segments: EXIF, an annotation packet, a comment.
    exif = camera_exif(12000)
    sections = b"\xFF\xD8" + segment(0xE1, exif) + segment(0xE9, packet_of_about(25000)) + \
        segment(0xFE, b"c" * 12000) + head + scan
    put("JpegSectionFuzz", "several-large-segments.jpg", sections)
    put("JpegSectionFuzz", "longest-segment.jpg",
        b"\xFF\xD8" + segment(0xE9, packet_of_about(65000)) + head + scan)

    # An old camera file whose EXIF fills its segment, with ICC and Adobe segments behind it.
    old = b"\xFF\xD8" + segment(0xE1, camera_exif(32000)) + \
        segment(0xE2, b"ICC_PROFILE\x00\x01\x01" + bytes(3000)) + \
        segment(0xEE, b"Adobe\x00d\x00\x00\x00\x00\x01") + head + scan
    put("JpegCarryOverFuzz", "long-exif.jpg", old)
    put("ExifFuzz", "long-exif.jpg", old)
    put("ExifFuzz", "long-tiff.bin", camera_exif(32000)[6:])

    put("IptcTextFuzz", "long-caption.jpg",
        b"\xFF\xD8" + segment(0xED, iptc(30000, 2000)) + head + scan)

    # Packets: the way in (0 direct, 1 in a picture), the edits, the packet.
    put("QuillPacketFuzz", "long-in-jpeg.bin", b"\x01\x3f" + packet_of_about(65000))
    put("QuillPacketFuzz", "long-direct.bin", b"\x00\xff" + packet_of_about(69000))
    put("XmlTreeFuzz", "long-packet.xml", b"\x00" + packet_of_about(69000))
    put("TagXmlFileFuzz", "long-template.xml", packet_of_about(61000))
    put("TemplateLayoutFuzz", "long-template", b"\x80\x60" + packet_of_about(61000))

    # A gallery page with many texts to fill.
    row = b"<tr><td><a href='%s'><img src='%s' width=%d height=%d alt='%s'></a></td></tr>\n"
    page = b"<!DOCTYPE html>\n<html><head><title>%s</title></head><body><table>\n"
    while len(page) < 68000:
        page += row
    put("GalleryTemplateFuzz", "long-page", b"\x1b" + page + b"</table></body></html>\n")

    # Albums: a tree of 253 records, each after a parent already listed.
    albums = b""
    for i in range(253):
        parent = 0 if i < 4 else rng.randint(1, i)
        name = ("Album %d" % i).encode().ljust(128, b"\x00")
        comment = ("under %d" % parent).encode().ljust(128, b"\x00")
        albums += struct.pack("<5i", i + 1, parent, 0, 0, 0) + name + comment
    put("AlbumsFileFuzz", "long-tree", albums)

    # A grab queue of 66 records, from the records of the short seed.
    with open(os.path.join(CORPUS, "GrabQueueFuzz", "two-records-and-stray-bytes"), "rb") as f:
        short = f.read()
    records = [short[:1056], short[1056:2112]]
    put("GrabQueueFuzz", "long-queue", b"".join(records[i % 2] for i in range(66)))

    # A presentation script of many steps.
    script = struct.pack("<i", 5)
    step = 0
    while len(script) < 128000:
        name = ("Step %d" % step).encode()
        boxes = [step % 7, step % 5, step % 3]
        script += struct.pack("<6i", 2, step, 3 + step % 4, len(boxes), 0, len(name)) + name
        script += struct.pack("<%di" % len(boxes), *boxes)
        step += 1
    put("PresentationScriptFuzz", "long-script.scp", script)

    # An index of many pictures and tags, near 64 KB.
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "index.db")
        with open(os.path.join(CORPUS, "IndexFileFuzz", "version100-images-tags.db"), "rb") as f:
            open(db, "wb").write(f.read())
        con = sqlite3.connect(db)
        for i in range(500):
            path = "/p/folder %d/picture %d.jpg" % (i % 9, i)
            cur = con.execute("INSERT INTO Images (FilePath, FileName, Flags, Position) VALUES (?, ?, 0, 0)",
                              (path, "picture %d.jpg" % i))
            con.execute("INSERT INTO Tags (ImageId, Flags, TagText) VALUES (?, 0, ?)",
                        (cur.lastrowid, "tag %d of a picture" % i))
        con.commit()
        con.close()
        put("IndexFileFuzz", "long-index.db", open(db, "rb").read())

    # Service answers of a quarter megabyte: long lists and long pages.
    sets = "".join('<photoset id="%d" primary="%d" secret="s%d" server="8" photos="%d"><title>Set %d &#233;</title>'
                   "<description>about set %d</description></photoset>" % (i, 1000 + i, i, i % 50, i, i)
                   for i in range(1400))
    put("PhotoShareAnswerFuzz", "long-photosets.xml", ('<rsp stat="ok"><photosets>%s</photosets></rsp>' % sets).encode())
    feed = "".join("<entry><id>tag:x,1999:user-1.blog-%d</id><title>Blog %d</title>"
                   "<link rel='http://schemas.google.com/g/2005#post' href='https://h/feeds/%d/posts/default'/>"
                   "<link rel='self' href='https://h/s/%d'/><link rel='alternate' href='https://b%d/'/></entry>"
                   % (i, i, i, i, i) for i in range(1000))
    put("BlogAtom10Fuzz", "long-blogs.xml", ("<feed xmlns='http://www.w3.org/2005/Atom'>%s</feed>" % feed).encode())
    links = "".join('<link rel="service.post" href="https://blog.service.example/atom/%d"/>'
                    '<link rel="service.feed" title="Blog %d &amp; more" href="https://blog.service.example/feeds/%d"/>'
                    '<link rel="alternate" href="https://b%d.example/"/>' % (i, i, i, i) for i in range(1000))
    put("BlogAtom03Fuzz", "long-feed.xml",
        ('<?xml version="1.0" encoding="UTF-8"?>\n<feed xmlns="http://purl.org/atom/ns#"><userid>u-1</userid>%s</feed>'
         % links).encode())
    filler = "".join("<div class=\"post\"><p>Post %d with <a href=\"https://x/%d\">a link</a> and text.</p></div>\n"
                     % (i, i) for i in range(2800))
    put("BlogPageScrapeFuzz", "long-posts.html",
        ('<html><body>%s<a id="nav-viewblog" href="https://cats.example/?a=1&amp;b=2">View Blog</a>'
         "<script>var IMAGES = [['https://pics.example/t.jpg', 'https://pics.example/p.jpg']];</script></body></html>"
         % filler).encode())
    put("BlogWebFormFuzz", "long-form.html",
        ('<html><body>%s<input name="securityToken" value="abc"><img src="/captcha?type=IMAGE&amp;captchaKey=K1">'
         '<div class="errormsg">Enter the letters</div></body></html>' % filler).encode())
    journals = "".join("access_%d\njournal %d\n" % (i, i) for i in range(1, 10000))
    put("JournalAnswerFuzz", "long-login.txt",
        ("success\nOK\naccess_count\n9999\n%sname\nA user\n" % journals).encode())
    nearly_longest()


def photosets(count):
    sets = "".join('<photoset id="%d" primary="%d" secret="s%d" server="8" photos="%d"><title>Set %d &#233;</title>'
                   "<description>about set %d</description></photoset>" % (i, 1000 + i, i, i % 50, i, i)
                   for i in range(count))
    return ('<rsp stat="ok"><photosets>%s</photosets></rsp>' % sets).encode()


def nearly_longest():
    """Seeds within a few percent of -max_len where the long seeds above stop well short of it. Their
    own noise, so the seeds above come out the same with or without these."""
    put("ImageJpegFuzz", "longest-baseline.jpg", encode(300, 214, "-quality", "97", noise=random.Random(43)))
    count = 1400
    while len(photosets(count + 20)) < 258000:
        count += 20
    put("PhotoShareAnswerFuzz", "longest-photosets.xml", photosets(count))
    links = "".join('<link rel="service.post" href="https://blog.service.example/atom/%d"/>'
                    '<link rel="service.feed" title="Blog %d" href="https://blog.service.example/feeds/%d"/>'
                    % (i, i, i) for i in range(1620))
    put("BlogAtom03Fuzz", "longest-feed.xml",
        ('<?xml version="1.0" encoding="UTF-8"?>\n<feed xmlns="http://purl.org/atom/ns#"><userid>u-2</userid>%s</feed>'
         % links).encode())


if __name__ == "__main__":
    main()
