#pragma once

#include <QByteArray>

#include <array>
#include <unordered_map>
#include <vector>

namespace kvl {

//! One double-byte code page as glibc iconv defines it, tabulated once so that
//! lookups are plain reads shared by every thread (an iconv handle is not).
//! The two bytes of a code, high byte first.
QByteArray codeBytes(quint16 code);

class CodePageMap
{
public:
    enum Kind { Gbk, Big5 };

    explicit CodePageMap(Kind kind);

    //! The process-wide table of code page 936, built on first use.
    static const CodePageMap &gbk();
    //! The process-wide table of code page 950, built on first use.
    static const CodePageMap &big5();

    //! Which code page this is.
    Kind kind() const { return m_kind; }
    //! True for the bytes that may begin a two-byte character in both code pages.
    static bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
    //! True for the bytes that may follow a lead byte in this code page.
    bool isTrailByte(unsigned char b) const;
    //! Code point of a two-byte character; 0 when the pair is undefined.
    char32_t decode(unsigned char lead, unsigned char trail) const;
    //! Code point of a lone byte of 0x80 and above that is a character by
    //! itself (the euro sign 0x80 in 936); 0 otherwise.
    char32_t decodeSingle(unsigned char b) const;
    //! The code page's bytes for a code point; empty when it has none.
    QByteArray encode(char32_t codePoint) const;

private:
    Kind m_kind;
    std::vector<char32_t> m_pairs;
    std::array<char32_t, 128> m_singles {};
    std::unordered_map<char32_t, quint16> m_encode;
};

} // namespace kvl
