#pragma once

#include <QString>

namespace plat {

//! The system ANSI code page: the value "ACP" of the registry key
//! HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage, else from
//! the locale (LC_ALL, LC_CTYPE, LANG): zh_CN 936, zh_TW/zh_HK 950, else 1252.
int systemAnsiCodePage();

//! The login name of the user running the process (the "Windows user name").
QString userName();

//! The temporary folder ($TMPDIR or /tmp), ending in "/".
QString tempPath();

//! Full path of the running executable.
QString executablePath();

//! Folder of the running executable, ending in "/".
QString executableDir();

} // namespace plat
