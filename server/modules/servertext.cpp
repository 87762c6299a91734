/*
 * Keeps every message the server sends to users in three languages and maps language names to the
 * Language enum. serverText finds a code's entry by scanning the table in order and picks the text
 * by using the language's numeric value as the array index, so each entry's three texts must
 * follow the order of the Language values. Several texts carry %1 or %2 placeholders that the
 * caller fills with arg(), such as a column name and its byte size. languageNamed and languageName
 * convert between the short names and the enum, and allServerTexts lists the codes the table
 * covers.
 */
#include "servertext.h"

#include <array>

namespace zami::server {

namespace {

// One row of the table: a code and its text in each language, stored as UTF-8 literals.
struct Entry
{
    // Codes should appear once; serverText returns the first row that matches.
    ServerText code;
    // Indexed by size_t(language), so the position in this array is what ties a text to a
    // language.
    std::array<const char *, 3> texts; // Simplified, Traditional, English
};

// clang-format off
const Entry Table[] = {
    { ServerText::UnknownDatabase, { "登录被拒绝:公司数据库不存在!",
                                     "登入被拒絕:公司資料庫不存在!",
                                     "Login refused: the company database does not exist!" } },
    { ServerText::UnknownCompany, { "登录被拒绝:公司不存在或不使用此数据库!",
                                    "登入被拒絕:公司不存在或不使用此資料庫!",
                                    "Login refused: the company does not exist or does not use this database!" } },
    { ServerText::UnknownUser, { "登录被拒绝:用户不存在!",
                                 "登入被拒絕:使用者不存在!",
                                 "Login refused: the user does not exist!" } },
    { ServerText::UnknownProgram, { "登录被拒绝:作业程序不存在!",
                                    "登入被拒絕:作業程式不存在!",
                                    "Login refused: the program does not exist!" } },
    { ServerText::MalformedLogin, { "登录被拒绝:登录资料不完整!",
                                    "登入被拒絕:登入資料不完整!",
                                    "Login refused: the login data are incomplete!" } },
    { ServerText::TooManyLogons, { "登录失败次数过多,请稍后再试!",
                                   "登入失敗次數過多,請稍後再試!",
                                   "Too many failed logons; try again later!" } },
    { ServerText::WrongUserOrPassword, { "登录被拒绝:用户不存在或密码不正确!",
                                         "登入被拒絕:使用者不存在或密碼不正確!",
                                         "Logon refused: unknown user or wrong password!" } },
    { ServerText::NoTicket, { "尚未登录,或登录已过期,请重新登录!",
                              "尚未登入,或登入已過期,請重新登入!",
                              "Not logged on, or the logon has expired: please log on again!" } },
    { ServerText::NotLoggedIn, { "尚未登录应用服务器!",
                                 "尚未登入應用伺服器!",
                                 "Not logged in to the application server!" } },
    { ServerText::BeyondTicket, { "此次登录只能使用公司%1的数据库%2!",
                                  "此次登入只能使用公司%1的資料庫%2!",
                                  "This logon may use only company %1, database %2!" } },
    { ServerText::RecordChanged, { "资料已被其他用户修改!",
                                   "資料已被其他使用者修改!",
                                   "The record was changed by another user!" } },
    { ServerText::RecordDeleted, { "资料已被其他用户删除!",
                                   "資料已被其他使用者刪除!",
                                   "The record was deleted by another user!" } },
    { ServerText::DuplicateKey, { "相同键值的资料已经存在!",
                                  "相同鍵值的資料已經存在!",
                                  "A record with this key exists already!" } },
    { ServerText::ValueTooLong, { "栏位%1的值超出长度%2字节!",
                                  "欄位%1的值超出長度%2位元組!",
                                  "The value of %1 exceeds its size of %2 bytes!" } },
    { ServerText::NotANumber, { "栏位%1的值不是数字!",
                                "欄位%1的值不是數字!",
                                "The value of %1 is not a number!" } },
    { ServerText::EmptyKey, { "键值栏位%1不能为空!",
                              "鍵值欄位%1不能為空!",
                              "The key field %1 must not be empty!" } },
    { ServerText::NoNewValues, { "新增的资料没有内容!",
                                 "新增的資料沒有內容!",
                                 "The new record has no values!" } },
    { ServerText::NoOriginal, { "修改的资料缺少原来的内容!",
                                "修改的資料缺少原來的內容!",
                                "The change carries no original record!" } },
    { ServerText::NoDetailRecords, { "资料表%1没有明细资料,%2中的修改无法保存!",
                                     "資料表%1沒有明細資料,%2中的修改無法儲存!",
                                     "The table %1 keeps no detail records: the changes in %2 cannot be applied!" } },
    { ServerText::DatabaseRefusedChange, { "数据库拒绝了此修改:%1",
                                           "資料庫拒絕了此修改:%1",
                                           "The database refused the change: %1" } },
    { ServerText::StatementRefused, { "服务器拒绝执行此语句:%1",
                                      "伺服器拒絕執行此語句:%1",
                                      "The server refuses the statement: %1" } },
    { ServerText::SchemeNameLength, { "方案名称须为1到20个字符",
                                      "方案名稱須為1到20個字元",
                                      "A scheme name has 1 to 20 characters" } },
    { ServerText::SchemeOfOthersSaved, { "只能保存自己的查询方案",
                                         "只能儲存自己的查詢方案",
                                         "Only your own query schemes can be saved" } },
    { ServerText::SchemeExists, { "方案[%1]已经存在",
                                  "方案[%1]已經存在",
                                  "The scheme [%1] exists already" } },
    { ServerText::SchemeMissing, { "方案[%1]不存在",
                                   "方案[%1]不存在",
                                   "The scheme [%1] does not exist" } },
    { ServerText::SchemeOfOthersDeleted, { "只能删除自己的查询方案",
                                           "只能刪除自己的查詢方案",
                                           "Only your own query schemes can be deleted" } },
    { ServerText::SchemeOfOthersChanged, { "只能修改自己的查询方案",
                                           "只能修改自己的查詢方案",
                                           "Only your own query schemes can be changed" } },
    { ServerText::SchemeOfOthersRead, { "只能读取自己的查询方案",
                                        "只能讀取自己的查詢方案",
                                        "Only your own query schemes can be read" } },
    { ServerText::SettingsOfOthers, { "只能读写自己的用户设置",
                                      "只能讀寫自己的使用者設定",
                                      "Only your own user settings can be read or written" } },
};
// clang-format on

} // namespace

std::optional<Language> languageNamed(const QString &name)
{
    // Trimmed and upper-cased, so " eng " gives English; the numeric forms are accepted beside the
    // three-letter names, and any other text, including an empty one, gives nullopt.
    const QString n = name.trimmed().toUpper();
    if (n == u"CHS" || n == u"936")
        return Language::Simplified;
    if (n == u"CHT" || n == u"950")
        return Language::Traditional;
    if (n == u"ENG" || n == u"437")
        return Language::English;
    return std::nullopt;
}

QString languageName(Language language)
{
    // Simplified falls through to the return after the switch, which also answers for any value
    // outside the enum, so every call yields one of the three names that languageNamed accepts
    // back.
    switch (language) {
    case Language::Traditional:
        return QStringLiteral("CHT");
    case Language::English:
        return QStringLiteral("ENG");
    case Language::Simplified:
        break;
    }
    return QStringLiteral("CHS");
}

QList<ServerText> allServerTexts()
{
    // Follows the table's order, so only codes that have texts are listed, each as often as it
    // appears.
    QList<ServerText> codes;
    for (const Entry &e : Table)
        codes << e.code;
    return codes;
}

QString serverText(ServerText code, Language language)
{
    // A linear scan is enough for a table of a few dozen rows; the text is converted from UTF-8 on
    // each call.
    for (const Entry &e : Table) {
        if (e.code == code)
            return QString::fromUtf8(e.texts[size_t(language)]);
    }
    // A code without a row yields its number in brackets, for example "[7]" for a code whose value
    // is 7, so the caller still gets a non-empty message.
    return QStringLiteral("[%1]").arg(int(code));
}

} // namespace zami::server
