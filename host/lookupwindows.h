#pragma once

#include "platform/core/olevariant.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace halden {

//! The rows of a lookup, offered for choosing: a filter line narrows them
//! (any column containing the text); Enter or a double click on a row
//! chooses it. With multiple choice each row has a check box and OK takes
//! the checked rows, or the current one when none is checked.
class TLookupDialog : public QDialog
{
    Q_OBJECT

public:
    //! Rows: an array of row arrays, as the lookup-data module answers.
    TLookupDialog(const QString &title, const plat::OleVariant &rows, bool multiple,
                  QWidget *parent = nullptr);

    //! The chosen rows as an array of row arrays; Empty when nothing was chosen.
    plat::OleVariant Chosen() const { return m_chosen; }
    QTableWidget *Table() const { return m_table; }
    QLineEdit *Filter() const { return m_filter; }

    void accept() override;

private:
    void applyFilter(const QString &text);

    QList<QList<plat::OleVariant>> m_rows;
    bool m_multiple;
    QLineEdit *m_filter;
    QTableWidget *m_table;
    plat::OleVariant m_chosen;
};

//! The user's common phrases: choose one, add the typed text as a new one,
//! delete the current one.
class TPhraseDialog : public QDialog
{
    Q_OBJECT

public:
    TPhraseDialog(const QStringList &phrases, const QString &text, QWidget *parent = nullptr);

    QStringList Phrases() const;
    //! The chosen phrase; empty when none.
    QString Chosen() const { return m_chosen; }
    //! Whether the list was changed.
    bool Changed() const { return m_changed; }
    QListWidget *List() const { return m_list; }
    QLineEdit *Edit() const { return m_edit; }

    void accept() override;
    //! Adds the edit's text as a phrase (not twice, not empty).
    void AddPhrase();
    //! Deletes the current phrase.
    void DeletePhrase();

private:
    QListWidget *m_list;
    QLineEdit *m_edit;
    QString m_chosen;
    bool m_changed = false;
};

//! Special characters by group; a click on one adds it to the text, OK
//! returns the text. Without the collecting flag a click chooses at once.
class TCharacterDialog : public QDialog
{
    Q_OBJECT

public:
    TCharacterDialog(int kind, bool collect, QWidget *parent = nullptr);

    //! The characters of a group: 0 symbols, 1 numbers, 2 units, 3 Greek,
    //! 4 arrows and shapes; other kinds give the symbols.
    static QStringList Characters(int kind);

    QString Chosen() const { return m_chosen; }
    QLineEdit *Text() const { return m_text; }
    //! What a click on a character does.
    void Pick(const QString &character);

    void accept() override;

private:
    bool m_collect;
    QLineEdit *m_text;
    QString m_chosen;
};

//! A calculator over an expression: digits, + - * / ( ) and the decimal
//! point by keys or buttons; "=" or Enter computes, OK returns the result.
class TCalculatorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TCalculatorDialog(const QString &expression, QWidget *parent = nullptr);

    //! The result as text; empty when cancelled.
    QString Value() const { return m_value; }
    QLineEdit *Display() const { return m_display; }
    QLabel *Status() const { return m_status; }
    //! Computes the display's expression into the display; false with a
    //! message when it is no valid expression.
    bool Compute();

    void accept() override;

private:
    void press(const QString &key);

    QLineEdit *m_display;
    QLabel *m_status;
    QString m_value;
};

//! The value of an arithmetic expression (numbers, + - * /, unary minus,
//! parentheses; "%" after a number divides it by 100). Throws EHostError
//! for a malformed expression or a division by zero.
double EvaluateExpression(const QString &expression);
//! A result as the calculator shows it: up to ten decimals, no trailing zeros.
QString FormatCalcValue(double value);

} // namespace halden
