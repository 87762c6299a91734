/*
 * Implements the context shared by the host's automation objects, plus three of those objects: the
 * validator, the lookup server and the counter. All three hold the same THostContext. Each server
 * call goes through server(), which throws until a connection exists, and most calls also need a
 * logged-in company. Arguments arrive as OleVariant lists, and results the caller passes by
 * reference are written back with assignThrough. Dialogs take their owner from a native window
 * handle the caller passes, through WindowOfHandle.
 */
#include "services.h"

#include "lookupwindows.h"

#include <QWidget>
#include <QXmlStreamReader>

namespace halden {

using plat::OleVariant;

namespace {

// Phrases live in the user's settings on the server, in all programs' scope.
const QString AllPrograms = QStringLiteral("********************");
// LoadPhrases looks for this name as an element. SavePhrases writes to it with "/List" appended,
// so the saved text is read back from the List element.
const QString PhraseSection = QStringLiteral("HostPhrases");

// Lets callers pass either an array or a single value. A one-dimensional array gives its elements,
// a blank value gives none, and anything else gives a one-element list. Callers then use value(n),
// which gives a default past the end.
QList<OleVariant> listOf(const OleVariant &value)
{
    if (value.isArray() && value.dimCount() == 1)
        return value.toList();
    if (value.isBlank())
        return {};
    return { value };
}

// Server commands are scoped to the logged-in company; an empty CompanyID means no login yet, so
// the call is refused before reaching the server.
QString company(const THostContext &context)
{
    if (context.Login.CompanyID.isEmpty())
        throw EHostError(QStringLiteral("主控程序尚未登录公司"));
    return context.Login.CompanyID;
}

} // namespace

THostServer &THostContext::server() const
{
    if (!Server)
        throw EHostError(QStringLiteral("主控程序尚未连接应用服务器"));
    return *Server;
}

QWidget *WindowOfHandle(const OleVariant &handle)
{
    bool ok = false;
    // The handle may arrive as a number or text. Anything that does not parse, or is zero, gives
    // no owner, and the dialog opens unparented.
    const qulonglong id = handle.toString().toULongLong(&ok);
    if (!ok || id == 0)
        return nullptr;
    QWidget *w = QWidget::find(WId(id));
    // Returns the top-level window, so a handle to a child control still parents the dialog to its
    // window.
    return w ? w->window() : nullptr;
}

// ---- validator ---------------------------------------------------------------

TValidator::TValidator(std::shared_ptr<THostContext> context)
    : plat::AutomationBase(QStringLiteral("HaldenWorkCenter.Validator"))
    , m_context(std::move(context))
{
    // Getter and setter both act on the public field, so a caller's write changes what later reads
    // return.
    addProperty(
        QStringLiteral("ProductID"), [this] { return OleVariant(ProductID); },
        [this](const OleVariant &v) { ProductID = v.toInt(); });
    addProperty(
        QStringLiteral("BaseLimited"), [this] { return OleVariant(BaseLimited); },
        [this](const OleVariant &v) { BaseLimited = v.toString(); });
    addMethod(QStringLiteral("CheckValue"), 5, [this](QList<OleVariant> &a) {
        return OleVariant(check(QStringLiteral("CheckValue"), a));
    });
    addMethod(QStringLiteral("QueryData"), 5, [this](QList<OleVariant> &a) {
        return OleVariant(check(QStringLiteral("QueryData"), a));
    });
    addMethod(QStringLiteral("QueryMaxSeq"), 7,
              [this](QList<OleVariant> &a) { return OleVariant(queryMaxSeq(a)); });
}

// CheckValue answers a record's values, QueryData every row; the checks
// themselves are the application server's.
bool TValidator::check(const QString &command, QList<OleVariant> &args)
{
    // args[0], args[1] and args[3] go to the server as the command's array, and trimmed args[2]
    // names the database.
    const OleVariant answer = m_context->server().Counter(
        command, OleVariant::arrayOf({ args[0].toString(), args[1].toString(), args[3] }),
        company(*m_context), args[2].toString().trimmed());
    // Written back even when blank, so a failed check also replaces the caller's variable.
    args[4].assignThrough(answer);
    return !answer.isBlank();
}

// QueryMaxSeq(Table, KeyFields, Values, DateText, ProgramID, DBName, var Answer):
// the next number after the program's numbering rule.
bool TValidator::queryMaxSeq(QList<OleVariant> &args)
{
    const OleVariant answer = m_context->server().Counter(
        QStringLiteral("QueryMaxSeq"),
        OleVariant::arrayOf({ args[0].toString(), args[1].toString(), args[2], args[3].toString(),
                              args[4].toString() }),
        company(*m_context), args[5].toString().trimmed());
    // Unlike check, a blank answer leaves args[6] as the caller passed it.
    if (answer.isBlank())
        return false;
    args[6].assignThrough(answer);
    return true;
}

// ---- lookup server -------------------------------------------------------------

TLookupServer::TLookupServer(std::shared_ptr<THostContext> context)
    : plat::AutomationBase(QStringLiteral("HaldenWorkCenter.Pellor"))
    , m_context(std::move(context))
{
    addMethod(QStringLiteral("F2GetData"), 1,
              [this](QList<OleVariant> &a) { return f2GetData(a); });
    addMethod(QStringLiteral("GetPhrase2"), 4,
              [this](QList<OleVariant> &a) { return OleVariant(getPhrase(a)); });
    addMethod(QStringLiteral("ShowCharaters"), 5, [](QList<OleVariant> &a) {
        TCharacterDialog dialog(a[2].toInt(), a[3].toBool(), WindowOfHandle(a[4]));
        if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty())
            return OleVariant();
        return OleVariant(dialog.Chosen());
    });
    addMethod(QStringLiteral("GetCalcValue"), 1, 2, [](QList<OleVariant> &a) {
        TCalculatorDialog dialog(a[0].toString(), WindowOfHandle(a.value(1)));
        if (dialog.exec() != QDialog::Accepted)
            return OleVariant();
        return OleVariant(dialog.Value());
    });
}

OleVariant TLookupServer::f2GetData(QList<OleVariant> &args)
{
    // Only a few positions are read here: 0 the table, 3 a dialog flag, 7 the owner handle and 13
    // the caption. The whole list still goes to the server.
    const QList<OleVariant> p = listOf(args[0]);
    const QString table = p.value(0).toString().trimmed();
    if (table.isEmpty())
        throw EHostError(QStringLiteral("查询窗口需要资料表名称"));
    OleVariant request = OleVariant::fromList(p);
    QList<OleVariant> call { OleVariant::byRef(request) };
    const OleVariant rows
        = m_context->server().LookupModule().toObject()->invoke(QStringLiteral("F2GetData"), call);
    const QString caption = p.value(13).toString().trimmed();
    // With an empty caption the table name is used, e.g. table "ITEM" gives the title "ITEM查询".
    TLookupDialog dialog(QStringLiteral("%1查询").arg(caption.isEmpty() ? table : caption), rows,
                         p.value(3).toBool(), WindowOfHandle(p.value(7)));
    OleVariant result;
    if (dialog.exec() == QDialog::Accepted)
        result = dialog.Chosen();
    // Written back even on cancel, so the caller's request variable then holds an empty value.
    args[0].assignThrough(result);
    return result;
}

QStringList TLookupServer::LoadPhrases(const QString &user, const QString &company)
{
    const OleVariant doc = m_context->server().Counter(
        QStringLiteral("GetUserDefine"),
        OleVariant::arrayOf({ company, user, AllPrograms, PhraseSection }), company,
        m_context->Login.DBName);
    QStringList phrases;
    QXmlStreamReader xml(doc.toString());
    // readNextStartElement descends into elements. Anything other than the phrase section is
    // skipped whole, while the section is entered so its List child is reached. A document that is
    // empty or does not parse gives no phrases.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"List") {
            // SkipEmptyParts drops blank lines, so empty phrases do not survive a save and load.
            phrases = xml.readElementText().split(u'\n', Qt::SkipEmptyParts);
            break;
        }
        if (xml.name() != PhraseSection)
            xml.skipCurrentElement();
    }
    return phrases;
}

void TLookupServer::SavePhrases(const QString &user, const QString &company,
                                const QStringList &phrases)
{
    QStringList clean;
    // The list is stored as one newline-joined text, so breaks inside a phrase are removed;
    // "a\r\nb" is saved as "ab".
    for (const QString &p : phrases)
        clean << QString(p).remove(u'\n').remove(u'\r');
    m_context->server().Counter(
        QStringLiteral("SetUserDefine"),
        OleVariant::arrayOf({ company, user, AllPrograms, PhraseSection + QStringLiteral("/List"),
                              clean.join(u'\n') }),
        company, m_context->Login.DBName);
}

int TLookupServer::getPhrase(QList<OleVariant> &args)
{
    const QString user = args[0].toString().trimmed();
    const QString company = args[1].toString().trimmed();
    TPhraseDialog dialog(LoadPhrases(user, company), args[3].toString(), WindowOfHandle(args[2]));
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // Saved whether or not a phrase was chosen, so edits made in the dialog are kept even on
    // cancel.
    if (dialog.Changed())
        SavePhrases(user, company, dialog.Phrases());
    if (!chosen)
        return -1;
    args[3].assignThrough(dialog.Chosen());
    return 0;
}

// ---- counter -------------------------------------------------------------------

TCounter::TCounter(std::shared_ptr<THostContext> context)
    : plat::AutomationBase(QStringLiteral("HaldenWorkCenter.Counter"))
    , m_context(std::move(context))
{
    // The optional third argument is [company, database]. Either part, when empty or absent, falls
    // back to the login's; e.g. ["", "DB2"] uses the login company with DB2.
    addMethod(QStringLiteral("GETCOUNTER"), 2, 3, [this](QList<OleVariant> &a) {
        const QList<OleVariant> ctx = listOf(a.value(2));
        const QString companyID = ctx.value(0).toString().trimmed();
        const QString database = ctx.value(1).toString().trimmed();
        return m_context->server().Counter(
            a[0].toString(), a[1], companyID.isEmpty() ? m_context->Login.CompanyID : companyID,
            database.isEmpty() ? m_context->Login.DBName : database);
    });
    addMethod(QStringLiteral("GetSysInfo"), 0, 1, [this](QList<OleVariant> &a) {
        QString companyID = a.value(0).toString().trimmed();
        if (companyID.isEmpty())
            companyID = m_context->Login.CompanyID;
        // The company defaults to the login's, while the database is always the login's.
        return m_context->server().Counter(QStringLiteral("GetSysInfo"),
                                           OleVariant::arrayOf({ companyID }), companyID,
                                           m_context->Login.DBName);
    });
}

} // namespace halden
