#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace kvl {

enum class Direction { GbToBig5, Big5ToGb };

//! Simplified <-> Traditional conversion of code-page text: the source code
//! page is decoded, OpenCC converts the characters, the other code page is
//! encoded. Safe to share between threads.
class ChineseConverter
{
public:
    //! Loads the dictionaries from dictionaryDir, or from OpenCC's own data
    //! folder when it is empty.
    explicit ChineseConverter(const QString &dictionaryDir = {});
    ~ChineseConverter();
    ChineseConverter(const ChineseConverter &) = delete;
    ChineseConverter &operator=(const ChineseConverter &) = delete;

    //! The process-wide converter behind the library's entries, loaded on first use.
    static const ChineseConverter &instance();

    //! False when the dictionaries could not be loaded; only the code page changes then.
    bool hasDictionaries() const;
    //! A whole text, words taken into account; bytes that are no character pass unchanged.
    QByteArray convertText(const QByteArray &source, Direction direction) const;
    //! The first character of source on its own; empty when it has no counterpart.
    QByteArray convertCharacter(const QByteArray &source, Direction direction) const;
    //! The two-byte code (high byte first) of one two-byte character's
    //! counterpart; 0 when the pair is undefined or has no two-byte counterpart.
    quint16 convertPair(unsigned char lead, unsigned char trail, Direction direction) const;

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};

} // namespace kvl
