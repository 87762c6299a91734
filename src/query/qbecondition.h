#pragma once

#include "platform/data/field.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat {
class TDataSet;
}

namespace zami {

//! How the condition grid treats a field type.
enum TFieldClass { fcNone = -1, fcNumber = 0, fcText = 1 };

//! The grid class of a field type; fields of class fcNone are not offered.
TFieldClass FieldTypeClass(plat::TFieldType type);
//! The number types: the advanced page takes only numbers for them and writes them unquoted.
bool IsUnquotedType(plat::TFieldType type);

//! What the condition grid knows of one offered field.
struct TRecordInfo
{
    //! Trimmed; rows find their descriptor by it.
    QString DisplayLabel;
    //! The date or year-month edit mask, else empty.
    QString EditMask;
    //! Lines "shown\tstored"; empty without fixed values.
    QStringList ValueList;
    //! The SQL expression that stands for the field in conditions.
    QString ColumnExpression;
    plat::TFieldType FieldType = plat::ftString;
    bool IsCheckBox = false;
};

//! The offered fields in order, each a line "field name=display label" owning its descriptor.
class TRecordInfoList
{
public:
    void Clear() { m_entries.clear(); }
    void Add(const QString &fieldName, std::unique_ptr<TRecordInfo> info);
    int Count() const { return int(m_entries.size()); }
    //! "field name=display label".
    QString Strings(int index) const;
    QString FieldName(int index) const { return m_entries.at(index).FieldName; }
    TRecordInfo *Info(int index) const { return m_entries.at(index).Info.get(); }
    //! The descriptor whose display label equals the trimmed label, ignoring case; null when none.
    TRecordInfo *FindByLabel(const QString &label) const;

private:
    struct Entry
    {
        QString FieldName;
        std::unique_ptr<TRecordInfo> Info;
    };
    std::vector<Entry> m_entries;
};

//! The built-in operator table, lines "caption\tcode" separated by CR LF.
QString DefaultOperatorLines();
//! The captions of an operator table, in order.
QStringList OperatorCaptions(const QString &operatorLines);
//! The code of the first line whose caption equals the text exactly; the text itself when none.
QString LookupCode(const QString &caption, const QString &operatorLines);

//! Only the first occurrence of word in list counts; it must stand between the ends of the
//! text, CR, LF, blanks or commas.
bool FindWholeWord(const QString &word, const QString &list);

//! A typed date as "YYYYMMDD" by layout kind 1..5 (4 and 5: years since 1911); empty when
//! it does not read.
QString QueryDateToYMD(const QString &text, int layoutKind, const QString &separator);

//! A typed number in the general format with 15 significant digits ("007" gives "7",
//! "1.50" gives "1.5"); nothing when the text is not a number.
std::optional<QString> QueryNumberText(const QString &text);

//! The select list that stands in for an attachment list ("ATTACH").
QString AttachSelectList();

//! The expression a grid condition uses for a field; nothing when the field is not offered.
std::optional<QString> GridColumnExpression(const QString &fieldName, const QString &tableName,
                                            const QString &selectList);

//! Which of the root data module's text handlers a field carries.
enum class TTextHandlers { None, Date, YearMonth };

//! What the window knows when it builds the grid field list.
struct TGridFieldOptions
{
    QString DateEditMask;
    QString YearMonthEditMask;
    //! The handlers a field's OnGetText/OnSetText are; null: none anywhere.
    std::function<TTextHandlers(const plat::TField *)> TextHandlers;
    //! The items of the combo box the browse grid edits the field with; null: none.
    std::function<QStringList(const plat::TField *)> ValueList;
    //! The label as the pick list takes it (converted back before the window is); null: as is.
    std::function<QString(const QString &)> PickListLabel;
};

//! Refills list with the dataset's offered fields; returns the field column's pick list
//! lines "label\tfield name".
QStringList BuildGridFieldList(const plat::TDataSet *dataSet, const QString &tableName,
                               const QString &selectList, const TGridFieldOptions &options,
                               TRecordInfoList &list);

//! The field boxes' items "padded label\texpression or field name" and their field names.
struct TAdvancedFieldList
{
    QStringList Items;
    QStringList FieldNames;
};

//! Labels are padded to 14 characters for code pages 936 and 950, else to 22.
int AdvancedLabelWidth(int codePage);

//! The advanced page's fields: main group, then the audit columns (visible or not).
//! convertLabel (null: none) is applied to each label before padding.
TAdvancedFieldList
BuildAdvancedFieldList(const plat::TDataSet *dataSet, const QString &tableName,
                       const QString &selectList, int codePage,
                       const std::function<QString(const QString &)> &convertLabel = {});

//! The window's view of the session's settings that conditions depend on.
struct TQuerySettings
{
    int DateStyle = 1;
    QString DateSeparator = QStringLiteral("/");
    QString DateEditMask;
    QString YearMonthEditMask;
    int SqlType = 0;
    QString DatabaseName;
    bool NoDBPrefix = false;
};

//! One row of the condition grid as its cells hold it.
struct TConditionRow
{
    QString Field;
    QString Operator;
    QString Value;
    QString Logic;
};

//! "condition AND" or "condition OR" for a complete row; empty when the row gives nothing.
QString RowCondition(const TConditionRow &row, const TRecordInfoList &list,
                     const QString &operatorLines, const TQuerySettings &settings);
//! The rows (headers excluded) bracketed one by one and joined by their logic words.
QString GridCondition(const QList<TConditionRow> &rows, const TRecordInfoList &list,
                      const QString &operatorLines, const TQuerySettings &settings);

//! Why the advanced Add button added nothing.
enum class TAddRefusal {
    None,
    //! Message line 0: nothing typed.
    EmptyValue,
    NoField,
    NoOperator,
    //! The field takes its value unquoted and the value is not a number.
    NotANumber,
    //! No comparison of audit dates is known for this SQL dialect.
    DialectUnsupported,
};

//! What the user chose on the advanced (or body) page.
struct TAdvancedInput
{
    //! The selected field box item "label\texpression or field name".
    QString Item;
    QString FieldName;
    plat::TFieldType FieldType = plat::ftString;
    //! Position in the nine-caption operator box.
    int OperatorIndex = 0;
    //! The stored form of the typed value.
    QString Value;
    //! "AND" or "OR"; anything else counts as AND.
    QString Logic;
};

struct TAdvancedResult
{
    TAddRefusal Refusal = TAddRefusal::None;
    //! The condition text with the new line; unchanged when refused.
    QString Text;
};

//! The condition text with one more condition line, or a refusal.
TAdvancedResult AddAdvancedCondition(const QString &conditionText, const TAdvancedInput &input,
                                     const QString &tableName, const QString &selectList,
                                     const TQuerySettings &settings);

//! A chosen sort field: the item "label\texpression or field name" and its check mark.
struct TSortItem
{
    QString Item;
    bool Descending = false;
};

//! The ORDER BY list ("CUSMA.MA001 asc,CUSMA.MA002 desc"); empty without items.
QString SortList(const QList<TSortItem> &items, const QString &tableName,
                 const QString &selectList);

//! A detail table joined to the head table key by key.
struct TBodyTarget
{
    QString HeadTable;
    //! Comma lists matching by position.
    QString HeadKeys;
    QString BodyTable;
    QString BodyKeys;
    //! Appended after the body table's alias (further joins).
    QString JoinText;
};

//! The head condition and "there is a detail record satisfying the body condition".
QString BodyWhere(const QString &headText, const QString &bodyText, const TBodyTarget &target,
                  const TQuerySettings &settings);

enum TQueryPage { qpGrid, qpAdvanced, qpBody };

//! What the window holds when the user confirms.
struct TConditionInput
{
    TQueryPage Page = qpGrid;
    QList<TConditionRow> Rows;
    QString HeadText;
    bool BodyChecked = false;
    QString BodyText;
    TBodyTarget Body;
    QList<TSortItem> SortItems;
};

struct TConditionResult
{
    QString Where;
    //! Empty on the grid page.
    QString OrderBy;
};

//! WHERE and ORDER BY of the active page, neither holding those words.
TConditionResult DoCondition(const TConditionInput &input, const TRecordInfoList &list,
                             const QString &operatorLines, const QString &tableName,
                             const QString &selectList, const TQuerySettings &settings);

//! The order a query is run with: the built list, else the key fields.
QString QueryOrder(const QString &orderBy, const QString &keyFields);

} // namespace zami
