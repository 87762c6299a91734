#pragma once

// Where a two-byte character stands in the tables of the "Language" file.
// The writer of the file and every reader share these formulas.

namespace kvl {

//! Index of a Big5 pair in the Big5 table; -1 when it has none.
inline int big5Index(unsigned char lead, unsigned char trail)
{
    if (lead < 0xA1)
        return -1;
    if (trail >= 0x40 && trail <= 0x7E)
        return (lead - 0xA1) * 157 + (trail - 0x40);
    if (trail >= 0xA1 && trail <= 0xFE)
        return (lead - 0xA1) * 157 + 63 + (trail - 0xA1);
    return -1;
}

//! Index of a GB pair in the GB table (GBK layout, the GB2312 rows first);
//! -1 when it has none.
inline int gbIndex(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || trail == 0x7F)
        return -1;
    if (((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)) && trail >= 0xA1
        && trail <= 0xFE)
        return (lead - 0xA1) * 94 + (trail - 0xA1);
    // Trail bytes below 0x40 would give a negative column that lands on
    // another character's index; neither code page defines such pairs.
    if (trail < 0x40)
        return -1;
    const int t = trail - 0x40;
    if (lead <= 0xA0 && t <= 190)
        return 8178 + (lead - 0x81) * 191 + t;
    if (lead >= 0xAA && lead <= 0xFE && t <= 96)
        return 14290 + (lead - 0xAA) * 97 + t;
    if ((lead == 0xA8 || lead == 0xA9) && t <= 96)
        return 22535 + (lead - 0xA8) * 97 + t;
    return -1;
}

} // namespace kvl
