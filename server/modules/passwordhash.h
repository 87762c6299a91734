#pragma once

#include "database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Users' passwords, kept in KVRPW as salted PBKDF2-HMAC-SHA256 hashes: one
// row per user of the company database (PW001 user, PW002 algorithm, PW003
// iterations, PW004 salt and PW005 hash in hexadecimal, PW006 when set).

namespace zami::server {

//! PBKDF2 with HMAC-SHA256: `length` bytes derived from a password and a
//! salt in `iterations` rounds (both at least 1).
QByteArray pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, int iterations, int length);

//! Whether two byte strings are equal, in time that depends on their
//! lengths only, never on where they differ.
bool equalInConstantTime(QByteArrayView a, QByteArrayView b);

//! A stored password.
struct PasswordHash
{
    static constexpr const char *Algorithm = "PBKDF2-SHA256";
    QString algorithm = QString::fromLatin1(Algorithm);
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;

    //! A fresh random salt and the hash of `password` with it.
    static PasswordHash make(QByteArrayView password, int iterations);
    //! Whether `password` is the one hashed; false for an unknown algorithm
    //! or a damaged row.
    bool matches(QByteArrayView password) const;
};

//! The stored password of a user; nullopt when the user has none.
std::optional<PasswordHash> storedPassword(Database &db, const QString &user);
//! Stores (or replaces) a user's password.
void storePassword(Database &db, const QString &user, const PasswordHash &password);

} // namespace zami::server
