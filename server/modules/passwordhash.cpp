/*
 * Derives and checks password hashes. pbkdf2Sha256 implements PBKDF2 over HMAC-SHA256, and
 * PasswordHash::make draws a random salt and hashes with it. matches recomputes the hash with the
 * stored salt and rounds, then compares it through equalInConstantTime. storedPassword and
 * storePassword move a PasswordHash to and from its KVRPW row, with salt and hash as hexadecimal
 * text.
 */
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <cstring>

namespace zami::server {

namespace {

// SHA-256 works in 64-byte blocks and gives 32-byte digests.
constexpr int ShaBlock = 64;
constexpr int ShaSize = 32;
constexpr int SaltSize = 16;
// Beyond this a stored row is damaged rather than slow.
constexpr int MaxIterations = 100'000'000;

void wipe(QByteArray &bytes)
{
    // Zeroes the bytes before releasing them.
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

// HMAC keys of one block are padded once; each round then hashes the two
// pads and the previous round's digest, with no allocation in the loop.
QByteArray pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        throw plat::Exception(QStringLiteral("PBKDF2 needs at least one round and one byte"));
    // As HMAC requires, a key longer than a block is first hashed to 32 bytes; every key is then
    // zero-padded to 64.
    QByteArray key = password.size() > ShaBlock
        ? QCryptographicHash::hash(password, QCryptographicHash::Sha256)
        : password.toByteArray();
    key.resize(ShaBlock, '\0');
    QByteArray innerPad(ShaBlock, '\0'), outerPad(ShaBlock, '\0');
    for (int i = 0; i < ShaBlock; ++i) {
        // These are the HMAC inner and outer pad constants. Only the pads, not the key, stay in
        // memory for the rounds.
        innerPad[i] = char(key[i] ^ 0x36);
        outerPad[i] = char(key[i] ^ 0x5c);
    }
    wipe(key);

    QCryptographicHash inner(QCryptographicHash::Sha256);
    QCryptographicHash outer(QCryptographicHash::Sha256);
    char round[ShaSize];
    auto hmac = [&](QByteArrayView first, QByteArrayView second) {
        inner.reset();
        inner.addData(innerPad);
        inner.addData(first);
        inner.addData(second);
        outer.reset();
        outer.addData(outerPad);
        outer.addData(inner.resultView());
        // The digest is copied out before the next call resets the hashers.
        std::memcpy(round, outer.resultView().data(), ShaSize);
    };

    QByteArray derived;
    // Whole 32-byte blocks are appended, so room for up to one block beyond length is reserved.
    derived.reserve(length + ShaSize);
    // For length 40, block 1 gives 32 bytes and block 2 brings the total to 64; truncate then
    // keeps 40.
    for (quint32 block = 1; derived.size() < length; ++block) {
        // The block number goes big-endian into the first round: block 1 is the bytes 0, 0, 0, 1.
        const char index[4]
            = { char(block >> 24), char(block >> 16), char(block >> 8), char(block) };
        hmac(salt, QByteArrayView(index, 4));
        char sum[ShaSize];
        std::memcpy(sum, round, ShaSize);
        // Each later round hashes the previous round's digest alone, and all rounds are XORed into
        // sum.
        for (int i = 1; i < iterations; ++i) {
            hmac(QByteArrayView(round, ShaSize), {});
            for (int b = 0; b < ShaSize; ++b)
                sum[b] = char(sum[b] ^ round[b]);
        }
        derived.append(sum, ShaSize);
    }
    wipe(innerPad);
    wipe(outerPad);
    derived.truncate(length);
    return derived;
}

bool equalInConstantTime(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

PasswordHash PasswordHash::make(QByteArrayView password, int iterations)
{
    PasswordHash h;
    h.iterations = iterations;
    h.salt.resize(SaltSize);
    // The 16-byte salt is filled as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(h.salt.data()),
                                          SaltSize / int(sizeof(quint32)));
    h.hash = pbkdf2Sha256(password, h.salt, iterations, ShaSize);
    return h;
}

bool PasswordHash::matches(QByteArrayView password) const
{
    // A damaged row is refused before hashing. Fewer than one round would make pbkdf2Sha256 throw,
    // and a huge count would take very long.
    if (algorithm != QLatin1String(Algorithm) || iterations < 1 || iterations > MaxIterations
        || salt.isEmpty() || hash.size() != ShaSize)
        return false;
    return equalInConstantTime(pbkdf2Sha256(password, salt, iterations, ShaSize), hash);
}

std::optional<PasswordHash> storedPassword(Database &db, const QString &user)
{
    const QList<Row> rows = db.queryReadOnly(
        QStringLiteral("SELECT PW002, PW003, PW004, PW005 FROM KVRPW WHERE PW001 = ?"), { user });
    if (rows.isEmpty())
        return std::nullopt;
    const Row &r = rows.first();
    PasswordHash h;
    // Trimmed so that padding in the column does not stop it matching Algorithm.
    h.algorithm = r.value(0).toString().trimmed();
    h.iterations = r.value(1).toInt();
    h.salt = QByteArray::fromHex(r.value(2).toString().toLatin1());
    h.hash = QByteArray::fromHex(r.value(3).toString().toLatin1());
    return h;
}

void storePassword(Database &db, const QString &user, const PasswordHash &password)
{
    // 17 digits, year down to milliseconds.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    inTransaction(db, [&] {
        // Deleting before inserting keeps one row per user, whether or not a row existed.
        db.execute(QStringLiteral("DELETE FROM KVRPW WHERE PW001 = ?"), { user });
        db.execute(QStringLiteral("INSERT INTO KVRPW (PW001, PW002, PW003, PW004, PW005, PW006) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   { user, password.algorithm, password.iterations,
                     QString::fromLatin1(password.salt.toHex()),
                     QString::fromLatin1(password.hash.toHex()), now });
    });
}

} // namespace zami::server
