#pragma once

// Entries of the translator library. The library is loaded at run time and
// its entries are found by name, so both sides share these signatures. The
// texts are QByteArray of the Qt library both sides link dynamically, so a
// result built inside the library is owned and freed by the caller as usual.

#include <QByteArray>

#define KVLANGUAGE_ENTRY extern "C" __attribute__((visibility("default")))

//! Text in one code page to text in the other ("GBtoBIG5", "BIG5toGB").
using KvConvertProc = void (*)(const QByteArray &source, QByteArray &result);
//! One character to its counterpart ("GetBIG5Data", "GetGBData").
using KvCharDataProc = void (*)(const QByteArray &character, QByteArray &result);
//! Writes the per-character table to a file ("SaveOrder"); false when it could not.
using KvSaveOrderProc = bool (*)(const QByteArray &fileName);

//! GB (code page 936) bytes to Big5 (code page 950) bytes in Traditional form.
KVLANGUAGE_ENTRY void GBtoBIG5(const QByteArray &source, QByteArray &result);
//! Big5 (code page 950) bytes to GB (code page 936) bytes in Simplified form.
KVLANGUAGE_ENTRY void BIG5toGB(const QByteArray &source, QByteArray &result);
//! The Big5 bytes of the first GB character of gbChar; empty when it has none.
KVLANGUAGE_ENTRY void GetBIG5Data(const QByteArray &gbChar, QByteArray &big5);
//! The GB bytes of the first Big5 character of big5Char; empty when it has none.
KVLANGUAGE_ENTRY void GetGBData(const QByteArray &big5Char, QByteArray &gb);
//! Writes the whole mapping table in the "Language" file format to fileName
//! (a local file name); the file is replaced only when writing succeeded.
KVLANGUAGE_ENTRY bool SaveOrder(const QByteArray &fileName);
