#pragma once

#include <QString>

#include <functional>

namespace plat {
class TDataSet;
}

namespace zami {

//! What a program window asks of its query-by-example window. The query
//! window implements it; the window holds one through its query-window
//! factory, and without one a query shows nothing and changes nothing.
class TQueryWindow
{
public:
    virtual ~TQueryWindow() = default;
    //! Prepares the window for a dataset of a table (again after each reopen);
    //! HideRowLimit 1 hides the row-limit box.
    virtual void SetQueryTarget(plat::TDataSet *DataSet, const QString &TableName,
                                const QString &KeyFields, const QString &SelectList,
                                int HideRowLimit)
        = 0;
    //! Selects that row limit in the row-limit box.
    virtual void SetRowLimit(int Limit) = 0;
    //! The row-limit box as a number.
    virtual int GetRowLimit() = 0;
    //! Shows the window modally; true and the condition and order when closed with OK.
    virtual bool ExecuteQuery(QString &Where, QString &Order) = 0;
    //! The condition and order of the current page without showing the window.
    virtual bool GetCondition(QString &Where, QString &Order) = 0;
    //! Fills the window from a saved scheme; false on failure.
    virtual bool ApplyScheme(int PageIndex, const QString &Condition) = 0;

    //! Set by the owner: schemes were saved or deleted in the window, so a
    //! list of them the owner shows is out of date.
    std::function<void()> SchemesChanged;
    //! Set by the owner: a scheme got a new name in the window.
    std::function<void(const QString &OldName, const QString &NewName)> SchemeRenamed;
};

} // namespace zami
