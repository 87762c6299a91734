/*
 * Turns query-builder input into SQL text: WHERE conditions, ORDER BY lists and the field lists
 * the builder shows to pick from. The field lists come from a dataset's fields, with each field
 * matched to an expression in the query's select list. BuildGridFieldList fills the
 * TRecordInfoList that RowCondition and GridCondition later search by display label.
 * AddAdvancedCondition adds one condition at a time to free text, and SortList and BodyWhere serve
 * the same page. DoCondition chooses between the two pages, and QueryOrder falls back to the key
 * fields when no order is given.
 */
#include "query/qbecondition.h"

#include "kernel/knlradical.h"
#include "kernel/libstrs.h"
#include "platform/data/dataset.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace zami {

namespace {

// The separator between a shown caption or label and the code or column it stands for, in operator
// lines and pick list lines.
const QString Tab = QStringLiteral("\t");

// The attachment table is recognised by its name alone, in any letter case.
bool isAttachTable(const QString &tableName)
{
    return tableName.compare(QLatin1String("ATTACH"), Qt::CaseInsensitive) == 0;
}

// Column names of the system end in a two-digit sequence ("MA001"); such a column belongs to
// the main table itself.
bool endsInSequence(const QString &fieldName)
{
    // Only the last two characters are read. "MA001" gives 1 and counts, "MA000" gives 0 and does
    // not, and "NAME" fails to parse.
    bool ok = false;
    const int value = fieldName.right(2).toInt(&ok);
    return ok && value > 0;
}

// An empty table name leaves the column bare. Example: ("T", "A") gives "T.A", and ("", "A") gives
// "A".
QString qualified(const QString &tableName, const QString &fieldName)
{
    return tableName.isEmpty() ? fieldName : tableName + u'.' + fieldName;
}

// Audit columns are matched without regard to case. BuildAdvancedFieldList moves them to the end
// of its list.
bool isAuditColumn(const QString &fieldName)
{
    static const QStringList audit
        = { QStringLiteral("COMPANY"),     QStringLiteral("CREATOR"),  QStringLiteral("USR_GROUP"),
            QStringLiteral("CREATE_DATE"), QStringLiteral("MODIFIER"), QStringLiteral("MODI_DATE"),
            QStringLiteral("FLAG") };
    return audit.contains(fieldName, Qt::CaseInsensitive);
}

// These attachment columns keep their plain names in the advanced field list, but only when the
// table is the attachment table.
bool isAttachColumn(const QString &fieldName)
{
    static const QStringList columns
        = { QStringLiteral("Parent"),   QStringLiteral("KeyValues"), QStringLiteral("CompanyID"),
            QStringLiteral("UserID"),   QStringLiteral("Type"),      QStringLiteral("SeqNo"),
            QStringLiteral("FileName"), QStringLiteral("DocID"),     QStringLiteral("Revision"),
            QStringLiteral("AddDate"),  QStringLiteral("AddTime"),   QStringLiteral("KeyFields") };
    return columns.contains(fieldName, Qt::CaseInsensitive);
}

// Only these two audit columns hold a date with a time. AddAdvancedCondition compares just the
// first 8 characters of them.
bool isAuditDate(const QString &fieldName)
{
    return fieldName.compare(QLatin1String("CREATE_DATE"), Qt::CaseInsensitive) == 0
        || fieldName.compare(QLatin1String("MODI_DATE"), Qt::CaseInsensitive) == 0;
}

// Shown value to stored value; a line without a TAB shows what it stores.
QString translated(const QString &value, const QStringList &valueList)
{
    // Returns the first line whose shown part matches exactly. Example: with "Yes\tY", "Yes" gives
    // "Y". When no line matches, the value is returned unchanged.
    for (const QString &line : valueList) {
        const qsizetype tab = line.indexOf(u'\t');
        const QString shown = tab < 0 ? line : line.left(tab);
        if (shown == value)
            return tab < 0 ? line : line.mid(tab + 1);
    }
    return value;
}

QStringList operatorLines(const QString &lines)
{
    QStringList result;
    // Splits on LF and strips a trailing CR, so both CRLF and LF line ends work. Blank lines are
    // dropped.
    for (QString line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            result << line;
    }
    return result;
}

// The grid writes these codes into the SQL text; any other operator text would go there as
// typed, so rows naming one give nothing.
const QStringList &knownCodes()
{
    static const QStringList codes
        = { QStringLiteral("="),     QStringLiteral(">="),    QStringLiteral("<="),
            QStringLiteral(">"),     QStringLiteral("<"),     QStringLiteral("<>"),
            QStringLiteral("LLIKE"), QStringLiteral("RLIKE"), QStringLiteral("ILIKE"),
            QStringLiteral("IN") };
    return codes;
}

// The pattern a LIKE code makes of a value; empty code when it is no LIKE code.
bool likePattern(const QString &code, const QString &value, QString &pattern)
{
    // Returns false and leaves pattern untouched for every non-LIKE code. Example: "LLIKE" with
    // "ab" gives "ab%", "RLIKE" gives "%ab", and "ILIKE" gives "%ab%".
    if (code == QLatin1String("LLIKE"))
        pattern = value + u'%';
    else if (code == QLatin1String("RLIKE"))
        pattern = u'%' + value;
    else if (code == QLatin1String("ILIKE"))
        pattern = u'%' + value + u'%';
    else
        return false;
    return true;
}

QString normalisedLogic(const QString &logic)
{
    // Anything other than OR, including an empty or unknown word, becomes AND.
    return logic.trimmed().compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("OR")
        : QStringLiteral("AND");
}

// The select list's items, "alias=expression" turned into "expression alias" so that every
// item has its expression in front.
QStringList selectItems(const QString &selectList)
{
    QStringList items;
    // A blank list gives no items, so GridColumnExpression then sees an empty select.
    if (selectList.trimmed().isEmpty())
        return items;
    for (const QString &piece : selectList.split(u',')) {
        QString item = piece.trimmed();
        // Only the first '=' splits an item. Example: "Total=SUM(X)" becomes "SUM(X) Total". An
        // alias containing a space leaves the item as typed.
        const qsizetype equals = item.indexOf(u'=');
        if (equals >= 0) {
            const QString alias = item.left(equals).trimmed();
            if (!alias.contains(u' '))
                item = item.mid(equals + 1).trimmed() + u' ' + alias;
        }
        items << item;
    }
    return items;
}

// Expressions are looked up in the list in that form too.
QString expressionFirst(const QString &selectList)
{
    // Joined with ", " so that GridColumnExpression can find the text between the previous comma
    // and a field name.
    return selectItems(selectList).join(QStringLiteral(", "));
}

QStringList commaList(const QString &text)
{
    QStringList result;
    // Blank pieces are skipped, so "A,,B" gives two keys. This keeps head and body keys paired by
    // position in BodyWhere.
    for (const QString &piece : text.split(u',')) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

} // namespace

// Currency, BCD and Largeint count as numbers here but not in IsUnquotedType. The advanced page
// therefore quotes them while the grid page writes them bare.
TFieldClass FieldTypeClass(plat::TFieldType type)
{
    switch (type) {
    case plat::ftString:
    case plat::ftFixedChar:
    case plat::ftWideString:
        return fcText;
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftFloat:
    case plat::ftCurrency:
    case plat::ftBCD:
    case plat::ftBytes:
    case plat::ftLargeint:
        return fcNumber;
    default:
        return fcNone;
    }
}

// Only these types are written without quotes by AddAdvancedCondition, and they must pass
// QueryNumberText.
bool IsUnquotedType(plat::TFieldType type)
{
    switch (type) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftFloat:
    case plat::ftBytes:
        return true;
    default:
        return false;
    }
}

void TRecordInfoList::Add(const QString &fieldName, std::unique_ptr<TRecordInfo> info)
{
    // Duplicate names are kept. FindByLabel returns the first entry with a matching label.
    m_entries.push_back({ fieldName, std::move(info) });
}

QString TRecordInfoList::Strings(int index) const
{
    const Entry &entry = m_entries.at(index);
    // Gives "name=label", for example "QTY=Quantity".
    return entry.FieldName + u'=' + entry.Info->DisplayLabel;
}

TRecordInfo *TRecordInfoList::FindByLabel(const QString &label) const
{
    // Only the wanted label is trimmed here. Stored labels are trimmed by BuildGridFieldList when
    // they are added.
    const QString wanted = label.trimmed();
    for (const Entry &entry : m_entries)
        if (entry.Info->DisplayLabel.compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.Info.get();
    return nullptr;
}

QString DefaultOperatorLines()
{
    // Each line pairs a caption with one of the codes in knownCodes, separated by a TAB. Lines end
    // in CRLF, which operatorLines strips.
    return QStringLiteral("等于\t=\r\n"
                          "大于或等于\t>=\r\n"
                          "小于或等于\t<=\r\n"
                          "大于\t>\r\n"
                          "小于\t<\r\n"
                          "不等于\t<>\r\n"
                          "起始于\tLLIKE\r\n"
                          "终止于\tRLIKE\r\n"
                          "包含\tILIKE\r\n"
                          "存在于\tIN");
}

QStringList OperatorCaptions(const QString &lines)
{
    QStringList captions;
    // Captions are taken in line order, so index i of the result matches line i of the text.
    for (const QString &line : operatorLines(lines))
        captions << GetToken(line, Tab, 1);
    return captions;
}

QString LookupCode(const QString &caption, const QString &lines)
{
    // When no line has this caption, the caption itself is returned. A typed code such as "=" is
    // then still accepted by RowCondition.
    for (const QString &line : operatorLines(lines))
        if (GetToken(line, Tab, 1) == caption)
            return GetToken(line, Tab, 2);
    return caption;
}

bool FindWholeWord(const QString &word, const QString &list)
{
    // Only the first occurrence is tested. Example: "A" in "AB, A" is found at 0, followed by 'B',
    // so the result is false.
    if (word.isEmpty())
        return false;
    const qsizetype at = list.indexOf(word);
    if (at < 0)
        return false;
    // Boundaries are CR, LF, space and comma, matching the ", " joins of expressionFirst and the
    // line breaks of the condition text.
    const auto isBoundary
        = [](QChar c) { return c == u'\r' || c == u'\n' || c == u' ' || c == u','; };
    const qsizetype end = at + word.size();
    return (at == 0 || isBoundary(list.at(at - 1)))
        && (end == list.size() || isBoundary(list.at(end)));
}

QString QueryDateToYMD(const QString &text, int layoutKind, const QString &separator)
{
    // Blank input gives an empty string, which makes RowCondition drop the row.
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return {};
    // An unparsable piece reads as -1, so a typed "-1" is rejected as well.
    const auto readPiece = [](const QString &piece) -> qint64 {
        bool ok = false;
        const int value = piece.trimmed().toInt(&ok);
        return ok ? value : -1;
    };
    const qint64 first = readPiece(CutToken(rest, separator));
    const qint64 second = readPiece(CutToken(rest, separator));
    // The third piece is all that is left: a fourth piece makes it unreadable.
    const qint64 third = readPiece(rest);
    if (first == -1 || second == -1 || third == -1)
        return {};
    qint64 year = 0, month = 0, day = 0;
    // Layouts 4 and 5 add 1911 to the first piece. Any other layout number gives an empty result.
    switch (layoutKind) {
    case 1:
        year = first, month = second, day = third;
        break;
    case 2:
        month = first, day = second, year = third;
        break;
    case 3:
        day = first, month = second, year = third;
        break;
    case 4:
    case 5:
        year = first + 1911, month = second, day = third;
        break;
    default:
        return {};
    }
    // The .2 precision zero-pads month and day. Example: "2024/3/5" with layout 1 and "/" gives
    // "20240305". The ranges of month and day are not checked.
    return QString::asprintf("%lld%.2lld%.2lld", year, month, day);
}

std::optional<QString> QueryNumberText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    double value = trimmed.toDouble(&ok);
    // An overflowing value such as "1e400" parses to infinity and is refused.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        value = 0; // no "-0"
    // 'g' with 15 digits gives, for example, "+007" as "7", "0.00001" as "1e-05" and "1e20" as
    // "1e+20".
    QString result = QString::number(value, 'g', 15);
    // Exponents as "1E20" and "1E-5": no plus sign, no leading zeros.
    const qsizetype e = result.indexOf(u'e');
    if (e >= 0) {
        // Rewrites "1e-05" as "1E-5" and "1e+20" as "1E20".
        const QString mantissa = result.left(e);
        const int exponent = result.mid(e + 1).toInt();
        result = mantissa + u'E' + QString::number(exponent);
    }
    return result;
}

QString AttachSelectList()
{
    // A fixed select list of aliased columns from the attachment query.
    return QStringLiteral("KVRMA.MA002 UserName, ADM.MB002 ProgName, KVR.MB002 CompanyName, "
                          "DMS.Status, DMS.DocName, DMS.DocType, DMS.Description");
}

std::optional<QString> GridColumnExpression(const QString &fieldName, const QString &tableName,
                                            const QString &selectList)
{
    // Attachment columns and sequence-named columns skip the select-list lookup and are qualified
    // with the table name.
    if (isAttachTable(tableName) || endsInSequence(fieldName))
        return qualified(tableName, fieldName);
    const QString select = expressionFirst(selectList);
    // A plain substring search. It finds the first place the field name occurs in the
    // expression-first list.
    const qsizetype at = fieldName.isEmpty() ? -1 : select.indexOf(fieldName);
    if (at >= 0) {
        const QString before = select.left(at);
        // Example: the select "A=X.B, C" becomes "X.B A, C". For field "A" the text before it is
        // "X.B ", giving "X.B". For field "C" the text after the last comma is blank, so "C" is
        // returned.
        const QString expression = before.mid(before.lastIndexOf(u',') + 1).trimmed();
        // A plain column at the very start of the list has nothing in front of it.
        return expression.isEmpty() ? fieldName : expression;
    }
    // With no select list, other columns get no expression, and BuildGridFieldList leaves them out
    // of the grid page.
    if (select.isEmpty())
        return std::nullopt;
    return qualified(tableName, fieldName);
}

QStringList BuildGridFieldList(const plat::TDataSet *dataSet, const QString &tableName,
                               const QString &selectList, const TGridFieldOptions &options,
                               TRecordInfoList &list)
{
    // The list is cleared even when there is no dataset, so stale field info is not left behind.
    list.Clear();
    QStringList pickList;
    if (!dataSet)
        return pickList;
    for (const plat::TField *field : dataSet->Fields()) {
        // Only visible data fields of a text or number class are offered. Date, boolean and blob
        // fields are not.
        if (!field->IsDataField() || !field->Visible()
            || FieldTypeClass(field->DataType()) == fcNone)
            continue;
        const QString name = field->FieldName();
        const std::optional<QString> expression = GridColumnExpression(name, tableName, selectList);
        if (!expression)
            continue;
        auto info = std::make_unique<TRecordInfo>();
        info->DisplayLabel = field->DisplayLabel().trimmed();
        info->ColumnExpression = *expression;
        info->FieldType = field->DataType();
        const TTextHandlers handlers
            = options.TextHandlers ? options.TextHandlers(field) : TTextHandlers::None;
        // A field whose name is found within the text "CREATE_DATE,MODI_DATE", or whose handler is
        // Date, gets the date mask. RowCondition later compares this mask with the settings' masks
        // to choose a conversion.
        if ((!name.isEmpty() && QStringLiteral("CREATE_DATE,MODI_DATE").contains(name))
            || handlers == TTextHandlers::Date)
            info->EditMask = options.DateEditMask;
        else if (handlers == TTextHandlers::YearMonth)
            info->EditMask = options.YearMonthEditMask;
        info->IsCheckBox = dataSet->ControlType(name).Type.compare(QLatin1String("CheckBox"),
                                                                   Qt::CaseInsensitive)
            == 0;
        // The value list lets RowCondition turn a shown value into the stored one.
        if (options.ValueList)
            info->ValueList = options.ValueList(field);
        const QString label = info->DisplayLabel;
        list.Add(name, std::move(info));
        // Each pick line is "label TAB field name". The label can be changed by the caller's
        // PickListLabel.
        pickList << (options.PickListLabel ? options.PickListLabel(label) : label) + Tab + name;
    }
    return pickList;
}

int AdvancedLabelWidth(int codePage)
{
    // The label column is narrower for code pages 936 and 950 and 22 characters wide for the rest.
    return codePage == 936 || codePage == 950 ? 14 : 22;
}

TAdvancedFieldList
BuildAdvancedFieldList(const plat::TDataSet *dataSet, const QString &tableName,
                       const QString &selectList, int codePage,
                       const std::function<QString(const QString &)> &convertLabel)
{
    TAdvancedFieldList result;
    if (!dataSet)
        return result;
    const QStringList items = selectItems(selectList);
    const int width = AdvancedLabelWidth(codePage);
    // Fields are collected in two groups and then joined with the audit group last. Items and
    // Names stay parallel by index.
    struct Group
    {
        QStringList Items, Names;
    } main, audit;
    for (const plat::TField *field : dataSet->Fields()) {
        if (!field->IsDataField())
            continue;
        const QString name = field->FieldName();
        QString label = field->DisplayLabel().trimmed();
        if (convertLabel)
            label = convertLabel(label);
        label = PadRight(label, width);
        Group *group = &main;
        QString second = name;
        // Audit columns are listed whatever their visibility.
        if (isAuditColumn(name)) {
            group = &audit;
        } else if ((field->Visible() && endsInSequence(name))
                   || (isAttachTable(tableName) && isAttachColumn(name))) {
        } else if (field->Visible() && !items.isEmpty()) {
            // The first item containing the name supplies the expression written before " name".
            // Example: item "X.B A" with field "A" gives "X.B".
            for (const QString &item : items) {
                if (!item.contains(name))
                    continue;
                // An item naming the field without an alias in front of it leaves the name.
                const qsizetype at = item.indexOf(u' ' + name);
                if (at > 0)
                    second = item.left(at);
                break;
            }
        } else {
            // Non-audit fields that are invisible, or any of them when there are no select items,
            // are dropped.
            continue;
        }
        // A visible field with no matching item still appears, paired with its own name.
        group->Items << label + Tab + second;
        group->Names << name;
    }
    result.Items = main.Items + audit.Items;
    result.FieldNames = main.Names + audit.Names;
    return result;
}

QString RowCondition(const TConditionRow &row, const TRecordInfoList &list,
                     const QString &operatorLines, const TQuerySettings &settings)
{
    const QString label = row.Field.trimmed();
    const QString caption = row.Operator.trimmed();
    QString value = row.Value;
    // A row missing a field, an operator or a non-blank value gives nothing, and GridCondition
    // skips it.
    if (label.isEmpty() || caption.isEmpty() || value.trimmed().isEmpty())
        return {};
    const TRecordInfo *info = list.FindByLabel(label);
    if (!info)
        return {};
    // The code is upper-cased before the lookup, so "like" typed as a caption still matches "LIKE"
    // forms only if spelt as one of the codes.
    const qsizetype known = knownCodes().indexOf(LookupCode(caption, operatorLines).toUpper());
    if (known < 0)
        return {};
    const QString code = knownCodes().at(known);
    const bool isIn = code == QLatin1String("IN");
    // An IN value is translated piece by piece below instead of as a whole.
    if (!isIn)
        value = translated(value, info->ValueList);
    if (!info->EditMask.isEmpty()) {
        // A failed date conversion gives an empty value, which drops the row.
        if (info->EditMask == settings.DateEditMask)
            value = QueryDateToYMD(value, settings.DateStyle, settings.DateSeparator);
        else if (info->EditMask == settings.YearMonthEditMask)
            value = TextToYearMonth(value, settings.DateStyle, settings.DateSeparator);
    }
    if (value.isEmpty())
        return {};
    const TFieldClass fieldClass = FieldTypeClass(info->FieldType);
    if (fieldClass == fcNone)
        return {};
    // A number value is normalised by QueryNumberText. Example: "+5.0" becomes "5", and "abc"
    // drops the row.
    if (fieldClass == fcNumber && !isIn) {
        const std::optional<QString> number = QueryNumberText(value);
        if (!number)
            return {};
        value = *number;
    }
    QString condition;
    if (isIn) {
        QStringList pieces;
        for (const QString &raw : value.split(u',')) {
            const QString piece = raw.trimmed();
            if (fieldClass == fcText) {
                // Empty pieces such as the middle of "a,,b" are quoted as empty strings rather
                // than dropped.
                pieces << SqlQuoted(piece.isEmpty() ? piece : translated(piece, info->ValueList));
            } else {
                // Written without quotes: each piece must be a number or the row gives nothing.
                const std::optional<QString> number = QueryNumberText(piece);
                if (!number)
                    return {};
                pieces << *number;
            }
        }
        if (pieces.isEmpty())
            return {};
        // Example: field "T.ID" with "1, 2" gives "T.ID IN (1,2)".
        condition = info->ColumnExpression + u' ' + code + QStringLiteral(" (") + pieces.join(u',')
            + u')';
    } else {
        QString pattern;
        QString operation = code;
        // LIKE codes always quote their pattern, even on number fields. Other codes quote only
        // text values.
        if (likePattern(code, value, pattern)) {
            operation = QStringLiteral("like");
            value = SqlQuoted(pattern);
        } else if (fieldClass == fcText) {
            value = SqlQuoted(value);
        }
        condition = info->ColumnExpression + u' ' + operation + u' ' + value;
    }
    // Example: "T.QTY >= 5 AND". The trailing logic word is what GridCondition splits off.
    return condition.trimmed() + u' ' + normalisedLogic(row.Logic);
}

QString GridCondition(const QList<TConditionRow> &rows, const TRecordInfoList &list,
                      const QString &operatorLines, const TQuerySettings &settings)
{
    QString result;
    for (const TConditionRow &row : rows) {
        const QString text = RowCondition(row, list, operatorLines, settings);
        if (text.isEmpty())
            continue;
        // The last three characters are the logic word. Example: "A = 1 AND" becomes " (A = 1 )
        // AND", and "A = 1 OR" becomes " (A = 1)  OR".
        result += QStringLiteral(" (") + text.left(text.size() - 3) + QStringLiteral(") ")
            + text.right(3);
    }
    // Removes the logic word of the last kept row. With no kept rows it chops nothing from the
    // empty string.
    result.chop(3);
    return result;
}

TAdvancedResult AddAdvancedCondition(const QString &conditionText, const TAdvancedInput &input,
                                     const QString &tableName, const QString &selectList,
                                     const TQuerySettings &settings)
{
    // On any refusal the text is returned as it came in, so the caller can keep showing it.
    TAdvancedResult result { TAddRefusal::None, conditionText };
    static const std::array<QString, 9> operations
        = { QStringLiteral("="),    QStringLiteral(">="),   QStringLiteral("<="),
            QStringLiteral(">"),    QStringLiteral("<"),    QStringLiteral("<>"),
            QStringLiteral("like"), QStringLiteral("like"), QStringLiteral("like") };
    QString value = input.Value;
    // Checks run in this order: value, field, operator index, then number. The first failure is
    // the refusal reported.
    if (value.trimmed().isEmpty()) {
        result.Refusal = TAddRefusal::EmptyValue;
        return result;
    }
    if (input.FieldName.isEmpty()) {
        result.Refusal = TAddRefusal::NoField;
        return result;
    }
    // Indexes 0 to 8 match the operator list, and 6 to 8 are the LIKE forms.
    if (input.OperatorIndex < 0 || input.OperatorIndex >= int(operations.size())) {
        result.Refusal = TAddRefusal::NoOperator;
        return result;
    }
    const bool unquoted = IsUnquotedType(input.FieldType);
    if (unquoted) {
        // Written without quotes, so only a number may go there.
        const std::optional<QString> number = QueryNumberText(value);
        if (!number) {
            result.Refusal = TAddRefusal::NotANumber;
            return result;
        }
        value = *number;
    }
    const QString operation = operations.at(input.OperatorIndex);
    QString operand;
    switch (input.OperatorIndex) {
    // The LIKE forms quote their pattern even on unquoted types, using the normalised number text.
    case 6:
        operand = SqlQuoted(value + u'%');
        break;
    case 7:
        operand = SqlQuoted(u'%' + value);
        break;
    case 8:
        operand = SqlQuoted(u'%' + value + u'%');
        break;
    default:
        operand = unquoted ? value : SqlQuoted(value);
        break;
    }
    // The second TAB token of the picked item is the expression built by BuildAdvancedFieldList.
    const QString expression = GetToken(input.Item, Tab, 2);
    QString condition;
    // An expression found as a whole word in the select list is used as it is, without the table
    // name.
    if (FindWholeWord(expression, expressionFirst(selectList))) {
        condition = expression;
    } else if (!unquoted && isAuditDate(input.FieldName)) {
        // Audit dates are stored with their time; only the date part is compared.
        if (settings.SqlType != 0) {
            result.Refusal = TAddRefusal::DialectUnsupported;
            return result;
        }
        condition = QStringLiteral("SUBSTRING(") + qualified(tableName, input.FieldName)
            + QStringLiteral(" ,1,8 )");
    } else {
        condition = qualified(tableName, input.FieldName);
    }
    condition = u'(' + condition + u' ' + operation + u' ' + operand + u')';
    if (conditionText.trimmed().isEmpty()) {
        result.Text = condition;
    } else {
        QString text = conditionText;
        // Trailing line breaks are removed so that each added condition starts on exactly one new
        // line. Example: "(T.A = 1)\r\n" plus a new one gives "(T.A = 1)\n  AND (T.B > 2)".
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        result.Text
            = text + u'\n' + QStringLiteral("  ") + normalisedLogic(input.Logic) + u' ' + condition;
    }
    return result;
}

QString SortList(const QList<TSortItem> &items, const QString &tableName, const QString &selectList)
{
    const QString select = expressionFirst(selectList);
    QString result;
    for (const TSortItem &item : items) {
        // The sort column is the second TAB token of the item. Without a TAB the result depends on
        // GetToken.
        const QString column = GetToken(item.Item, Tab, 2);
        result += FindWholeWord(column, select) ? column : qualified(tableName, column);
        result += item.Descending ? QStringLiteral(" desc,") : QStringLiteral(" asc,");
    }
    // Drops the trailing comma. An empty item list gives an empty string.
    result.chop(1);
    return result;
}

QString BodyWhere(const QString &headText, const QString &bodyText, const TBodyTarget &target,
                  const TQuerySettings &settings)
{
    const QStringList headKeys = commaList(target.HeadKeys);
    const QStringList bodyKeys = commaList(target.BodyKeys);
    QString join;
    // Keys are paired by position up to the shorter list. Extra keys on either side are ignored.
    for (qsizetype i = 0; i < qMin(headKeys.size(), bodyKeys.size()); ++i)
        join += QStringLiteral(" (") + qualified(target.HeadTable, headKeys.at(i)) + u'='
            + qualified(target.BodyTable, bodyKeys.at(i)) + QStringLiteral(")")
            + QStringLiteral(" and ");
    QString database;
    // NoDBPrefix or an empty database name leaves the body table unprefixed. Otherwise it gets
    // "name..".
    if (!settings.NoDBPrefix && !settings.DatabaseName.isEmpty())
        database = settings.DatabaseName + QStringLiteral("..");
    // The body table is its own alias, so the join conditions can name it directly. Example: keys
    // "ID"/"PID" give " (H.ID=B.PID) and ".
    const QString count = QStringLiteral(" select count(*) FROM ") + database + target.BodyTable
        + u' ' + target.BodyTable + target.JoinText + QStringLiteral(" where ") + join
        + QStringLiteral(" ( ") + bodyText + QStringLiteral(" ) ");
    QString where;
    // A blank head gives only the count test. Example: head "X=1" gives "(X=1) and  ( select
    // count(*) ... ) > 0 ".
    if (!headText.trimmed().isEmpty())
        where = u'(' + headText + u')' + QStringLiteral(" and ");
    return where + QStringLiteral(" (") + count + QStringLiteral(") > 0 ");
}

TConditionResult DoCondition(const TConditionInput &input, const TRecordInfoList &list,
                             const QString &operatorLines, const QString &tableName,
                             const QString &selectList, const TQuerySettings &settings)
{
    TConditionResult result;
    // The grid page gives only a WHERE text. OrderBy stays empty, and QueryOrder then uses the key
    // fields.
    if (input.Page == qpGrid) {
        result.Where = GridCondition(input.Rows, list, operatorLines, settings);
        return result;
    }
    // The head is trimmed only when the body box is checked. Otherwise it is passed on exactly as
    // typed.
    const QString head = input.BodyChecked ? input.HeadText.trimmed() : input.HeadText;
    // A checked but blank body gives just the head condition, with no count subquery.
    if (input.BodyChecked && !input.BodyText.trimmed().isEmpty())
        result.Where = BodyWhere(head, input.BodyText, input.Body, settings);
    else
        result.Where = head;
    result.OrderBy = SortList(input.SortItems, tableName, selectList);
    return result;
}

QString QueryOrder(const QString &orderBy, const QString &keyFields)
{
    // Key fields give the default order when no sort was built.
    return orderBy.isEmpty() ? keyFields : orderBy;
}

} // namespace zami
