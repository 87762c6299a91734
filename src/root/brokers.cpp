/*
 * Passes a program window's requests to the host automation object and to the validator, lookup
 * and counter objects the host hands out, and keeps the window's name=value setting lists. A
 * TBrokers belongs to a TKVForm and reads the code pages, window handle and broker hooks from it,
 * with fallbacks when there is no window. ConnectHostObjects runs once HostObject is set: it
 * fetches the other objects according to FetchFlags and loads the program info. Most calls then
 * check that their object is an automation object and return blank, false or -1 when it is not. A
 * message takes its text from the host, is converted between the two Chinese code pages by the UI
 * convert kind, is filled in by FormatArgs and is shown in a local dialog whose button captions
 * are replaced.
 */
#include "root/brokers.h"

#include "kernel/libstrs.h"
#include "kernel/orvaneini.h"
#include "kernel/release.h"
#include "language/languagetable.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/sysinfo.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/remote/automation.h"
#include "platform/widgets/stdcontrols.h"
#include "root/kvform.h"

#include <QAbstractButton>
#include <QApplication>

#include <memory>

namespace zami {

using plat::OleVariant;

namespace {

// TStrings.Values semantics: names match ignoring case, the first "=" ends
// the name.
int indexOfName(const QStringList &lines, const QString &name)
{
    // A linear scan that returns the first match, so a duplicated name only ever reaches its first
    // line. A line without "=" counts as a name in full.
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        const QStringView lineName = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString valueOf(const QStringList &lines, const QString &name)
{
    const int i = indexOfName(lines, name);
    if (i < 0)
        return {};
    const QString &line = lines.at(i);
    const qsizetype eq = line.indexOf(u'=');
    // A line that matched its whole text, with no "=", has an empty value rather than its name.
    return eq < 0 ? QString() : line.mid(eq + 1);
}

OleVariant call(const OleVariant &object, const QString &name, QList<OleVariant> args = {})
{
    // Calls the member by name on the automation object. Callers check isObject first, because
    // this dereferences the object without a check.
    return object.toObject()->invoke(name, args);
}

// The language tables convert bytes of the two Chinese code pages.
QString tableConvert(int kind, const QString &text)
{
    // Kind 1 encodes the text as Big5, maps the bytes through the language table and decodes them
    // as GBK. Kind 2 does the reverse. Any other kind, including 0 and 3, returns the text
    // unchanged.
    if (kind == 1)
        return plat::decodeFromCodePage(
            TableBig5ToGB(plat::encodeToCodePage(text, plat::CodePage::Big5)), plat::CodePage::Gbk);
    if (kind == 2)
        return plat::decodeFromCodePage(
            TableGBToBig5(plat::encodeToCodePage(text, plat::CodePage::Gbk)), plat::CodePage::Big5);
    return text;
}

// The error texts for ExecWork results -1 to -7, in that order. Each holds one %s, which
// ExecProgram fills with the program's name.
const char *const execProgramTexts[] = {
    "[%s]作业程序文档不存在!",
    "[%s]作业程序文档装入失败!",
    "[%s]作业程序启动时无法录入公用元件!",
    "[%s]作业程序启动时取作业权限错误!",
    "[%s]作业程序无运行作业权限!",
    "[%s]作业程序起始化错误!",
    "[%s]作业程序发生不可预知的错误!",
};

OleVariant elementOr(const OleVariant &array, int offset)
{
    // The offset counts from the array's lower bound, so a bound of 1 with offset 0 reads element
    // 1. An offset past the upper bound gives a blank value instead of an out-of-range read.
    const int index = array.lowBound(1) + offset;
    return index <= array.highBound(1) ? array.element(index) : OleVariant();
}

} // namespace

// The subset of the classic Format that coded messages use; the arguments
// are texts. A specifier is "%" [index ":"] ["-"] [width] ["." precision]
// followed by "s" or "d" (either case); "%%" is a percent sign. %s takes the
// text (at most `precision` characters); %d takes the text as an integer
// with at least `precision` digits, or the text itself when it is no integer.
// `width` pads with blanks, on the right after "-". An index moves to that
// argument. A specifier without its argument becomes empty, so a message
// never shows a bare "%s" or reads past the arguments; anything else after
// a "%" stays as written.
QString FormatArgs(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    // Reads ASCII digits only, because isDigit would also accept other Unicode digits. The value
    // is clamped at 100000 so that a long run of digits cannot overflow. Returns whether at least
    // one digit was read.
    auto readNumber = [&](qsizetype &pos, int &value) {
        const qsizetype start = pos;
        qint64 v = 0;
        while (pos < n && pattern.at(pos).isDigit() && pattern.at(pos).unicode() < 128) {
            v = std::min<qint64>(v * 10 + (pattern.at(pos).unicode() - '0'), 100000);
            ++pos;
        }
        value = int(v);
        return pos > start;
    };
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        // "%%" is consumed as a pair, so "100%%" gives "100%" and uses up no argument.
        if (i + 1 < n && pattern.at(i + 1) == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        qsizetype pos = i + 1;
        int number = 0;
        qsizetype index = -1;
        bool left = false;
        int width = -1;
        int precision = -1;
        // A leading number is an index only when ":" follows it; otherwise it is the width, and a
        // "-" after it is then not read as the alignment flag.
        if (readNumber(pos, number)) {
            if (pos < n && pattern.at(pos) == u':') {
                index = number;
                ++pos;
            } else {
                width = number;
            }
        }
        // Example: "%1:-5s|%d" with args {"a","7"}. The index 1 selects "7", "-5" left-pads it to
        // "7    ", and the following %d takes args[2], which is missing, so the result is "7
        // |".
        if (width < 0) {
            if (pos < n && pattern.at(pos) == u'-') {
                left = true;
                ++pos;
            }
            if (readNumber(pos, number))
                width = number;
        }
        if (pos < n && pattern.at(pos) == u'.') {
            ++pos;
            // A bare "." reads as precision 0, so "%.s" prints an empty text.
            precision = readNumber(pos, number) ? number : 0;
        }
        const QChar type = pos < n ? pattern.at(pos).toLower() : QChar();
        // Only the "%" is copied and scanning resumes at the next character, so "%x" comes out
        // unchanged as "%x".
        if (type != u's' && type != u'd') {
            out += c;
            ++i;
            continue;
        }
        // An index also moves the sequence on: after "%2:s" a plain "%s" takes argument 3.
        if (index >= 0)
            next = index;
        QString text = next < args.size() ? args.at(next) : QString();
        ++next;
        if (type == u's') {
            if (precision >= 0)
                text.truncate(precision);
        } else {
            bool ok = false;
            // Example: "%.3d" with "-7" gives the digits "7", padded to "007", and then "-007". A
            // text that is not an integer, such as "abc", passes through unchanged.
            const qlonglong value = text.trimmed().toLongLong(&ok);
            if (ok) {
                QString digits = QString::number(value < 0 ? -value : value);
                if (precision > digits.size())
                    digits.prepend(QString(precision - digits.size(), u'0'));
                text = value < 0 ? u'-' + digits : digits;
            }
        }
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
        // pos points at the type letter, so scanning resumes just after it.
        i = pos + 1;
    }
    return out;
}

TBrokers::TBrokers(TKVForm *owner)
    : plat::TComponent(owner)
    , m_window(owner)
{ }

TBrokers::~TBrokers() = default;

TBrokerWindow *TBrokers::brokerWindow() const
{
    return dynamic_cast<TBrokerWindow *>(m_window);
}

quintptr TBrokers::windowHandle() const
{
    // 0 when there is no owner window. ExecProgram, GetPhrase and ShowCharacters send this to the
    // host as the parent handle.
    return m_window ? quintptr(m_window->widget()->winId()) : 0;
}

QString TBrokers::uiCodePage() const
{
    // Without a window the UI code page comes from the ini settings, and the system code page from
    // the system's ANSI code page number.
    return m_window ? m_window->GetUICodePage() : TOrvaneIniC().UICodePage;
}

QString TBrokers::sysCodePage() const
{
    return m_window ? m_window->GetSysCodePage() : QString::number(plat::systemAnsiCodePage());
}

int TBrokers::uiConvertKind() const
{
    return m_window ? int(m_window->GetUIConvertKind()) : 0;
}

int TBrokers::windowProductID() const
{
    const TBrokerWindow *window = brokerWindow();
    // The window must also implement TBrokerWindow; otherwise the product ID is 3.
    return window ? window->WindowProductID() : 3;
}

// ---- setting tables -----------------------------------------------------------

void TBrokers::SetSystemValue(const QString &name, const QString &value)
{
    // An empty name is ignored. A match ignores case, so replacing a line also takes on the new
    // name's spelling, and a replaced line keeps its position in the list.
    if (name.isEmpty())
        return;
    const int i = indexOfName(SystemValues, name);
    // As a name=value list does: an empty value removes the line.
    if (value.isEmpty()) {
        if (i >= 0)
            SystemValues.removeAt(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i >= 0)
        SystemValues[i] = line;
    else
        SystemValues.append(line);
}

void TBrokers::GetSystemValue(const QString &name, QString &value) const
{
    // An empty name leaves value untouched, while a name that is not found clears it.
    if (!name.isEmpty())
        value = valueOf(SystemValues, name);
}

QString TBrokers::ServerValue(const QString &name) const
{
    return valueOf(ServerData, name);
}

// A negative limit stays: it means "all records" to the packet size it feeds.
int TBrokers::GetMaxRecordLimit() const
{
    bool ok = false;
    // The value is trimmed before parsing. For example, "25" gives 25, "100" gives 40, and text
    // that is not a number gives 0.
    const int limit = ServerValue(QStringLiteral("MAX_RECORD")).trimmed().toInt(&ok);
    return ok ? std::min(limit, 40) : 0;
}

// ---- host object ----------------------------------------------------------------

bool TBrokers::ConnectHostObjects()
{
    // Each object is fetched only when its flag is set and it is not held yet, so a second call
    // keeps the objects from the first.
    if (!HostObject.isObject())
        return false;
    try {
        const auto host = HostObject.toObject();
        if ((FetchFlags & ffValidator) && !Validator.isObject())
            Validator = host->getProperty(QStringLiteral("Com_Validator"));
        if ((FetchFlags & ffLookup) && !LookupObject.isObject())
            LookupObject = host->getProperty(QStringLiteral("Com_Pellor"));
        if ((FetchFlags & ffCounter) && !Counter.isObject())
            Counter = host->getProperty(QStringLiteral("Com_Counter"));
        LoadProgramInfo();
    } catch (const std::exception &) {
        // Objects fetched before the exception stay set, and so does ProgramName if
        // LoadProgramInfo had already filled it.
        for (int i = 0; i < 3; ++i)
            QApplication::beep();
        return false;
    }
    return true;
}

void TBrokers::GetMessageText(const QString &kind, const QString &code, QString &text) const
{
    // Cleared first, so without a host the caller gets an empty text instead of a stale one.
    text.clear();
    if (HostObject.isObject())
        text = call(HostObject, QStringLiteral("GetMessage"), { kind, code }).toString();
}

int TBrokers::GetVersionType() const
{
    if (!HostObject.isObject())
        return -1;
    // Exceptions from the property read are not caught here; productIDOr3 wraps this call for that
    // reason.
    return HostObject.toObject()->getProperty(QStringLiteral("VersionType")).toInt();
}

int TBrokers::GetProductID() const
{
    if (!HostObject.isObject())
        return -1;
    return HostObject.toObject()->getProperty(QStringLiteral("ProductID")).toInt();
}

// The host's product for the lookup server: a host that cannot say counts as 3.
int TBrokers::productIDOr3() const
{
    if (!HostObject.isObject())
        return 3;
    try {
        return GetProductID();
    } catch (const std::exception &) {
        return 3;
    }
}

int TBrokers::ExecProgram(const QString &programID, const OleVariant &param,
                          const OleVariant &options, OleVariant &result, bool showError)
{
    // Anything but an automation object is no host to start programs with.
    if (!HostObject.isObject())
        return -1;
    // The first argument packs user, company, program and parent window handle into one array.
    OleVariant q
        = OleVariant::arrayOf({ UserID, CompanyID, programID, OleVariant(qint64(windowHandle())) });
    // The host takes every argument by reference. param and options are passed as copies, so
    // whatever it writes into them is discarded, and only result reaches the caller.
    OleVariant paramRef = param;
    OleVariant optionsRef = options.isBlank()
        ? OleVariant::arrayOf({ OleVariant(0), OleVariant(4), OleVariant() })
        : options;
    // result is cleared first so that a call that writes nothing leaves it blank.
    OleVariant kind(2);
    result = OleVariant();
    const int rc
        = call(HostObject, QStringLiteral("ExecWork"),
               { OleVariant::byRef(q), OleVariant::byRef(paramRef), OleVariant::byRef(optionsRef),
                 OleVariant::byRef(kind), OleVariant::byRef(result) })
              .toInt();
    if (!showError || rc >= 0)
        return rc;
    // rc -1 selects the first text and rc -7 the last, through index -rc-1. Lower codes get an
    // empty text, so the message shows only its own wording.
    const QString text = rc >= -7 ? QString::fromUtf8(execProgramTexts[-rc - 1]) : QString();
    QString name;
    LookupProgramName(programID, name);
    const int kindOfUI = uiConvertKind();
    ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
            { FormatArgs(tableConvert(kindOfUI, text), { tableConvert(kindOfUI, name) }) });
    return rc;
}

// ---- validator --------------------------------------------------------------------

void TBrokers::prepareValidator()
{
    const auto validator = Validator.toObject();
    // An older validator may lack either property; the call itself decides.
    try {
        // Each property is set in its own try, so a validator that rejects ProductID still
        // receives BaseLimited.
        validator->setProperty(QStringLiteral("ProductID"), windowProductID());
    } catch (const std::exception &) { }
    try {
        validator->setProperty(QStringLiteral("BaseLimited"),
                               ServerValue(QStringLiteral("BaseLimited")));
    } catch (const std::exception &) { }
}

bool TBrokers::validatorCall(const QString &member, const QString &table, const QString &no,
                             OleVariant &keys, OleVariant &data)
{
    if (!Validator.isObject())
        return false;
    try {
        // prepareValidator runs before every call so that the validator sees the current product
        // and base limit settings.
        prepareValidator();
        // The validator writes back through the database name too; it must
        // not rewrite the login's.
        OleVariant dbName(DBName);
        return call(Validator, member,
                    { table, no, OleVariant::byRef(dbName), OleVariant::byRef(keys),
                      OleVariant::byRef(data) })
            .toBool();
    } catch (const std::exception &) {
        return false;
    }
}

bool TBrokers::ValidateValue(const QString &table, const QString &no, OleVariant &keys,
                             OleVariant &data)
{
    return validatorCall(QStringLiteral("CheckValue"), table, no, keys, data);
}

bool TBrokers::QueryValue(const QString &table, const QString &no, OleVariant &keys,
                          OleVariant &data)
{
    return validatorCall(QStringLiteral("QueryData"), table, no, keys, data);
}

void TBrokers::QueryMaxSeq(plat::TDataSet *dataSet, const QString &table, const QString &keyFields,
                           const QString &dateText, QString &result)
{
    // The default answer, which is also kept when there is no dataset or validator, when the call
    // returns false and when it throws.
    result = QStringLiteral("unKnow");
    if (!dataSet || !Validator.isObject())
        return;
    try {
        QList<OleVariant> values;
        // One current value per key field, in the order of keyFields with blanks skipped. A
        // trailing blank element follows. Example: "A, B" gives {A's value, B's value, blank}.
        for (const QString &field : keyFields.split(u',', Qt::SkipEmptyParts))
            values.append(dataSet->FieldByName(field.trimmed())->AsString());
        values.append(OleVariant());
        prepareValidator();
        // Each argument is a copy passed by reference, so the validator cannot rewrite ProgramID
        // or DBName.
        OleVariant tableRef(table), fieldsRef(keyFields), valuesRef = OleVariant::fromList(values),
                                                          dateRef(dateText), programRef(ProgramID),
                                                          dbRef(DBName), answer;
        const bool ok = call(Validator, QStringLiteral("QueryMaxSeq"),
                             { OleVariant::byRef(tableRef), OleVariant::byRef(fieldsRef),
                               OleVariant::byRef(valuesRef), OleVariant::byRef(dateRef),
                               OleVariant::byRef(programRef), OleVariant::byRef(dbRef),
                               OleVariant::byRef(answer) })
                            .toBool();
        if (ok)
            result = answer.toString();
    } catch (const std::exception &) {
        result = QStringLiteral("unKnow");
    }
}

// ---- counter ------------------------------------------------------------------------

void TBrokers::ExecServerCommand(const QString &name, const OleVariant &params, OleVariant &result)
{
    if (!Counter.isObject()) {
        result = OleVariant();
        return;
    }
    OleVariant nameRef(name);
    OleVariant paramsRef = params;
    // The company and the database name go along as a third array on every counter command.
    result = call(Counter, QStringLiteral("GETCOUNTER"),
                  { OleVariant::byRef(nameRef), OleVariant::byRef(paramsRef),
                    OleVariant::arrayOf({ CompanyID, DBName }) });
}

// The settings come as two rows, names and values, one column per setting.
// An answer of any other shape loads nothing.
bool TBrokers::LoadSystemValues()
{
    const OleVariant data = Counter.isObject()
        ? call(Counter, QStringLiteral("GetSysInfo"), { CompanyID })
        : OleVariant();
    if (data.isBlank())
        return false;
    // The array needs two dimensions and at least two rows in the first. Any extra rows are
    // ignored.
    if (data.dimCount() != 2 || data.highBound(1) - data.lowBound(1) < 1)
        return false;
    const int names = data.lowBound(1);
    // Example: bounds [0..1][0..2] give three settings, with names in row 0 and values in row 1.
    // Through SetSystemValue, an empty name is skipped and an empty value removes that setting.
    for (int i = data.lowBound(2); i <= data.highBound(2); ++i)
        SetSystemValue(data.element(names, i).toString(), data.element(names + 1, i).toString());
    return true;
}

void TBrokers::LookupProgramName(const QString &programID, QString &name)
{
    // The name stays the program ID when the counter, the query or the row shape fails.
    name = programID;
    const QString columns = QStringLiteral("MB002,MB011,MB012,MB013");
    OleVariant answer;
    // programID goes through SqlQuoted before it is placed into the statement text.
    ExecServerCommand(QStringLiteral("SimpleSQL"),
                      OleVariant::arrayOf({ QStringLiteral("SELECT %1 FROM ADMMB WHERE MB001=%2")
                                                .arg(columns, SqlQuoted(programID)),
                                            columns, DBName, QStringLiteral("N") }),
                      answer);
    if (!answer.isArray() || answer.dimCount() != 1 || answer.elementCount() == 0)
        return;
    const OleVariant row = answer.element(answer.lowBound(1));
    if (!row.isArray() || row.dimCount() != 1)
        return;
    // Column 1 (MB011) is used when the UI code page is 437, otherwise column 0 (MB002), following
    // the order of the columns list.
    const int column = uiCodePage() == QLatin1String("437") ? 1 : 0;
    if (row.lowBound(1) + column <= row.highBound(1))
        name = row.element(row.lowBound(1) + column).toString();
}

void TBrokers::LoadProgramInfo()
{
    // Only ProgramName is reset. ProgramNote and ProgramFlag keep their previous values when the
    // lookup fails.
    ProgramName.clear();
    OleVariant keys = OleVariant::arrayOf({ ProgramID, DBName });
    OleVariant data;
    if (!ValidateValue(QStringLiteral("ADMMB"), QStringLiteral("06"), keys, data))
        return;
    if (!data.isArray() || data.dimCount() != 1 || data.elementCount() == 0)
        return;
    ProgramName = elementOr(data, 0).toString();
    ProgramNote = elementOr(data, 1).toString();
    // The flag is true only for exactly "Y". A blank or missing element gives false.
    ProgramFlag = elementOr(data, 7).toString() == QLatin1String("Y");
    // Element 9 replaces the name only when the record has more than 9 elements and the UI code
    // page is 437.
    if (data.elementCount() > 9 && uiCodePage() == QLatin1String("437"))
        ProgramName = elementOr(data, 9).toString();
}

// ---- lookup server -------------------------------------------------------------------

void TBrokers::OpenLookupWindow(const QString &table, const QString &no, const OleVariant &keys,
                                const QString &where, bool option3, bool option9,
                                const QString &spare, quintptr handle, const QString &text3,
                                const QString &text2, const QString &text1, OleVariant &result)
{
    Q_UNUSED(spare);
    TBrokerWindow *window = brokerWindow();
    const QString baseLimited = ServerValue(QStringLiteral("BaseLimited"));
    // The window's lookup hand-shake: another window collects the lookup's
    // parameters, or hands back the record chosen there.
    if (!isRelease7() && window) {
        // State 1 stores the parameters on the window and leaves result untouched. State 2 returns
        // the record the window holds. Any other state falls through to the lookup server.
        switch (window->WindowLookupState()) {
        case 1: {
            // When text3 is empty all three texts are sent empty, even if text2 or text1 hold
            // something.
            const bool texts = !text3.isEmpty();
            window->SetWindowLookupParam(OleVariant::arrayOf(
                { table, no, keys, OleVariant(1), where, DBName, productIDOr3(),
                  texts ? text3 : QString(), texts ? text2 : QString(), texts ? text1 : QString(),
                  baseLimited, QString(), QString(), QStringLiteral("9") }));
            return;
        }
        case 2:
            result = window->WindowLookupResult();
            return;
        default:
            break;
        }
    }
    // A window without TBrokerWindow gives default rights, so both rights flags below are false.
    const TDetailRights rights = window ? window->WindowDetailRights() : TDetailRights();
    OleVariant param = OleVariant::arrayOf({
        table,
        no,
        keys,
        option3,
        where,
        CompanyID,
        DBName,
        OleVariant(qint64(handle ? handle : windowHandle())),
        OleVariant(1),
        option9,
        productIDOr3(),
        text3,
        text2,
        text1,
        baseLimited,
        rights.test(33) || rights.test(35),
        rights.test(32) || rights.test(34),
        HostObject,
        UserID,
    });
    // The parameter array is built before this check, so productIDOr3 is queried even when there
    // is no lookup object.
    if (!LookupObject.isObject()) {
        result = OleVariant();
        return;
    }
    result = call(LookupObject, QStringLiteral("F2GetData"), { OleVariant::byRef(param) });
}

void TBrokers::GetPhrase(QString &text, QString &phrase)
{
    phrase.clear();
    if (!LookupObject.isObject())
        return;
    OleVariant textRef(text);
    const int rc = call(LookupObject, QStringLiteral("GetPhrase2"),
                        { UserID, CompanyID, OleVariant(qint64(windowHandle())),
                          OleVariant::byRef(textRef) })
                       .toInt();
    // The text is written back whatever the result, but phrase is set only when rc is zero or
    // above.
    text = textRef.toString();
    if (rc >= 0)
        phrase = text;
}

void TBrokers::ShowCharacters(int kind, bool flag, const QString &user, const QString &company,
                              quintptr handle, OleVariant &result)
{
    if (!LookupObject.isObject()) {
        result = OleVariant();
        return;
    }
    // An empty user or company falls back to the login's own, and a zero handle to the owner
    // window's. The handle is sent as decimal text.
    result = call(LookupObject, QStringLiteral("ShowCharaters"),
                  { user.isEmpty() ? UserID : user, company.isEmpty() ? CompanyID : company, kind,
                    flag, QString::number(handle ? handle : windowHandle()) });
}

// ---- messages ------------------------------------------------------------------------

// Kinds: "T" error with Yes, No, Cancel, Yes to all, showing the "E" text and
// asking whether to go on; "C" warning with OK, Cancel; "D" warning with Yes,
// No, Cancel; "E" error and "I" information with OK; "Q" confirmation with
// OK, Cancel; "W" warning with OK, Cancel that abandons the operation unless
// answered OK; any other kind a plain dialog with OK.
int TBrokers::ShowMsg(const QString &kind, const QString &code, const QStringList &args,
                      int codePage, bool abortOnCancel, plat::TMsgDlgBtn defaultButton)
{
    Q_UNUSED(codePage);
    // "T" reads the "E" text and adds the question below it, so both kinds share one message code.
    const bool continuation = kind == QLatin1String("T");
    QString text;
    GetMessageText(continuation ? QStringLiteral("E") : kind, code, text);
    const int convertKind = uiConvertKind();
    text = tableConvert(convertKind, text);
    // The extra blanks are added before FormatArgs, together with a trailing blank, so they stay
    // at the end of the message body.
    if (uiCodePage() == QLatin1String("950") || sysCodePage() == QLatin1String("950"))
        text += QStringLiteral("    ");
    text = FormatArgs(text + u' ', args);
    if (continuation)
        text += QStringLiteral("\r\n") + tableConvert(convertKind, QStringLiteral("是否继续?"));

    plat::TMsgDlgType type = plat::mtCustom;
    plat::TMsgDlgButtons buttons = { plat::mbOK };
    if (continuation) {
        type = plat::mtError;
        buttons = { plat::mbYes, plat::mbNo, plat::mbCancel, plat::mbYesToAll };
    } else if (kind == QLatin1String("C") || kind == QLatin1String("W")) {
        type = plat::mtWarning;
        buttons = { plat::mbOK, plat::mbCancel };
    } else if (kind == QLatin1String("D")) {
        type = plat::mtWarning;
        buttons = { plat::mbYes, plat::mbNo, plat::mbCancel };
    } else if (kind == QLatin1String("E")) {
        type = plat::mtError;
    } else if (kind == QLatin1String("I")) {
        type = plat::mtInformation;
    } else if (kind == QLatin1String("Q")) {
        type = plat::mtConfirmation;
        buttons = { plat::mbOK, plat::mbCancel };
    }
    // The answer is the dialog's modal result, such as mrOk or mrCancel, and ShowMsg returns it
    // unchanged.
    const int answer = LocalMessageDlg(text, type, buttons, convertKind, defaultButton);
    // The hook runs after every dialog, also the one that abandons the operation.
    if (TBrokerWindow *window = brokerWindow())
        window->AfterMessage();
    // The abandon only happens for "W" with abortOnCancel set; every other case returns the answer
    // instead.
    if (kind == QLatin1String("W") && answer != plat::mrOk && abortOnCancel)
        throw plat::EAbort();
    return answer;
}

int TBrokers::LocalMessageDlg(const QString &text, plat::TMsgDlgType type,
                              const plat::TMsgDlgButtons &buttons, int convertKind,
                              plat::TMsgDlgBtn defaultButton)
{
    std::unique_ptr<plat::TForm> dialog(
        CreateLocalMessageDlg(text, type, buttons, convertKind, defaultButton));
    // The unique_ptr deletes the dialog once ShowModal returns, including when it throws.
    return dialog->ShowModal();
}

plat::TForm *TBrokers::CreateLocalMessageDlg(const QString &text, plat::TMsgDlgType type,
                                             const plat::TMsgDlgButtons &buttons, int convertKind,
                                             plat::TMsgDlgBtn defaultButton) const
{
    QString shown = text;
    // The extra trailing blanks are added unless the convert kind is 0 and the system code page is
    // GBK.
    if (convertKind != 0 || plat::systemAnsiCodePage() != plat::CodePage::Gbk)
        shown += QStringLiteral("      ");
    std::unique_ptr<plat::TForm> dialog(plat::CreateMessageDialog(shown, type, buttons));
    if (m_window)
        dialog->SetCaption(m_window->Caption());
    const bool english = uiCodePage() == QLatin1String("437");
    const QString defaultName = plat::buttonName(defaultButton);
    plat::TBitBtn *defaultBtn = nullptr;
    QList<QWidget *> others;
    // Only TBitBtn components are touched. Their captions are replaced unless the UI code page is
    // 437, and kind 2 also converts them.
    for (plat::TComponent *component : dialog->Components()) {
        auto *button = qobject_cast<plat::TBitBtn *>(component);
        if (!button)
            continue;
        if (!english) {
            QString caption = ButtonCaption(button->Name());
            if (convertKind == 2)
                caption = tableConvert(2, caption);
            button->SetCaption(caption);
        }
        // Without the named button the dialog has no default: Return then
        // answers nothing, which is safer than a guess.
        const bool isDefault = button->Name() == defaultName;
        button->SetDefault(isDefault);
        if (isDefault)
            defaultBtn = button;
        else
            others.append(button->widget());
    }
    if (defaultBtn) {
        // First in the tab chain and holding the focus when the dialog opens.
        QWidget *previous = defaultBtn->widget();
        // The default button comes first, then the other buttons in the order the dialog lists its
        // components.
        for (QWidget *other : std::as_const(others)) {
            QWidget::setTabOrder(previous, other);
            previous = other;
        }
        defaultBtn->widget()->setFocus();
    }
    dialog->Font()->SetName(QStringLiteral("SimSun"));
    // Convert kinds 2 and 3 get charset 136, and all other kinds get 134.
    dialog->Font()->SetCharset(convertKind == 2 || convertKind == 3 ? 136 : 134);
    // Ownership passes to the caller. Until this line, the unique_ptr frees the dialog if any
    // earlier step throws.
    return dialog.release();
}

} // namespace zami
