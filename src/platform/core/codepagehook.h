#pragma once

#include <QByteArray>
#include <QString>

namespace plat {

//! A filter that runs after the system conversion whenever the code page asked
//! for is 0 (the system ANSI code page) or 950, and may rewrite what the
//! conversion produced. The platform's conversions are the only path text
//! takes between code pages, so one hook covers the whole program.
class CodePageHook
{
public:
    virtual ~CodePageHook() = default;
    //! Bytes were decoded into `produced` (one UTF-16 unit per character).
    virtual void afterDecode(const QByteArray &source, QString &produced) const = 0;
    //! Text was encoded into `produced` ('?' for each character the page lacks).
    virtual void afterEncode(const QString &source, QByteArray &produced) const = 0;
};

//! Installs the process-wide hook (nullptr removes it); returns the previous one.
const CodePageHook *setCodePageHook(const CodePageHook *hook);

//! The hook in force, or nullptr.
const CodePageHook *codePageHook();

} // namespace plat
