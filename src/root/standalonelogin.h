#pragma once

#include <QString>

namespace zami {

//! Who a program window logs in as when it runs inside a program other than
//! the host (a stand-alone start), from the section [StandAlone] of the
//! client configuration file OrvaneC.ini:
//!
//!     [StandAlone]
//!     User=DS              ; user code, default "DS"
//!     Company=DEMO         ; company code, default "DEMO"
//!     Database=DEMO        ; company database, default: the company code
//!     PasswordFile=~/.orvane-password   ; or "-" for standard input
//!
//! The password is never stored in OrvaneC.ini, which every user of the
//! client reads: it is the first line of PasswordFile, a file only its
//! owner may read or write (it is refused otherwise, as ssh refuses an open
//! key file), or of standard input for "-". Without PasswordFile the login
//! is tried without a password.
struct TStandAloneLogin
{
    QString User = QStringLiteral("DS");
    QString Company = QStringLiteral("DEMO");
    QString Database = QStringLiteral("DEMO");
    QString PasswordFile;

    //! The settings of the client configuration, defaults where it says nothing.
    static TStandAloneLogin FromClientConfig();
    //! The password; plat::Exception when the file is open to others or unreadable.
    QString ReadPassword() const;
};

} // namespace zami
