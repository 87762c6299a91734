#pragma once

#include "root/radicalcd.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace plat {
class TDataSet;
class TField;
class TwwClientDataSet;
class TwwDataSource;
} // namespace plat

namespace zami {

//! What a browse/edit data module asks of the window that owns it. The
//! browse/edit window implements it; a module owned by anything else (a
//! test, a dialog) posts every record, stamps no edit and tells no scroll.
class TBaseDataOwner
{
public:
    virtual ~TBaseDataOwner() = default;
    //! 0 browse, 1 edit, 2 insert.
    virtual int OwnerEditState() const = 0;
    //! Whether the record may be posted; false after the window told the
    //! user which required field is missing.
    virtual bool CheckRequiredFields(plat::TDataSet *dataSet) = 0;
    //! The dataset moved to another record.
    virtual void RecordChanged(plat::TDataSet *dataSet) = 0;
};

//! Which decimals of a currency a field takes.
enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };

//! "cdtPrice", ... as the lines of CurrencyFieldMap name the types.
QString CurrencyDigitTypeName(TCurrencyDigitType type);

//! The decimals of one currency (a CMSMF row); all 0 for an unknown one.
struct TCurrencySetting
{
    int UnitCostDigits = 0;
    QString CurrencyCode;
    int MoneyDigits = 0;
    int PriceDigits = 0;
    int CostsAmountDigits = 0;

    int Digits(TCurrencyDigitType type) const;
};

//! One line of QuantityDigitMap: the fields that show `Name` decimals, or
//! `Digits` when set.
struct TQuantityDigitLine
{
    QString Name;
    QString Fields;
    std::optional<int> Digits;
};

//! The data module of every browse/edit program: the main dataset opened
//! packet by packet from the server's table, its colour twin, the audit
//! stamp of new and edited records, number formats by currency, quantity
//! class and NUMFD precision, and the detail data-permission check.
//!
//! Its owner is the window; the owner's TBaseDataOwner side decides posts
//! and hears scrolls.
class TdmBase : public TdmRadical
{
    Q_OBJECT

public:
    explicit TdmBase(plat::TComponent *owner = nullptr);
    ~TdmBase() override;
    //! Loads the resources, then finds the designed components.
    void AfterConstruction() override;

    // Designed components.
    plat::TwwClientDataSet *cdsMain = nullptr;
    plat::TwwDataSource *dsMain = nullptr;
    //! The colour rules' copy of the records; null in release 7.
    plat::TwwClientDataSet *cdsMainColor = nullptr;
    plat::TwwDataSource *dsMainColor = nullptr;

    //! Comma list of the main table's key fields ("M11_KEY").
    QString KeyFields;
    //! "EXPR ALIAS,..." of the main and detail select texts (with "SYS150" Y).
    QString MainSelectList;
    QString DetailSelectList;
    //! " LEFT JOIN ..." of the detail select text; empty without a join.
    QString DetailJoinClause;
    //! "FIELD=precision.scale" lines from NUMFD; the first line of a field wins.
    QStringList NumberDefinitions;
    //! Records of the last open as the server counts them.
    int RecordCount = 0;
    //! Fetch the next packet when a scroll passes the last fetched record.
    bool FetchOnScroll = true;
    //! Fields that show the system quantity decimals ("sys068").
    QString QuantityFieldList;
    QString MainTable;
    QString AutoNumberField;
    QString NumberingDateField;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
    QList<TQuantityDigitLine> QuantityDigitMap;
    //! Lines "KEY||cdtMoney=dataset:F1,F2;other:F3"; KEY names a field
    //! holding a currency code, or is "SYS003" for the local currency.
    QStringList CurrencyFieldMap;
    //! Currency code (upper case) to its decimals, read once per code.
    QMap<QString, TCurrencySetting> CurrencySettings;

    //! Whether MIDAS's address is 127.0.0.1.
    bool IsLocalServer() override;
    //! Keeps the current list when Keys differs only in letter case.
    virtual void SetKeyFields(const QString &keys);
    virtual void SetMainSelect(const QString &selectText);
    virtual void SetDetailSelect(const QString &selectText);
    //! Runs once the window's connection and rights are in place; nothing here.
    virtual void AfterRightsLoaded();
    //! Adds the NUMFD lines of a table; nothing for an empty name.
    virtual void LoadNumberDefinitions(const QString &table);
    //! Formats the amounts that follow a currency field (every currency
    //! field of the dataset, or of all datasets, without one) by `code`,
    //! else by the field's text.
    virtual void ApplyCurrencyFormats(plat::TDataSet *dataSet, plat::TField *field,
                                      const QString &code);
    //! A currency field without OnChange re-formats its amounts when it changes.
    virtual void BindCurrencyField(plat::TField *field);
    //! Whether the user may change the records of `dataSet`; on false, keys
    //! is "ALL" or the first four records not allowed (";..." after them),
    //! and the cursor stands on the first of them. Server failures allow.
    virtual bool GetDataPermission(plat::TDataSet *dataSet, const QString &prefix, QString &keys);
    //! True here.
    virtual bool CanModify();

    //! Opens the main dataset from the server data and then the colour
    //! dataset (whose failure is swallowed); whether cdsMain is open.
    bool PrepareServer() override;
    //! Shows (visible, read-only) or hides the audit fields of cdsMain.
    virtual void ShowSystemFields(bool show);

    // Number formats.
    //! Gives the numeric fields of `fieldList` ("ds:F1,F2;ds2:F3") the
    //! display and entry handlers and the edit format of `decimals`.
    void ApplyNumberFormats(const QString &fieldList, int decimals, bool isMoney);
    //! Value, or 0 after message 100280/100288 (when show) when it exceeds
    //! the field's NUMFD precision at `decimals` decimals.
    double CheckNumberRange(const QString &fieldName, int decimals, bool show, double value);
    //! The decimals of a currency for a digit type; -1 without code or broker.
    int GetCurrencyDigits(const QString &code, TCurrencyDigitType type);
    //! The decimals a field shows: system quantity, quantity class or currency; -1 none.
    int GetFieldDecimals(const QString &fieldName);
    //! The currency decimals a field follows; -1 when it follows none.
    int GetCurrencyFieldDigits(const QString &fieldName);
    //! The user's "NumberFieldsSetting" switches; unchanged on any failure.
    void LoadNumberFieldSettings();
    //! The system quantity decimals ("sys068"; 3 when not a number).
    int SystemQuantityDecimals();

    // Published handlers.
    Q_INVOKABLE void DataModuleCreate(QObject *sender);
    //! Also run by the destructor; running it twice does nothing more.
    Q_INVOKABLE void DataModuleDestroy(QObject *sender);
    Q_INVOKABLE void cdsMainBeforeOpen(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainAfterOpen(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainAfterEdit(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainBeforePost(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainBeforeScroll(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainAfterScroll(plat::TDataSet *dataSet);
    Q_INVOKABLE void cdsMainNewRecord(plat::TDataSet *dataSet);
    Q_INVOKABLE void NumberFieldSetText(plat::TField *sender, const QString &text);
    void MoneyFieldGetText(plat::TField *sender, QString &text, bool displayText);
    void QuantityFieldGetText(plat::TField *sender, QString &text, bool displayText);

protected:
    //! The owner window's side of the module; null when it has none.
    TBaseDataOwner *DataOwner() const;

private:
    int quantityMapDecimals(const QString &fieldName) const;
    //! The label of the first field of that name among the module's datasets.
    QString fieldLabel(const QString &fieldName) const;
    double checkRange(const QString &fieldName, const QString &label, int decimals, bool show,
                      double value);
    QString displayText(plat::TField *field, int decimals, bool thousand, bool autoZero,
                        bool round) const;
    QString keyText(plat::TDataSet *dataSet, const QStringList &keyFields) const;
    void applyCurrencyKey(const QString &key, const QString &code);

    bool m_destroyed = false;
    std::optional<QString> m_systemQuantityDecimals;
};

} // namespace zami
