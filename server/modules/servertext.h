#pragma once

#include <QList>
#include <QString>

#include <optional>

// The texts the server sends users (login refusals, refused changes and
// statements, saved-scheme answers), each under a stable code, in the
// three languages of the client: the language a session asks for, Simplified
// Chinese until it asks.

namespace zami::server {

enum class Language { Simplified, Traditional, English };

//! "CHS"/"936", "CHT"/"950" or "ENG"/"437", in any case; nullopt otherwise.
std::optional<Language> languageNamed(const QString &name);
//! "CHS", "CHT" or "ENG".
QString languageName(Language language);

//! The codes of the server's texts; a code never changes its meaning.
enum class ServerText : int {
    // Login refusals: the code is the login's answer.
    UnknownDatabase = 1,
    UnknownCompany = 2,
    UnknownUser = 3,
    UnknownProgram = 4,
    MalformedLogin = 5,
    //! Logon: the next attempt would wait too long after failed passwords.
    TooManyLogons = 6,
    //! Logon's answer 3: one text for an unknown user and a wrong password.
    WrongUserOrPassword = 7,
    //! A session of another process without a valid ticket.
    NoTicket = 8,
    NotLoggedIn = 9,
    //! A call beyond the company and database of the session's ticket:
    //! %1 company, %2 database.
    BeyondTicket = 10,
    // Refused changes.
    RecordChanged = 101,
    RecordDeleted = 102,
    DuplicateKey = 103,
    ValueTooLong = 104, //!< %1 field, %2 size
    NotANumber = 105, //!< %1 field
    EmptyKey = 106, //!< %1 field
    NoNewValues = 107,
    NoOriginal = 108,
    NoDetailRecords = 109, //!< %1 table, %2 field
    DatabaseRefusedChange = 110, //!< %1 the database's reason
    // Refused statements.
    StatementRefused = 201, //!< %1 the reason
    // Saved query schemes.
    SchemeNameLength = 301,
    SchemeOfOthersSaved = 302,
    SchemeExists = 303, //!< %1 scheme
    SchemeMissing = 304, //!< %1 scheme
    SchemeOfOthersDeleted = 305,
    SchemeOfOthersChanged = 306,
    SchemeOfOthersRead = 307,
    // Per-user settings.
    SettingsOfOthers = 401,
};

//! Every code of the table, in order.
QList<ServerText> allServerTexts();
//! The text of a code in a language; "%1", "%2" take QString::arg.
QString serverText(ServerText code, Language language);

} // namespace zami::server
