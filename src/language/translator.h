#pragma once

#include "kvlanguage_api.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zami {

//! Binds the translator library, loaded at run time and never linked.
class TTranslator
{
public:
    //! Loads the library (see LibraryCandidates) and looks up its entries;
    //! throws plat::Exception when the library or one of the two conversion
    //! entries is missing.
    explicit TTranslator(const QString &libraryName = QStringLiteral("Kvlanguage.so"));
    ~TTranslator();
    TTranslator(const TTranslator &) = delete;
    TTranslator &operator=(const TTranslator &) = delete;

    //! GB text to Big5 text; the text unchanged when the library lacks the entry.
    QByteArray GBtoBIG5(const QByteArray &text) const;
    //! Big5 text to GB text; the text unchanged when the library lacks the entry.
    QByteArray BIG5toGB(const QByteArray &text) const;

    //! The optional "GetBIG5Data" entry; null when the library lacks it.
    KvCharDataProc getBIG5DataEntry() const { return m_getBig5Data; }
    //! The optional "GetGBData" entry; null when the library lacks it.
    KvCharDataProc getGBDataEntry() const { return m_getGbData; }
    //! The optional "SaveOrder" entry; null when the library lacks it.
    KvSaveOrderProc saveOrderEntry() const { return m_saveOrder; }

    //! Where a library is looked for, in order: a path as given; a plain
    //! name in the host program's folder (when the file is there), then by
    //! plain name through the loader's own search.
    static QStringList LibraryCandidates(const QString &libraryName);

private:
    void unload();

    void *m_handle = nullptr;
    KvConvertProc m_gbToBig5 = nullptr;
    KvConvertProc m_big5ToGb = nullptr;
    KvCharDataProc m_getBig5Data = nullptr;
    KvCharDataProc m_getGbData = nullptr;
    KvSaveOrderProc m_saveOrder = nullptr;
};

} // namespace zami
