#!/usr/bin/env python3
"""Render the Velvane editor skin: resources/Velvane Skin.png.

The editor is 800 x 400 logical pixels; the skin is drawn at twice that
(1600 x 800) so it stays sharp on high-density displays.  Every position in
this file is written in editor coordinates and doubled on the way to pixels.

What the image contains:
  * a dark blue backdrop with a soft lift behind the centre,
  * the "Zarrow" maker mark (top left) and the "Velvane" title (top centre),
  * the knob faces: two large crimson discs (INPUT, DRIVE) and five small
    green discs (TEXTURE, COLOR, OVERSAMPLE, MIX, OUTPUT), each with a label
    underneath and a ring of scale ticks outside the face; the middle of
    every face is left flat, the shading lives near the rim,
  * a scope-style panel between the large discs showing a sine that is
    pushed harder and harder into soft (tanh) saturation, in a warm amber.

The editor paints the rotary thumbs and the value boxes above each knob
itself, so the skin leaves those boxes as plain background.

The PNG is written by hand (not by Pillow's encoder) so the file layout is
fixed: IHDR, pHYs (3780 px/m, i.e. 96 dpi), two tEXt chunks, a single IDAT
holding the whole zlib stream (level 9), IEND.  Scanline filters are picked
per row from None/Sub/Up with the usual minimum-sum heuristic.  The output is
byte-for-byte reproducible for a given Pillow version and font files.

Requirements (Debian 12):
  * python3-pil          Pillow, used for all drawing
  * fonts-urw-base35     URW Gothic (Book and Demi) for all lettering
If URW Gothic is missing the script falls back to DejaVu Sans
(fonts-dejavu-core) and prints a warning; the result then looks different.

Usage:
  tools/make_skin.py [OUTPUT.png]
The default output is "resources/Velvane Skin.png" in the repository root.
"""

import binascii
import math
import os
import struct
import sys
import zlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# --------------------------------------------------------------------------
# Geometry
# --------------------------------------------------------------------------

EDITOR_W, EDITOR_H = 800, 400
SCALE = 2                      # editor px -> image px
SS = 4                         # supersampling factor for anti-aliased masks
W, H = EDITOR_W * SCALE, EDITOR_H * SCALE

# Knob faces: label, centre (editor), face diameter (editor), face colour.
BIG_FACE = (171, 10, 34)
SMALL_FACE = (20, 139, 36)
KNOBS = [
    ("INPUT",      (166, 180), 152, BIG_FACE),
    ("DRIVE",      (634, 180), 152, BIG_FACE),
    ("TEXTURE",    (161, 342), 58, SMALL_FACE),
    ("COLOR",      (280, 342), 58, SMALL_FACE),
    ("OVERSAMPLE", (400, 342), 58, SMALL_FACE),
    ("MIX",        (520, 342), 58, SMALL_FACE),
    ("OUTPUT",     (639, 342), 58, SMALL_FACE),
]

# Vertical bands (editor y, top..bottom) that the label lettering sits in.
BIG_LABEL_BAND = (264, 283)
SMALL_LABEL_BAND = (378, 391)

# Value boxes the editor draws above each knob (editor x, y, w, h).  Nothing
# of ours goes in here.
VALUE_BOXES = [
    (126, 82, 80, 20), (594, 82, 80, 20),
    (121, 292, 80, 20), (241, 292, 80, 20), (360, 292, 80, 20),
    (480, 292, 80, 20), (599, 292, 80, 20),
]

# Scope panel between the large knobs (editor x0, y0, x1, y1).
SCOPE = (274, 98, 526, 250)

# Colours.
BG_EDGE = (3, 13, 26)          # backdrop at the borders
BG_LIFT = (8, 20, 40)          # backdrop behind the middle of the panel
WHITE = (255, 255, 255)
TICK = (58, 76, 106)
TICK_BRIGHT = (96, 116, 150)
BEZEL = (26, 36, 58)
AMBER_HOT = (255, 206, 112)    # left end of the waveform: gentle drive
AMBER_DEEP = (255, 112, 36)    # right end: hard drive
AMBER = (255, 160, 60)

# Rotary sweep: the 288 degrees a JUCE rotary slider travels by default, gap at the bottom
# (angles clockwise from 12 o'clock).
SWEEP_START, SWEEP_END = -144.0, 144.0

FONT_DIRS = [
    "/usr/share/fonts/opentype/urw-base35",
    "/usr/share/fonts/truetype/dejavu",
]
FONT_BOOK = ("URWGothic-Book.otf", "DejaVuSans-ExtraLight.ttf")
FONT_DEMI = ("URWGothic-Demi.otf", "DejaVuSans-Bold.ttf")


def px(v):
    """Editor units -> image pixels."""
    return v * SCALE


def lerp(a, b, t):
    return a + (b - a) * t


def lerp_rgb(c0, c1, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c0, c1))


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3.0 - 2.0 * t)


# --------------------------------------------------------------------------
# Fonts
# --------------------------------------------------------------------------

def find_font(names):
    for name in names:
        for d in FONT_DIRS:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                if name != names[0]:
                    sys.stderr.write(
                        "make_skin: %s not found, falling back to %s "
                        "(install fonts-urw-base35 for the intended look)\n"
                        % (names[0], name))
                return path
    raise SystemExit("make_skin: no usable font found (need fonts-urw-base35 "
                     "or fonts-dejavu-core)")


def load_font(path, size):
    # Basic layout keeps the result independent of whether libraqm exists.
    return ImageFont.truetype(path, size, layout_engine=ImageFont.Layout.BASIC)


# --------------------------------------------------------------------------
# Drawing helpers
# --------------------------------------------------------------------------

class Mask:
    """A full-frame coverage mask drawn at SS x resolution.

    Coordinates given to the draw methods are image pixels (floats welcome).
    """

    def __init__(self):
        self.im = Image.new("L", (W * SS, H * SS), 0)
        self.draw = ImageDraw.Draw(self.im)

    @staticmethod
    def s(v):
        return int(round(v * SS))

    def ellipse(self, cx, cy, r, fill=255):
        s = self.s
        self.draw.ellipse((s(cx - r), s(cy - r), s(cx + r) - 1, s(cy + r) - 1),
                          fill=fill)

    def ring(self, cx, cy, r_out, r_in):
        self.ellipse(cx, cy, r_out, 255)
        self.ellipse(cx, cy, r_in, 0)

    def rounded_rect(self, x0, y0, x1, y1, radius, fill=255, outline=None,
                     width=0):
        s = self.s
        self.draw.rounded_rectangle(
            (s(x0), s(y0), s(x1) - 1, s(y1) - 1), radius=s(radius), fill=fill,
            outline=outline, width=s(width) if width else 0)

    def line(self, pts, width, fill=255):
        """Polyline with round joins and caps."""
        s = self.s
        spts = [(p[0] * SS, p[1] * SS) for p in pts]
        self.draw.line(spts, fill=fill, width=s(width), joint="curve")
        r = width * SS / 2.0
        for (x, y) in (spts[0], spts[-1]):
            self.draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)

    def polygon(self, pts, fill=255):
        self.draw.polygon([(p[0] * SS, p[1] * SS) for p in pts], fill=fill)

    def rect(self, x0, y0, x1, y1, fill=255):
        s = self.s
        self.draw.rectangle((s(x0), s(y0), s(x1) - 1, s(y1) - 1), fill=fill)

    def resolve(self):
        """Box-filter down to image resolution."""
        return self.im.reduce(SS)


def scale_mask(mask, k):
    """Multiply an L mask by k (0..1)."""
    return mask.point(lambda v: int(v * k + 0.5))


def paint(img, colour, mask, opacity=1.0):
    """Normal blend of a flat colour (or an RGB image) through a mask."""
    if opacity < 1.0:
        mask = scale_mask(mask, opacity)
    if isinstance(colour, Image.Image):
        img.paste(colour, (0, 0), mask)
    else:
        img.paste(colour, (0, 0, W, H), mask)


def glow(img, colour, mask, opacity):
    """Additive blend: light that only ever brightens what is below."""
    layer = Image.new("RGB", (W, H), (0, 0, 0))
    if isinstance(colour, Image.Image):
        layer.paste(colour, (0, 0), scale_mask(mask, opacity))
    else:
        layer.paste(colour, (0, 0, W, H), scale_mask(mask, opacity))
    return ImageChops.add(img, layer)


def horizontal_gradient(x0, x1, c0, c1):
    """Full-frame RGB image, c0 left of x0 blending to c1 right of x1."""
    row = bytearray()
    for x in range(W):
        t = smoothstep(x0, x1, x + 0.5)
        row += bytes(lerp_rgb(c0, c1, t))
    return Image.frombytes("RGB", (W, 1), bytes(row)).resize((W, H),
                                                             Image.NEAREST)


def vertical_gradient(y0, y1):
    """Full-frame L mask: 0 above y0 rising smoothly to 255 below y1."""
    col = bytes(int(round(255 * smoothstep(y0, y1, y + 0.5))) for y in range(H))
    return Image.frombytes("L", (1, H), col).resize((W, H), Image.NEAREST)


# --------------------------------------------------------------------------
# Lettering
# --------------------------------------------------------------------------

def text_ink(font, text, tracking):
    """Draw tracked text at SS resolution; return (L image, ink bbox).

    Each glyph advance includes the pair kerning to the next glyph, plus the
    extra letter spacing (in SS pixels).
    """
    pad = font.size
    width = int(font.getlength(text) + tracking * len(text) + 2 * pad)
    height = int(font.size * 2 + 2 * pad)
    im = Image.new("L", (width, height), 0)
    d = ImageDraw.Draw(im)
    x = float(pad)
    for i, ch in enumerate(text):
        d.text((x, pad), ch, font=font, fill=255)
        if i + 1 < len(text):
            nxt = text[i + 1]
            adv = font.getlength(ch + nxt) - font.getlength(nxt)
        else:
            adv = font.getlength(ch)
        x += adv + tracking
    return im, im.getbbox()


def place_text(mask, font_path, text, ink_height, tracking_em,
               cx=None, left=None, top=0.0):
    """Put `text` into `mask` with its ink exactly ink_height image px tall.

    The ink is either centred on cx or starts at `left`; its top edge sits at
    `top` (image px).  Returns the ink box in image px.
    """
    target = ink_height * SS
    probe = 200
    f = load_font(font_path, probe)
    _, bb = text_ink(f, text, tracking_em * probe)
    size = max(4, int(round(probe * target / float(bb[3] - bb[1]))))
    # Nudge the size down until the ink fits the requested height.
    while True:
        f = load_font(font_path, size)
        glyphs, bb = text_ink(f, text, tracking_em * size)
        if bb[3] - bb[1] <= target or size <= 4:
            break
        size -= 1
    ink = glyphs.crop(bb)
    iw, ih = ink.size
    x0 = (cx * SS - iw / 2.0) if cx is not None else left * SS
    y0 = top * SS + (target - ih) / 2.0
    ox, oy = int(round(x0)), int(round(y0))
    mask.im.paste(255, (ox, oy, ox + iw, oy + ih), ink)
    return (ox / SS, oy / SS, (ox + iw) / SS, (oy + ih) / SS)


# --------------------------------------------------------------------------
# Layers
# --------------------------------------------------------------------------

def backdrop():
    """Dark blue backdrop: a vertical fall-off plus a soft central lift."""
    cx, cy = W / 2.0, px(170)
    rx, ry = px(330), px(230)
    data = bytearray()
    for y in range(H):
        vy = y / (H - 1.0)
        dy = (y + 0.5 - cy) / ry
        for x in range(0, W, 4):
            dx = (x + 2 - cx) / rx
            lift = max(0.0, 1.0 - (dx * dx + dy * dy))
            t = 0.75 * lift * lift + 0.25 * (1.0 - vy)
            c = bytes(lerp_rgb(BG_EDGE, BG_LIFT, min(1.0, t)))
            data += c * 4
    return Image.frombytes("RGB", (W, H), bytes(data))


def in_value_box(x, y, margin):
    """True if image point (x, y) lies in (or near) an editor value box."""
    for bx, by, bw, bh in VALUE_BOXES:
        if (px(bx) - margin <= x <= px(bx + bw) + margin
                and px(by) - margin <= y <= px(by + bh) + margin):
            return True
    return False


def draw_knob(img, centre, diameter, face):
    cx, cy = px(centre[0]), px(centre[1])
    r = px(diameter) / 2.0
    big = diameter > 100

    # The value box sits right on top of the face, so whatever surrounds the
    # face fades out towards 12 o'clock and leaves the box clean.
    top_fade = vertical_gradient(cy - r * 0.97, cy - r * 0.55)

    # Soft contact shadow, thrown downwards.
    m = Mask()
    m.ellipse(cx, cy + r * 0.06, r)
    shadow = m.resolve().filter(ImageFilter.GaussianBlur(r * 0.07))
    paint(img, (0, 3, 8), ImageChops.multiply(shadow, top_fade), 0.85)

    # Thin bezel ring hugging the face.
    gap, band = (5.0, 3.0) if big else (3.0, 2.0)
    m = Mask()
    m.ring(cx, cy, r + gap + band, r + gap)
    paint(img, BEZEL, ImageChops.multiply(m.resolve(), top_fade))

    # Scale ticks outside the bezel.
    count = 11
    r_in = r + gap + band + (7.0 if big else 5.0)
    m_dim, m_hi = Mask(), Mask()
    for i in range(count):
        a = math.radians(lerp(SWEEP_START, SWEEP_END, i / (count - 1.0)))
        major = i in (0, count // 2, count - 1)
        length = (16.0 if major else 10.0) if big else (9.0 if major else 6.0)
        width = 3.0 if big else 2.4
        r_out = r_in + length
        sa, ca = math.sin(a), -math.cos(a)
        p0 = (cx + sa * r_in, cy + ca * r_in)
        p1 = (cx + sa * r_out, cy + ca * r_out)
        if in_value_box(*p0, margin=6) or in_value_box(*p1, margin=6):
            continue
        (m_hi if major else m_dim).line([p0, p1], width)
    paint(img, TICK, m_dim.resolve())
    paint(img, TICK_BRIGHT, m_hi.resolve())

    # The face itself: flat in the middle, bevelled towards the rim.  Light
    # comes from the upper left; the rim darkens and a faint highlight rides
    # on the upper-left edge.
    size = int(math.ceil(2 * r)) + 4
    ox, oy = int(math.floor(cx - size / 2.0)), int(math.floor(cy - size / 2.0))
    lx, ly = -0.55, -0.835
    flat_until = 0.70
    data = bytearray()
    for j in range(size):
        y = oy + j + 0.5 - cy
        for i in range(size):
            x = ox + i + 0.5 - cx
            d = math.hypot(x, y) / r
            if d <= flat_until:
                data += bytes(face)
                continue
            w = smoothstep(flat_until, 1.0, d)
            facing = (x * lx + y * ly) / (d * r) if d > 0 else 0.0
            dark = 0.30 * w * w * (1.0 - 0.5 * facing)
            hi = 0.0
            if facing > 0:
                # A narrow highlight band just inside the rim.
                hi = 0.22 * facing * math.exp(-((d - 0.93) / 0.035) ** 2)
            c = []
            for ch in face:
                v = ch * (1.0 - dark)
                v = v + (255 - v) * hi
                c.append(int(round(min(255.0, max(0.0, v)))))
            data += bytes(c)
    shaded = Image.frombytes("RGB", (size, size), bytes(data))
    src = Image.new("RGB", (W, H), (0, 0, 0))
    src.paste(shaded, (ox, oy))
    m = Mask()
    m.ellipse(cx, cy, r)
    paint(img, src, m.resolve())


def draw_scope(img):
    x0, y0, x1, y1 = (px(v) for v in SCOPE)
    mid = (y0 + y1) / 2.0

    # Panel body and outline.
    m = Mask()
    m.rounded_rect(x0, y0, x1, y1, px(9))
    body = m.resolve()
    paint(img, (2, 8, 18), body, 0.55)
    m = Mask()
    m.rounded_rect(x0, y0, x1, y1, px(9), fill=0, outline=255, width=2)
    paint(img, (30, 46, 76), m.resolve())

    # Grid: faint divisions, a slightly stronger centre line.
    inset = px(6)
    gx0, gx1, gy0, gy1 = x0 + inset, x1 - inset, y0 + inset, y1 - inset
    m = Mask()
    cols, rows = 12, 6
    for i in range(1, cols):
        x = lerp(gx0, gx1, i / float(cols))
        m.rect(x - 0.6, gy0, x + 0.6, gy1)
    for j in range(1, rows):
        y = lerp(gy0, gy1, j / float(rows))
        if j != rows // 2:
            m.rect(gx0, y - 0.6, gx1, y + 0.6)
    paint(img, (24, 40, 68), m.resolve(), 0.8)
    m = Mask()
    m.rect(gx0, mid - 1.0, gx1, mid + 1.0)
    paint(img, (40, 60, 96), m.resolve())

    # The signal: a sine whose drive rises from left to right, through a
    # tanh curve.  Quiet at first it stays round; pushed harder its peaks
    # flatten into a warm, squarish shape.
    amp = (gy1 - gy0) / 2.0 - px(12)
    wx0, wx1 = gx0 + px(8), gx1 - px(8)
    cycles = 4.5
    n = 1400
    clean, sat = [], []
    for k in range(n + 1):
        t = k / float(n)
        drive = 0.55 + 3.6 * t ** 1.6
        s = math.sin(2 * math.pi * cycles * t)
        x = lerp(wx0, wx1, t)
        clean.append((x, mid - amp * max(-1.45, min(1.45, 0.82 * drive * s))))
        sat.append((x, mid - amp * math.tanh(drive * s)))

    # Clip level guides.
    m = Mask()
    dash, gap = px(4), px(3)
    for yv in (mid - amp, mid + amp):
        x = gx0
        while x < gx1:
            m.rect(x, yv - 0.7, min(gx1, x + dash), yv + 0.7)
            x += dash + gap
    paint(img, (80, 70, 64), m.resolve(), 0.7)

    # The undriven input, a ghost behind the saturated trace.  It is kept
    # inside the grid.
    m = Mask()
    m.line(clean, 1.6)
    ghost = m.resolve()
    clip = Mask()
    clip.rect(gx0, gy0, gx1, gy1)
    ghost = ImageChops.multiply(ghost, clip.resolve())
    paint(img, (92, 118, 160), ghost, 0.45)

    warm = horizontal_gradient(wx0, wx1, AMBER_HOT, AMBER_DEEP)

    # A faint warm fill between the trace and the centre line.
    m = Mask()
    m.polygon([(wx0, mid)] + sat + [(wx1, mid)])
    fill = ImageChops.multiply(m.resolve(), body)
    paint(img, warm, fill, 0.10)

    # The saturated trace with a two-stage glow.
    m = Mask()
    m.line(sat, 3.2)
    trace = m.resolve()
    wide = trace.filter(ImageFilter.GaussianBlur(14))
    near = trace.filter(ImageFilter.GaussianBlur(4))
    img = glow(img, warm, ImageChops.multiply(wide, body), 0.9)
    img = glow(img, warm, ImageChops.multiply(near, body), 0.9)
    paint(img, warm, trace)
    m = Mask()
    m.line(sat, 1.1)
    paint(img, (255, 240, 214), m.resolve(), 0.75)
    return img


def draw_lettering(img, book, demi):
    # Title, centred at the top.
    m = Mask()
    place_text(m, book, "Velvane", px(46), 0.06, cx=W / 2.0, top=px(24))
    paint(img, WHITE, m.resolve())

    # Maker mark: a little amber wave in a ring, then the name.
    mx, my, mr = px(23), px(25), px(7)
    m = Mask()
    m.ring(mx, my, mr, mr - 2.2)
    pts = []
    for k in range(61):
        t = k / 60.0
        pts.append((mx - mr * 0.62 + t * mr * 1.24,
                    my - mr * 0.42 * math.tanh(2.2 * math.sin(2 * math.pi * t))))
    m.line(pts, 2.0)
    paint(img, AMBER, m.resolve())
    m = Mask()
    place_text(m, demi, "Zarrow", px(12), 0.06, left=px(36), top=px(19))
    paint(img, WHITE, m.resolve())

    # Knob labels.
    m = Mask()
    for label, (cx, _), diameter, _ in KNOBS:
        # Small labels are tracked a little tighter so OVERSAMPLE keeps
        # clear of its neighbours.
        if diameter > 100:
            band, h, tracking = BIG_LABEL_BAND, 18.0, 0.16
        else:
            band, h, tracking = SMALL_LABEL_BAND, 12.5, 0.10
        top = band[0] + (band[1] - band[0] - h) / 2.0
        place_text(m, demi, label, px(h), tracking, cx=px(cx), top=px(top))
    paint(img, WHITE, m.resolve())


def draw_divider(img):
    """A hairline between the upper and lower knob rows, fading at the ends."""
    y = px(288)
    x0, x1 = px(60), px(740)
    m = Mask()
    m.rect(x0, y - 0.5, x1, y + 0.5)
    fade = horizontal_gradient(x0, x0 + px(120), (0, 0, 0), (255, 255, 255))
    fade = ImageChops.multiply(
        fade, horizontal_gradient(x1 - px(120), x1, (255, 255, 255),
                                  (0, 0, 0)))
    line = ImageChops.multiply(m.resolve(), fade.getchannel(0))
    paint(img, (34, 52, 84), line)


def render():
    book = find_font(FONT_BOOK)
    demi = find_font(FONT_DEMI)
    img = backdrop()
    draw_divider(img)
    img = draw_scope(img)
    for _, centre, diameter, face in KNOBS:
        draw_knob(img, centre, diameter, face)
    draw_lettering(img, book, demi)
    return img


# --------------------------------------------------------------------------
# PNG writer
# --------------------------------------------------------------------------

def chunk(kind, payload):
    body = kind + payload
    return (struct.pack(">I", len(payload)) + body
            + struct.pack(">I", binascii.crc32(body) & 0xFFFFFFFF))


# Cost of a filtered byte: its magnitude as a signed value.
_COST = bytes(min(v, 256 - v) for v in range(256))


def filtered_scanlines(img):
    """Filter every row with whichever of None/Sub/Up costs the least."""
    w, h = img.size
    stride = w * 3
    raw = img.tobytes()
    # Sub: each byte minus the byte one pixel to the left (zero at the edge).
    left = Image.new("RGB", (w, h), (0, 0, 0))
    left.paste(img.crop((0, 0, w - 1, h)), (1, 0))
    sub = ImageChops.subtract_modulo(img, left).tobytes()
    # Up: each byte minus the byte in the row above (zero above row 0).
    above = Image.new("RGB", (w, h), (0, 0, 0))
    above.paste(img.crop((0, 0, w, h - 1)), (0, 1))
    up = ImageChops.subtract_modulo(img, above).tobytes()

    out = bytearray()
    for y in range(h):
        a, b = y * stride, (y + 1) * stride
        best = None
        for ftype, src in ((0, raw), (1, sub), (2, up)):
            row = src[a:b]
            cost = sum(row.translate(_COST))
            if best is None or cost < best[0]:
                best = (cost, ftype, row)
        out.append(best[1])
        out += best[2]
    return bytes(out)


def encode_png(img):
    assert img.mode == "RGB"
    w, h = img.size
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    phys = struct.pack(">IIB", 3780, 3780, 1)
    idat = zlib.compress(filtered_scanlines(img), 9)
    return b"".join([
        b"\x89PNG\r\n\x1a\n",
        chunk(b"IHDR", ihdr),
        chunk(b"pHYs", phys),
        chunk(b"tEXt", b"Title\x00Velvane Skin"),
        chunk(b"tEXt", b"Software\x00tools/make_skin.py"),
        chunk(b"IDAT", idat),
        chunk(b"IEND", b""),
    ])


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default = os.path.join(root, "resources", "Velvane Skin.png")
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        sys.stdout.write("usage: %s [OUTPUT.png]\n(default: %s)\n"
                         % (os.path.basename(argv[0]), default))
        return 0 if len(argv) == 2 else 2
    out = argv[1] if len(argv) == 2 else default
    img = render()
    data = encode_png(img)
    d = os.path.dirname(os.path.abspath(out))
    os.makedirs(d, exist_ok=True)
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, out)
    sys.stdout.write("wrote %s (%d bytes)\n" % (out, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
