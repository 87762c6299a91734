/*
 * Implements the host's small choosing dialogs: a row lookup with a filter and optional check
 * boxes, a phrase list, a special-character grid and a calculator. Each stores its answer in a
 * member only when its overridden accept() judges the choice valid; otherwise the window stays
 * open. The calculator's arithmetic goes through a recursive-descent parser in an anonymous
 * namespace, reached through EvaluateExpression, which throws EHostError on bad input.
 * FormatCalcValue then turns the double back into display text. All four dialogs share the
 * okCancel helper, so OK reaches their own accept.
 */
#include "lookupwindows.h"

#include "hostserver.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace halden {

using plat::OleVariant;

namespace {

// Builds the OK/Cancel box shared by every dialog here. Because accepted is connected to the
// virtual QDialog::accept, the dialog's own override runs and can refuse to close.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---- lookup ----------------------------------------------------------------

TLookupDialog::TLookupDialog(const QString &title, const OleVariant &rows, bool multiple,
                             QWidget *parent)
    : QDialog(parent)
    , m_multiple(multiple)
{
    setWindowTitle(title);
    // A rows value that is no array gives an empty table. A row that is itself no array becomes a
    // one-column row, so a plain list of codes still shows.
    if (rows.isArray()) {
        for (const OleVariant &row : rows.toList())
            m_rows << (row.isArray() ? row.toList() : QList<OleVariant> { row });
    }
    // The table is as wide as the longest row. Shorter rows are filled through value(c), which
    // yields a default-constructed OleVariant past their end.
    int columns = 0;
    for (const auto &row : m_rows)
        columns = qMax(columns, int(row.size()));

    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("输入文字筛选"));
    m_table = new QTableWidget(int(m_rows.size()), columns, this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    QStringList headers;
    // The first column gets the 代号 header and the last the 名称 header; middle columns get 栏位 with
    // their one-based number, e.g. 栏位2 for c = 1. With a single column the c == 0 case wins.
    for (int c = 0; c < columns; ++c)
        headers << (c == 0                 ? QStringLiteral("代号")
                        : c == columns - 1 ? QStringLiteral("名称")
                                           : QStringLiteral("栏位%1").arg(c + 1));
    m_table->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem(m_rows[r].value(c).toString());
            // Only column 0 carries the check box in multiple mode, and accept reads checkState
            // from that column alone.
            if (c == 0 && multiple)
                item->setCheckState(Qt::Unchecked);
            m_table->setItem(r, c, item);
        }
    }
    // Preselecting row 0 lets Enter or OK choose at once without a click.
    if (!m_rows.isEmpty())
        m_table->selectRow(0);

    auto *count = new QLabel(QStringLiteral("共 %1 笔").arg(m_rows.size()), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_table);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(count);
    bottom->addWidget(okCancel(this));
    layout->addLayout(bottom);
    resize(480, 360);

    connect(m_filter, &QLineEdit::textChanged, this, &TLookupDialog::applyFilter);
    // cellActivated goes through accept, so a double click obeys the same selection rules as OK.
    connect(m_table, &QTableWidget::cellActivated, this, [this](int, int) { accept(); });
    // Enter in the filter chooses the first row left.
    connect(m_filter, &QLineEdit::returnPressed, this, &TLookupDialog::accept);
}

// Shows the rows where any cell contains the text, ignoring case; an empty text shows every row.
// The first visible row becomes selected, so Enter in the filter picks it. With no match the
// selection is cleared, which makes accept refuse.
void TLookupDialog::applyFilter(const QString &text)
{
    int first = -1;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        bool match = text.isEmpty();
        for (int c = 0; c < m_table->columnCount() && !match; ++c)
            match = m_table->item(r, c)->text().contains(text, Qt::CaseInsensitive);
        m_table->setRowHidden(r, !match);
        if (match && first < 0)
            first = r;
    }
    if (first >= 0)
        m_table->selectRow(first);
    else
        m_table->clearSelection();
}

// Checked rows take precedence over the selection. Checked rows that the filter hid are still
// taken, since this loop ignores visibility.
void TLookupDialog::accept()
{
    QList<OleVariant> chosen;
    if (m_multiple) {
        for (int r = 0; r < m_table->rowCount(); ++r) {
            if (m_table->item(r, 0)->checkState() == Qt::Checked)
                chosen << OleVariant::fromList(m_rows[r]);
        }
    }
    // With single choice, or no checked row, the current row counts only if it is visible and
    // actually selected. currentRow alone can still point at a row the filter hid or whose
    // selection was cleared.
    if (chosen.isEmpty()) {
        const int row = m_table->currentRow();
        const bool selected = row >= 0 && !m_table->isRowHidden(row)
            && m_table->selectionModel()->isRowSelected(row, {});
        if (!selected)
            return; // nothing to choose: the window stays open
        chosen << OleVariant::fromList(m_rows[row]);
    }
    // m_chosen is an array of row arrays even when one row was chosen.
    m_chosen = OleVariant::fromList(chosen);
    QDialog::accept();
}

// ---- phrases -----------------------------------------------------------------

TPhraseDialog::TPhraseDialog(const QStringList &phrases, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("常用语"));
    m_list = new QListWidget(this);
    m_list->addItems(phrases);
    m_edit = new QLineEdit(text, this);
    auto *add = new QPushButton(QStringLiteral("新增"), this);
    auto *remove = new QPushButton(QStringLiteral("删除"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto *row = new QHBoxLayout;
    row->addWidget(m_edit);
    row->addWidget(add);
    row->addWidget(remove);
    layout->addLayout(row);
    layout->addWidget(okCancel(this));
    // Starts on the phrase equal to the passed text, else on row 0. On an empty list no item
    // becomes current, so accept then does nothing.
    const auto found = m_list->findItems(text, Qt::MatchExactly);
    m_list->setCurrentRow(found.isEmpty() ? 0 : m_list->row(found.first()));
    connect(add, &QPushButton::clicked, this, &TPhraseDialog::AddPhrase);
    connect(remove, &QPushButton::clicked, this, &TPhraseDialog::DeletePhrase);
    // Activating an item also makes it current, so accept takes the activated phrase.
    connect(m_list, &QListWidget::itemActivated, this, [this] { accept(); });
    resize(360, 320);
}

QStringList TPhraseDialog::Phrases() const
{
    QStringList phrases;
    for (int i = 0; i < m_list->count(); ++i)
        phrases << m_list->item(i)->text();
    return phrases;
}

void TPhraseDialog::AddPhrase()
{
    // Trimmed text that is empty or already listed exactly is ignored. The new phrase becomes
    // current, so OK picks it right away.
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty() || !m_list->findItems(text, Qt::MatchExactly).isEmpty())
        return;
    m_list->addItem(text);
    m_list->setCurrentRow(m_list->count() - 1);
    m_changed = true;
}

void TPhraseDialog::DeletePhrase()
{
    // Deleting a QListWidgetItem removes it from its list; with no current item nothing changes
    // and m_changed stays as it was.
    if (QListWidgetItem *item = m_list->currentItem()) {
        delete item;
        m_changed = true;
    }
}

void TPhraseDialog::accept()
{
    // OK without a current phrase keeps the window open.
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    m_chosen = item->text();
    QDialog::accept();
}

// ---- characters --------------------------------------------------------------

QStringList TCharacterDialog::Characters(int kind)
{
    // Characters splits each group per QChar, so every symbol here must fit in a single UTF-16
    // unit to stay one button.
    static const QString groups[] = {
        QStringLiteral("，、。；：？！…—·ˉ‖‘’“”〔〕〈〉《》「」『』【】±×÷∶∧∨∑∏∪∩∈∷√⊥∥∠⌒⊙∫∮≡≌≈∽∝≠≮≯"
                       "≤≥∞∵∴♂♀°′″℃＄¤￠￡‰§№☆★○●◎◇◆□■△▲※"),
        QStringLiteral("①②③④⑤⑥⑦⑧⑨⑩⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽⒈⒉⒊⒋⒌⒍⒎⒏⒐⒑ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩⅪⅫ㈠㈡㈢㈣㈤㈥㈦㈧㈨㈩"),
        QStringLiteral("㎎㎏㎜㎝㎞㎡㏄㏎㏑㏒㏕℃℉‰°′″￥＄￡€"),
        QStringLiteral("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψω"),
        QStringLiteral("←↑→↓↖↗↘↙∈∏∑∕∠∥∧∨∩∪∫∮∴∵∶∷∽≈≌≒≠≡≤≥≦≧≮≯⊕⊙⊥⊿⌒■□▲△◆◇○◎●★☆"),
    };
    // Any kind outside 0..4 falls back to group 0.
    const QString &group = groups[kind >= 0 && kind < 5 ? kind : 0];
    QStringList characters;
    for (const QChar c : group)
        characters << QString(c);
    return characters;
}

TCharacterDialog::TCharacterDialog(int kind, bool collect, QWidget *parent)
    : QDialog(parent)
    , m_collect(collect)
{
    setWindowTitle(QStringLiteral("特殊字符"));
    auto *grid = new QGridLayout;
    const QStringList characters = Characters(kind);
    for (int i = 0; i < characters.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(characters[i]);
        button->setObjectName(QStringLiteral("char%1").arg(i));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, c = characters[i]] { Pick(c); });
        // Twelve buttons per row: character i goes to row i / 12, column i % 12, e.g. i = 25 lands
        // at row 2, column 1.
        grid->addWidget(button, i / 12, i % 12);
    }
    m_text = new QLineEdit(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_text);
    layout->addWidget(okCancel(this));
}

// Inserts at the cursor. In collect mode the user keeps adding and confirms with OK; otherwise the
// first click accepts the edit's whole text.
void TCharacterDialog::Pick(const QString &character)
{
    m_text->insert(character);
    if (!m_collect)
        accept();
}

void TCharacterDialog::accept()
{
    // The result is the whole edit text, typed or picked, and may be empty.
    m_chosen = m_text->text();
    QDialog::accept();
}

// ---- calculator --------------------------------------------------------------

namespace {

// Recursive descent over: sum := term (("+"|"-") term)*; term := factor
// (("*"|"/") factor)*; factor := ("-"|"+") factor | number ["%"] | "(" sum ")".
class Parser
{
public:
    // Holds only a reference to the text, so the string must outlive the parser;
    // EvaluateExpression uses it for a single parse call.
    explicit Parser(const QString &text)
        : m_text(text)
    { }

    // Only spaces may follow the top-level sum. For "2 3" the parser reads 2, skips the space and
    // fails at character 3.
    double parse()
    {
        const double value = sum();
        skipSpaces();
        if (m_pos != m_text.size())
            fail();
        return value;
    }

private:
    [[noreturn]] void fail() const
    {
        // Reports the one-based position where parsing stopped.
        throw EHostError(QStringLiteral("算式错误: 第%1个字符").arg(m_pos + 1));
    }
    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool take(QChar c)
    {
        // Spaces are skipped before every operator test, so they may appear between any tokens.
        skipSpaces();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    double sum()
    {
        double value = term();
        for (;;) {
            if (take(u'+'))
                value += term();
            else if (take(u'-'))
                value -= term();
            else
                return value;
        }
    }
    double term()
    {
        double value = factor();
        for (;;) {
            if (take(u'*') || take(u'×')) {
                value *= factor();
            } else if (take(u'/') || take(u'÷')) {
                const double divisor = factor();
                // Only division by exact zero is refused here. A result that overflows to infinity
                // is caught afterwards by EvaluateExpression.
                if (divisor == 0)
                    throw EHostError(QStringLiteral("除数不能为零"));
                value /= divisor;
            } else {
                return value;
            }
        }
    }
    double factor()
    {
        // m_depth counts the factors still open (unary signs and parentheses), so a long run of
        // "(" or "-" stops at 200 levels instead of exhausting the stack.
        if (++m_depth > 200)
            throw EHostError(QStringLiteral("算式嵌套过深"));
        double value = 0;
        if (take(u'-')) {
            value = -factor();
        } else if (take(u'+')) {
            value = factor();
        } else if (take(u'(')) {
            value = sum();
            if (!take(u')'))
                fail();
        } else {
            skipSpaces();
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                   && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.' || m_text[m_pos] == u','))
                ++m_pos;
            bool ok = false;
            value = m_text.mid(start, m_pos - start).remove(u',').toDouble(&ok);
            if (!ok)
                fail();
            // A trailing % divides only this number: "50%*8" is 0.5 * 8 = 4.
            if (take(u'%'))
                value /= 100;
        }
        --m_depth;
        return value;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

double EvaluateExpression(const QString &expression)
{
    const double value = Parser(expression).parse();
    // A non-finite result, such as from 1e308*10, is reported as out of range rather than shown as
    // inf.
    if (!std::isfinite(value))
        throw EHostError(QStringLiteral("计算结果超出范围"));
    return value;
}

QString FormatCalcValue(double value)
{
    // Fixed notation with ten decimals, then trailing zeros and a bare dot are cut: 2.5 gives
    // "2.5000000000" and then "2.5". A tiny negative such as -1e-12 rounds to "-0.0000000000",
    // which trims to "-0" and is shown as "0".
    QString text = QString::number(value, 'f', 10);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text == u"-0" ? QStringLiteral("0") : text;
}

TCalculatorDialog::TCalculatorDialog(const QString &expression, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("计算器"));
    m_display = new QLineEdit(expression, this);
    m_display->setAlignment(Qt::AlignRight);
    m_status = new QLabel(this);
    auto *grid = new QGridLayout;
    // Twenty keys laid out four per row in five rows, in the order listed.
    const QStringList keys { "7", "8", "9", "/", "4", "5", "6", "*", "1", "2",
                             "3", "-", "0", ".", "=", "+", "(", ")", "C", "←" };
    for (int i = 0; i < keys.size(); ++i) {
        auto *button = new QPushButton(keys[i], this);
        // Turning autoDefault off keeps a key button from becoming the button that Enter presses.
        button->setAutoDefault(false);
        button->setObjectName(QStringLiteral("key%1").arg(i));
        connect(button, &QPushButton::clicked, this, [this, k = keys[i]] { press(k); });
        grid->addWidget(button, i / 4, i % 4);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_display);
    layout->addLayout(grid);
    layout->addWidget(m_status);
    layout->addWidget(okCancel(this));
}

void TCalculatorDialog::press(const QString &key)
{
    if (key == u"=")
        Compute();
    else if (key == u"C")
        m_display->clear();
    else if (key == u"←")
        m_display->backspace();
    else
        m_display->insert(key);
    // Every key hands focus back to the display, which accept checks to tell Enter in the display
    // from a click on OK.
    m_display->setFocus();
}

// On success the display holds the formatted result and the status is cleared. On an error the
// expression stays for correction and the status shows the message.
bool TCalculatorDialog::Compute()
{
    try {
        m_display->setText(FormatCalcValue(EvaluateExpression(m_display->text())));
        m_status->clear();
        return true;
    } catch (const EHostError &e) {
        m_status->setText(e.message());
        return false;
    }
}

// Enter computes; OK on a computed value returns it.
void TCalculatorDialog::accept()
{
    // With "2+3" and Enter, Compute shows "5"; the text changed and focus is in the display, so
    // the dialog stays open. A second Enter finds "5" unchanged and returns it. A click on OK
    // moves focus to the button, so a single click returns the result.
    const QString before = m_display->text();
    if (!Compute())
        return;
    if (m_display->text() != before && focusWidget() == m_display)
        return;
    m_value = m_display->text();
    QDialog::accept();
}

} // namespace halden
