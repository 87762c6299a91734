#pragma once

#include "platform/core/exception.h"

#include <QString>

// Client statements are written in the dialect that WhatIs("SQLTYPE") = 0
// announces: "$$" table prefixes, "db..table", "TOP n", SUBSTRING, "+" to join
// texts, ISNULL, LEN, GETDATE(), [quoted] names. SqlDialect rewrites them for
// the engine at hand and refuses what a caller must not run.

namespace zami::server {

//! A statement or condition the server refuses to run, with the reason.
class ESqlRefused : public plat::Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "ESqlRefused"; }
};

class SqlDialect
{
public:
    enum class Target { SQLite, PostgreSQL };

    //! Longest text accepted, in characters; client statements are far shorter.
    static constexpr qsizetype MaxStatementLength = 1 << 20;
    //! Deepest nesting of brackets accepted; the engines' parsers give up
    //! not far beyond it.
    static constexpr int MaxNesting = 64;

    //! `database` is the session's company database: "db..table" must name it.
    SqlDialect(Target target, QString database);

    //! Any statement, rewritten without checks beyond the database prefix.
    QString translate(const QString &sql) const;
    //! One read-only SELECT (SimpleSQL, lookups); ESqlRefused otherwise.
    QString translateQuery(const QString &sql) const;
    //! One INSERT, UPDATE or DELETE (TransactionSQL); ESqlRefused otherwise.
    QString translateChange(const QString &sql) const;
    //! A WHERE or ORDER BY text that goes inside one SELECT of a provider:
    //! no second statement, no comment, balanced brackets, nothing that writes.
    QString translateFragment(const QString &fragment) const;

private:
    enum class Mode { Any, Query, Change, Fragment };
    QString run(const QString &sql, Mode mode) const;

    Target m_target;
    QString m_database;
};

} // namespace zami::server
