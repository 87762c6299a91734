/*
 * Tests the record search component against a five-row dataset shown in a grid. The fixture builds
 * a dataset with a code column and a name column, links it through a data source to the grid, and
 * hands the grid to the search component; each test starts with the cursor on A1. The direct
 * search call is checked case by case for the record the cursor ends on. The modal dialog is
 * driven by a zero-delay timer whose callback runs once Execute's dialog loop is running: it reads
 * the dialog, clicks its buttons and closes it so Execute returns. Handlers set on the component
 * count or record when they run.
 */
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbgrid.h"
#include "query/kvsearch.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

namespace {

struct SearchFixture : ::testing::Test
{
    // Owns the dataset, data source, grid and search component, so all of them are destroyed
    // together with each fixture.
    plat::TComponent window;
    plat::TDataSet *ds = new plat::TDataSet(&window);
    plat::TDataSource *src = new plat::TDataSource(&window);
    plat::TwwDBGrid *grid = new plat::TwwDBGrid(&window);
    TkvSearchDialog *search = new TkvSearchDialog(&window);

    void SetUp() override
    {
        // MA001 is the code column that goTo and code() compare; MA002 holds the names the
        // searches look in.
        ds->FieldDefs()
            = { { u"MA001"_s, plat::ftString, 6, true }, { u"MA002"_s, plat::ftString, 20 } };
        ds->Open();
        ds->FieldByName(u"MA001"_s)->SetDisplayLabel(u"代号"_s);
        ds->FieldByName(u"MA002"_s)->SetDisplayLabel(u"名称"_s);
        // The names differ only by case (XABY, xaby) or by where the blank sits ("AB ", " AB"), so
        // each search flag changes which row matches.
        const QList<QStringList> rows = { { u"A1"_s, u"XABY"_s },
                                          { u"B2"_s, u"AB "_s },
                                          { u"C3"_s, u" AB"_s },
                                          { u"D4"_s, u"xaby"_s },
                                          { u"E5"_s, u"zz"_s } };
        for (const QStringList &row : rows) {
            ds->Append();
            ds->FieldByName(u"MA001"_s)->SetAsString(row.at(0));
            ds->FieldByName(u"MA002"_s)->SetAsString(row.at(1));
            ds->Post();
        }
        // The cursor goes back to A1 before the grid is linked, so every test starts on the first
        // record.
        ds->First();
        src->SetDataSet(ds);
        grid->SetDataSource(src);
        search->SetSearchGrid(grid);
    }
    QString code() const { return ds->FieldByName(u"MA001"_s)->AsString(); }
    // Walks from the first record until the code matches. An unknown key leaves the dataset at its
    // end instead of reporting a failure.
    void goTo(const QString &key)
    {
        ds->First();
        while (!ds->Eof() && code() != key)
            ds->Next();
    }
};

} // namespace

TEST_F(SearchFixture, SearchesTheDisplayedTextFromTheNextRecord)
{
    struct Case
    {
        const char *start;
        const char *text;
        TkvSearchDialog::TSearchDirection direction;
        bool fromBeginning, wholeWords, caseSensitive;
        const char *found; // null: not found, the cursor stays
    };
    constexpr auto fwd = TkvSearchDialog::sdForward;
    constexpr auto back = TkvSearchDialog::sdBackward;
    // Each row gives the start record, the text, the direction, the from-beginning, whole-words
    // and case-sensitive flags, and the record expected after the call.
    const Case cases[] = {
        { "A1", "ab", fwd, false, false, false, "B2" }, // the current XABY is not tested
        { "A1", "ab", fwd, false, false, true, "D4" }, // only xaby holds lower-case ab
        { "D4", "ab", fwd, false, false, true, nullptr },
        { "E5", "zz", fwd, false, false, false, nullptr }, // on the last record: fails at once
        { "A1", "AB", fwd, false, true, false, "B2" }, // "AB " equals AB, trailing blank dropped
        { "B2", "AB", fwd, false, true, false, nullptr }, // " AB" does not
        { "E5", "ab", back, false, false, false, "D4" },
        { "D4", "XABY", fwd, true, true, true, "A1" }, // from the beginning: the first one counts
        { "A1", "zz", back, true, false, false, "E5" }, // backward from the beginning: the last one
    };
    for (const Case &c : cases) {
        goTo(QString::fromLatin1(c.start));
        const bool found
            = search->SearchRecords(u"MA002"_s, QString::fromLatin1(c.text), c.fromBeginning,
                                    c.direction, c.wholeWords, c.caseSensitive);
        // A failed search must leave the cursor on the start record, so the start code is expected
        // then.
        const QString expected = QString::fromLatin1(c.found ? c.found : c.start);
        EXPECT_EQ(found, c.found != nullptr) << c.start << " " << c.text;
        EXPECT_EQ(code(), expected) << c.start << " " << c.text;
    }
}

// Two error paths: with no grid, Execute raises; with a grid whose dataset is closed, a direct
// search raises with the fixed message checked below.
TEST_F(SearchFixture, ClosedOrMissingDatasetRaisesTheNoDatasetText)
{
    search->SetSearchGrid(nullptr);
    EXPECT_THROW(search->Execute(), ESearchError);
    search->SetSearchGrid(grid);
    ds->Close();
    try {
        search->SearchRecords(u"MA002"_s, u"x"_s, false, TkvSearchDialog::sdForward, false, false);
        FAIL() << "no error";
    } catch (const ESearchError &e) {
        EXPECT_EQ(e.message(), u"DataSource does not reference an active DataSet"_s);
    }
}

TEST_F(SearchFixture, DialogSortsFieldsAndSearchesFromTheBeginningTwice)
{
    auto *intl = new TKvUserIntl(&window);
    intl->UserDialogInfo()->BtnNext = u"下一个(&N)"_s;
    intl->DialogFont()->SetName(u"宋体"_s);
    search->SetUserIntl(intl);
    // Messages are off so that searches that find nothing open no message box inside the dialog
    // loop.
    search->ShowMessages = false;
    search->Origin = TkvSearchDialog::soFromBeginning;
    search->LastSearchText = u"nowhere"_s;
    goTo(u"C3"_s);

    QStringList labels;
    QString nextCaption, fontName;
    int inits = 0, afters = 0;
    bool reported = true;
    search->OnInitDialog = [&](QObject *) { ++inits; };
    search->AfterSearch = [&](QObject *, bool &found) {
        ++afters;
        reported = found;
    };
    // Runs inside Execute's modal loop, after the dialog exists. The origin is preset to the
    // beginning and the dialog's text starts as "nowhere".
    QTimer::singleShot(0, [&] {
        TfrmSearchDlg *dlg = search->Dialog();
        ASSERT_NE(dlg, nullptr);
        labels = dlg->cbbFields->Items();
        nextCaption = dlg->btnNext->Caption();
        fontName = dlg->Font()->Name();
        ASSERT_TRUE(dlg->SelectFieldLabel(u"名称"_s));
        ASSERT_TRUE(dlg->rbBeginning->Checked());
        dlg->btnNextClick(dlg->btnNext);
        // After one search the origin goes back to the cursor.
        EXPECT_TRUE(dlg->rbCursor->Checked());
        dlg->cbbText->SetText(u"zz"_s);
        dlg->btnNextClick(dlg->btnNext);
        dlg->btnCloseClick(dlg->btnClose);
    });
    // Closing with the close button makes Execute return false, even though the last search found
    // a record.
    EXPECT_FALSE(search->Execute());
    EXPECT_EQ(inits, 1);
    // Sorted by label: 代号 (U+4EE3) before 名称 (U+540D).
    EXPECT_EQ(labels, (QStringList { u"代号"_s, u"名称"_s }));
    EXPECT_EQ(nextCaption, u"下一个(&N)"_s);
    EXPECT_EQ(fontName, u"宋体"_s);
    // "nowhere": from the beginning and then from the cursor, one report;
    // "zz" from C3 finds E5.
    EXPECT_EQ(afters, 2);
    // Holds the found flag passed to AfterSearch by the last search, the one for "zz".
    EXPECT_TRUE(reported);
    EXPECT_EQ(code(), u"E5"_s);
    EXPECT_EQ(search->LastSearchText, u"zz"_s);
    // The dialog is released once Execute returns.
    EXPECT_EQ(search->Dialog(), nullptr);
}

// BeforeSearch throws EAbort, so the search stops before it runs: AfterSearch never fires and the
// cursor stays on A1. Item 1 of the field list is 名称, because the fields are sorted by label, so
// OnSelectField reports MA002 with that label.
TEST_F(SearchFixture, BeforeSearchMayAbortAndSelectFieldReportsTheName)
{
    QStringList selected;
    search->BeforeSearch = [](QObject *) { throw plat::EAbort(); };
    search->OnSelectField = [&](QObject *, const QString &name, const QString &label) {
        selected << name + u'/' + label;
    };
    bool afterRan = false;
    search->AfterSearch = [&](QObject *, bool &) { afterRan = true; };
    goTo(u"A1"_s);
    QTimer::singleShot(0, [&] {
        TfrmSearchDlg *dlg = search->Dialog();
        ASSERT_NE(dlg, nullptr);
        dlg->cbbText->SetText(u"zz"_s);
        dlg->cbbFields->SetItemIndex(1);
        dlg->btnNextClick(dlg->btnNext);
        dlg->btnCloseClick(dlg->btnClose);
    });
    search->Execute();
    EXPECT_FALSE(afterRan);
    EXPECT_EQ(code(), u"A1"_s);
    EXPECT_TRUE(selected.contains(u"MA002/名称"_s)) << selected.join(u',').toStdString();
}
