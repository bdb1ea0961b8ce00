// The conversion dispatcher and the alpha conversions (see FConvertEx.h).
#include "bitmap/FConvertEx.h"

#include <algorithm>
#include <cstring>

namespace {

// Converts pixels from 8, 16, 24 or 32-bit bitmaps into 16, 24 or 32-bit ones, and has two further
// routes that also fill an alpha channel. The public functions check the depths, find the area
// both bitmaps share and choose a row loop by destination and then source depth. Most loops look
// colours up in tables built on the stack for that one call, so no state is kept between calls;
// matching layouts are copied directly. Nothing is scaled, and an unsupported pair of depths
// leaves the destination untouched without any report.
inline uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Drops everything above the low 16 bits. Copying through memcpy puts no alignment demand on the
// pixel address.
inline void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A channel of a 16- or 32-bit bitmap: where it lies and how an 8-bit value goes in.
struct Channel {
    uint8_t bits, shift, loss;
};
Channel RedOf(const TFastDIB& b) { return {b.RedBits, b.RedShift, b.RedLoss}; }
Channel GreenOf(const TFastDIB& b) { return {b.GreenBits, b.GreenShift, b.GreenLoss}; }
Channel BlueOf(const TFastDIB& b) { return {b.BlueBits, b.BlueShift, b.BlueLoss}; }

// Drops the low bits the channel cannot hold, then moves the rest into place: 200 with loss 3 and
// shift 11 gives 25 << 11, or 51200. A loss of 8 or more means no bits remain, so the channel adds
// nothing.
inline uint32_t Reduce(uint32_t c, const Channel& d) { return d.loss >= 8 ? 0 : (c >> d.loss) << d.shift; }
// Fills the missing low bits with ones, so the largest value reaches exactly 255: for 5 bits, 31
// gives (32 << 3) - 1 = 255 and 16 gives 135. Zero does not stay zero: it becomes 7 from 5 bits
// and 3 from 6. Reducing to the same width again returns the original value, as 135 >> 3 is 16.
inline uint32_t Widen(uint32_t v, uint8_t bits) {
    return bits >= 8 ? v & 0xFF : (((v + 1) << (8 - bits)) - 1) & 0xFF;
}
inline uint32_t ValueMask(uint8_t bits) { return bits >= 8 ? 0xFFu : (1u << bits) - 1u; }

// The part both bitmaps cover.
struct Overlap {
    int32_t width = 0, height = 0;
};
// A bitmap without pixels gives an empty area, on which the callers stop. Otherwise the smaller
// side wins each way: 32 x 32 against 20 x 40 gives 20 x 32.
Overlap OverlapOf(const TFastDIB& a, const TFastDIB& b) {
    if (!a.Bits || !b.Bits)
        return {};
    return {std::max(0, std::min(a.Width, b.Width)), std::max(0, std::min(a.AbsHeight, b.AbsHeight))};
}

// Per source channel value: the destination bits it becomes (widened, then reduced).
struct ChannelTables {
    uint32_t red[256], green[256], blue[256];
    uint8_t rs, gs, bs;       // source shifts
    uint32_t rm, gm, bm;      // source value masks
    void Build(const TFastDIB& s, const TFastDIB& d) {
        const Channel sc[3] = {RedOf(s), GreenOf(s), BlueOf(s)};
        Build(sc, d);
    }
    // 24-bit sources: each channel is a whole byte.
    void BuildBytes(const TFastDIB& d) {
        const Channel sc[3] = {{8, 16, 0}, {8, 8, 0}, {8, 0, 0}};
        Build(sc, d);
    }
    // All 256 entries are filled whatever the source width. For a 5-bit channel those above 31
    // hold wrapped values, but the mask in the lookup keeps the index from reaching them.
    void Build(const Channel (&sc)[3], const TFastDIB& d) {
        const Channel dc[3] = {RedOf(d), GreenOf(d), BlueOf(d)};
        uint32_t* t[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c)
            for (uint32_t v = 0; v < 256; ++v)
                t[c][v] = Reduce(Widen(v, sc[c].bits), dc[c]);
        rs = sc[0].shift, gs = sc[1].shift, bs = sc[2].shift;
        rm = ValueMask(sc[0].bits), gm = ValueMask(sc[1].bits), bm = ValueMask(sc[2].bits);
    }
    // Each channel's bits are already in their destination place, so joining them is enough. Pure
    // red 0xF800 in 5-6-5 has red index 31, which widens to 255 and becomes 31 << 10 = 0x7C00 in
    // 5-5-5; the zero green and blue widen to 3 and 7 and reduce back to 0. Source bits outside
    // the three channels are dropped.
    uint32_t operator()(uint32_t raw) const {
        return red[(raw >> rs) & rm] | green[(raw >> gs) & gm] | blue[(raw >> bs) & bm];
    }
};

// Per source channel value: the widened byte.
struct WidenTables {
    uint8_t red[256], green[256], blue[256];
    uint8_t rs, gs, bs;
    uint32_t rm, gm, bm;
    // No reduction follows here, since a 24-bit destination takes the widened byte as it is.
    void Build(const TFastDIB& s) {
        for (uint32_t v = 0; v < 256; ++v) {
            red[v] = uint8_t(Widen(v, s.RedBits));
            green[v] = uint8_t(Widen(v, s.GreenBits));
            blue[v] = uint8_t(Widen(v, s.BlueBits));
        }
        rs = s.RedShift, gs = s.GreenShift, bs = s.BlueShift;
        rm = ValueMask(s.RedBits), gm = ValueMask(s.GreenBits), bm = ValueMask(s.BlueBits);
    }
};

// Per palette index: the destination pixel of the entry's red, green and blue.
void BuildPaletteTable(const TFastDIB& s, const TFastDIB& d, uint32_t* table) {
    // Palette entries are full bytes, so they need no widening. The loop reads all 256 entries,
    // including those no pixel uses, so the source must provide a whole palette.
    const Channel r = RedOf(d), g = GreenOf(d), b = BlueOf(d);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& q = s.Colors[i];
        table[i] = Reduce(q.rgbRed, r) | Reduce(q.rgbGreen, g) | Reduce(q.rgbBlue, b);
    }
}

bool SameChannels(const TFastDIB& a, const TFastDIB& b) {
    return a.RedBits == b.RedBits && a.GreenBits == b.GreenBits && a.BlueBits == b.BlueBits;
}
bool Is888(const TFastDIB& b) { return b.RedBits == 8 && b.GreenBits == 8 && b.BlueBits == 8; }

// Walks the overlap row by row in memory order; row(s, d, width) converts one row.
template <class RowFn> void ForRows(const TFastDIB& s, TFastDIB& d, const Overlap& o, RowFn row) {
    // Rows are matched by their place in memory, with no turning over. Stepping by each bitmap's
    // own stride skips the row padding and lets the two widths differ.
    const uint8_t* sp = s.Bits;
    uint8_t* dp = d.Bits;
    for (int32_t y = 0; y < o.height; ++y, sp += s.Stride, dp += d.Stride)
        row(sp, dp, o.width);
}

// One lookup per pixel from an 8-bit source into a 16-bit destination, four at a time.
void Palette8To16(const uint8_t* s, uint8_t* d, int32_t w, const uint16_t* t) {
    int32_t x = 0;
    for (; x + 4 <= w; x += 4) {
        // The first pixel goes into the lowest 16 bits, which a little-endian machine stores
        // first, so the four pixels land in left-to-right order.
        const uint64_t v = uint64_t(t[s[x]]) | (uint64_t(t[s[x + 1]]) << 16) | (uint64_t(t[s[x + 2]]) << 32) |
                           (uint64_t(t[s[x + 3]]) << 48);
        std::memcpy(d + 2 * x, &v, 8);
    }
    // Takes the pixels left after the groups of four: a width of 10 makes two groups and two
    // single stores. Writing another whole group would run past the row.
    for (; x < w; ++x)
        Store16(d + 2 * x, t[s[x]]);
}

// The same scheme with two pixels to each 8-byte store; an odd width leaves one pixel for the last
// loop.
void Palette8To32(const uint8_t* s, uint8_t* d, int32_t w, const uint32_t* t) {
    int32_t x = 0;
    for (; x + 2 <= w; x += 2) {
        const uint64_t v = uint64_t(t[s[x]]) | (uint64_t(t[s[x + 1]]) << 32);
        std::memcpy(d + 4 * x, &v, 8);
    }
    for (; x < w; ++x)
        Store32(d + 4 * x, t[s[x]]);
}

void To16(const TFastDIB& s, TFastDIB& d, const Overlap& o) {
    switch (s.Bpp) {
    case 8: {
        uint32_t wide[256];
        uint16_t t[256];
        BuildPaletteTable(s, d, wide);
        // Narrowed once here, so that the row loop can join entries by shifting without cutting
        // each one down.
        for (int i = 0; i < 256; ++i)
            t[i] = uint16_t(wide[i]);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) { Palette8To16(sp, dp, w, t); });
        break;
    }
    case 16: {
        // Equal formats also go through the tables. The colour values survive that, but a bit
        // outside the colour channels, such as an alpha bit, comes out as 0.
        ChannelTables t;
        t.Build(s, d);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x)
                Store16(dp + 2 * x, t(Load16(sp + 2 * x)));
        });
        break;
    }
    case 24: {
        ChannelTables t;
        t.BuildBytes(d);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            // The pixel's bytes lie in the order blue, green, red, so they index the tables
            // directly and need no shift or mask.
            for (int32_t x = 0; x < w; ++x, sp += 3)
                Store16(dp + 2 * x, t.red[sp[2]] | t.green[sp[1]] | t.blue[sp[0]]);
        });
        break;
    }
    case 32: {
        ChannelTables t;
        t.Build(s, d);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x)
                Store16(dp + 2 * x, t(Load32(sp + 4 * x)));
        });
        break;
    }
    default:
        break;
    }
}

// The output order is fixed as blue, green, red; the destination's own channel fields are not
// consulted.
void To24(const TFastDIB& s, TFastDIB& d, const Overlap& o) {
    switch (s.Bpp) {
    case 8:
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x, dp += 3) {
                const RGBQUAD& q = s.Colors[sp[x]];
                dp[0] = q.rgbBlue;
                dp[1] = q.rgbGreen;
                dp[2] = q.rgbRed;
            }
        });
        break;
    case 24:
        ForRows(s, d, o, [](const uint8_t* sp, uint8_t* dp, int32_t w) { std::memcpy(dp, sp, size_t(w) * 3); });
        break;
    case 16:
    case 32: {
        // In this layout the first three bytes of a pixel in memory are already blue, green and
        // red, so dropping the fourth byte is the whole conversion.
        if (s.Bpp == 32 && Is888(s) && s.RedShift == 16 && s.GreenShift == 8) {
            ForRows(s, d, o, [](const uint8_t* sp, uint8_t* dp, int32_t w) {
                for (int32_t x = 0; x < w; ++x, sp += 4, dp += 3)
                    std::memcpy(dp, sp, 3);
            });
            break;
        }
        WidenTables t;
        t.Build(s);
        const int bytes = s.Bpp / 8;
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x, sp += bytes, dp += 3) {
                // The pixel size is settled once from the depth, which lets one loop serve both:
                // it advances 2 or 4 source bytes for every 3 written.
                const uint32_t raw = bytes == 2 ? Load16(sp) : Load32(sp);
                dp[0] = t.blue[(raw >> t.bs) & t.bm];
                dp[1] = t.green[(raw >> t.gs) & t.gm];
                dp[2] = t.red[(raw >> t.rs) & t.rm];
            }
        });
        break;
    }
    default:
        break;
    }
}

void To32(const TFastDIB& s, TFastDIB& d, const Overlap& o) {
    switch (s.Bpp) {
    case 8: {
        uint32_t t[256];
        BuildPaletteTable(s, d, t);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) { Palette8To32(sp, dp, w, t); });
        break;
    }
    case 16: {
        ChannelTables t;
        t.Build(s, d);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t raw = Load16(sp + 2 * x);
                // Keeps an all-zero pixel at zero. Through the tables, a 5-6-5 zero would widen to
                // 7, 3 and 7 and become 0x070307 in an 8-8-8 destination. Other pixels still get
                // the widened low bits, so a zero channel beside a non-zero one does not stay 0.
                Store32(dp + 4 * x, raw == 0 ? 0 : t(raw));
            }
        });
        break;
    }
    case 24: {
        if (Is888(d) && d.RedShift == 16 && d.GreenShift == 8) {
            ForRows(s, d, o, [](const uint8_t* sp, uint8_t* dp, int32_t w) {
                // Only three of the four destination bytes are written; the fourth keeps what it
                // held before. The table route below writes it as well.
                for (int32_t x = 0; x < w; ++x, sp += 3, dp += 4)
                    std::memcpy(dp, sp, 3);
            });
            break;
        }
        ChannelTables t;
        t.BuildBytes(d);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x, sp += 3)
                Store32(dp + 4 * x, t.red[sp[2]] | t.green[sp[1]] | t.blue[sp[0]]);
        });
        break;
    }
    case 32: {
        if (SameChannels(s, d)) {
            // Whole pixels are copied, so the top byte travels with the colours, while the table
            // route below keeps only the three channels.
            ForRows(s, d, o, [](const uint8_t* sp, uint8_t* dp, int32_t w) { std::memcpy(dp, sp, size_t(w) * 4); });
            break;
        }
        ChannelTables t;
        t.Build(s, d);
        ForRows(s, d, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x)
                Store32(dp + 4 * x, t(Load32(sp + 4 * x)));
        });
        break;
    }
    default:
        break;
    }
}

// The overlap of three bitmaps.
Overlap OverlapOf(const TFastDIB& a, const TFastDIB& b, const TFastDIB& c) {
    // Both pairs include the first bitmap, so the smaller of the two results lies inside all
    // three. If one has no pixels, the result is empty.
    const Overlap ab = OverlapOf(a, b), ac = OverlapOf(a, c);
    return {std::min(ab.width, ac.width), std::min(ab.height, ac.height)};
}

} // namespace

// Passing one object as both source and destination does nothing. An 8-bit destination is also
// left as it was, because no palette matching is done.
void ConvertBitmap(const TFastDIB& Source, TFastDIB& Dest) {
    if (&Source == &Dest)
        return;
    const Overlap o = OverlapOf(Source, Dest);
    if (o.width == 0 || o.height == 0)
        return;
    switch (Dest.Bpp) {
    case 16: To16(Source, Dest, o); break;
    case 24: To24(Source, Dest, o); break;
    case 32: To32(Source, Dest, o); break;
    default: break;
    }
}

void ConvertWithAlphaBitmap(const TFastDIB& Source, const TFastDIB& Alpha, TFastDIB& Dest, uint8_t AlphaLoss,
                            uint8_t AlphaShift) {
    // Both inputs must be 8-bit, since their bytes serve as indexes into the 256-entry tables
    // below.
    if (Source.Bpp != 8 || Alpha.Bpp != 8 || (Dest.Bpp != 16 && Dest.Bpp != 32) || &Source == &Dest ||
        &Alpha == &Dest)
        return;
    const Overlap o = OverlapOf(Source, Dest, Alpha);
    if (o.width == 0 || o.height == 0)
        return;
    uint32_t colour[256], alpha[256];
    BuildPaletteTable(Source, Dest, colour);
    for (uint32_t a = 0; a < 256; ++a) {
        // A 16-bit destination takes the alpha from the red of the alpha bitmap's palette entry, a
        // 32-bit one from the index itself. With loss 4 and shift 12, a value of 200 becomes 12 <<
        // 12 = 0xC000.
        const uint32_t value = Dest.Bpp == 16 ? Alpha.Colors[a].rgbRed : a;
        alpha[a] = AlphaLoss >= 8 ? 0 : (value >> AlphaLoss) << AlphaShift;
    }
    const uint8_t* sp = Source.Bits;
    const uint8_t* ap = Alpha.Bits;
    uint8_t* dp = Dest.Bits;
    // Three strides advance together, because each bitmap may pad its rows differently.
    for (int32_t y = 0; y < o.height; ++y, sp += Source.Stride, ap += Alpha.Stride, dp += Dest.Stride) {
        if (Dest.Bpp == 16) {
            for (int32_t x = 0; x < o.width; ++x)
                Store16(dp + 2 * x, colour[sp[x]] | alpha[ap[x]]);
        } else {
            for (int32_t x = 0; x < o.width; ++x)
                Store32(dp + 4 * x, colour[sp[x]] | alpha[ap[x]]);
        }
    }
}

// The alpha is the top byte of each source pixel, whatever the source's channel fields say about
// the colours.
void ConvertWithSourceAlpha(const TFastDIB& Source, TFastDIB& Dest, uint8_t AlphaLoss, uint8_t AlphaShift) {
    if (Source.Bpp != 32 || (Dest.Bpp != 16 && Dest.Bpp != 32) || &Source == &Dest)
        return;
    const Overlap o = OverlapOf(Source, Dest);
    if (o.width == 0 || o.height == 0)
        return;
    // The copy carries the top byte over unchanged, so the alpha loss and shift are not applied on
    // this route.
    if (Dest.Bpp == 32 && SameChannels(Source, Dest)) {
        ForRows(Source, Dest, o, [](const uint8_t* sp, uint8_t* dp, int32_t w) { std::memcpy(dp, sp, size_t(w) * 4); });
        return;
    }
    ChannelTables t;
    t.Build(Source, Dest);
    uint32_t alpha[256];
    for (uint32_t a = 0; a < 256; ++a)
        alpha[a] = AlphaLoss >= 8 ? 0 : (a >> AlphaLoss) << AlphaShift;
    if (Dest.Bpp == 16) {
        ForRows(Source, Dest, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t raw = Load32(sp + 4 * x);
                // The table lookup yields colour bits only, so the alpha can simply be joined on.
                // This relies on the alpha shift pointing at bits outside the destination's colour
                // channels.
                Store16(dp + 2 * x, t(raw) | alpha[raw >> 24]);
            }
        });
    } else {
        ForRows(Source, Dest, o, [&](const uint8_t* sp, uint8_t* dp, int32_t w) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t raw = Load32(sp + 4 * x);
                Store32(dp + 4 * x, t(raw) | alpha[raw >> 24]);
            }
        });
    }
}
