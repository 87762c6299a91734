/*
 * Exercises dataset helpers against an in-memory provider: holding back and restoring event
 * handlers, writing text within a field's size, browse checks, cascading deletes through nested
 * detail sets, reopening with request parameters, fetching further packets, and finding empty
 * required fields. Server answers for a single provider, whose 45 master rows each hold three
 * detail rows. The fixture's cdsMain reaches it through SetRemoteServer and SetProviderName, and a
 * data source bound to it lets source-level events be checked too. Each test opens the dataset
 * itself, so packet size or fetch mode can be set first.
 */
#include "kernel/datasetutils.h"
#include "memoryprovider.h"
#include "platform/core/codepage.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "testenv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zami;
using namespace plat;
using namespace Qt::StringLiterals;

namespace {

struct Server : IRemoteServer
{
    // MA001 is the key; DETAIL is a nested dataset field holding MB001 and MB002.
    zt::MemoryProvider main { { { u"MA001"_s, ftString, 6 },
                                { u"MA002"_s, ftString, 20 },
                                { u"MA003"_s, ftInteger, 0 },
                                { u"DETAIL"_s,
                                  ftDataSet,
                                  0,
                                  false,
                                  { { u"MB001"_s, ftString, 6 }, { u"MB002"_s, ftInteger, 0 } } } },
                              { u"MA001"_s } };
    Server()
    {
        main.DetailKeyFields.insert(u"DETAIL"_s, { u"MB001"_s });
        for (int i = 1; i <= 45; ++i) {
            QList<OleVariant> details;
            for (int d = 1; d <= 3; ++d)
                details.append(OleVariant::arrayOf({ OleVariant(u"D%1"_s.arg(d)), OleVariant(d) }));
            // Keys are zero-padded to three digits, so i = 7 gives C007; each master carries
            // details D1 to D3 with values 1 to 3.
            main.Rows.append({ OleVariant(u"C%1"_s.arg(i, 3, 10, QChar(u'0'))),
                               OleVariant(u"name %1"_s.arg(i)), OleVariant(i),
                               OleVariant::fromList(details) });
        }
    }
    IAppServerProvider *GetProvider(const QString &name) override
    {
        // Provider names match without regard to case; any other name gets nullptr, which the
        // reopen test relies on for its missing-provider case.
        return name.compare(u"pvdMain"_s, Qt::CaseInsensitive) == 0 ? &main : nullptr;
    }
};

struct DataSetUtils : ::testing::Test
{
    Server server;
    TClientDataSet cds;
    TDataSource source;
    void SetUp() override
    {
        cds.SetName(u"cdsMain"_s);
        cds.SetRemoteServer(&server);
        cds.SetProviderName(u"pvdMain"_s);
        source.SetDataSet(&cds);
    }
    TDataSet *detail() const
    {
        // Casts the DETAIL field to a dataset field and returns its nested set for the current
        // master record.
        return qobject_cast<TDataSetField *>(cds.FieldByName(u"DETAIL"_s))->NestedDataSet();
    }
};

TEST_F(DataSetUtils, SuspendedEventsDoNotFireAndComeBackInTheirSlots)
{
    cds.Open();
    QStringList fired;
    cds.BeforePost = [&](TDataSet *) { fired << u"BeforePost"_s; };
    cds.AfterPost = [&](TDataSet *) { fired << u"AfterPost"_s; };
    cds.BeforeEdit = [&](TDataSet *) { fired << u"BeforeEdit"_s; };
    cds.AfterScroll = [&](TDataSet *) { fired << u"AfterScroll"_s; };
    source.OnDataChange = [&](TDataSource *, TField *) { fired << u"DataChange"_s; };
    source.OnStateChange = [&](QObject *) { fired << u"StateChange"_s; };
    // The handlers' Method values are kept so that each resume can be checked for restoring
    // exactly the same handler.
    const Method beforePost = cds.getBeforePost();
    const Method stateChange = source.getOnStateChange();
    // Editing, setting, posting and moving next would fire the post, edit, state-change,
    // data-change and scroll events.
    const auto editAndPost = [&] {
        cds.Edit();
        cds.FieldByName(u"MA002"_s)->SetAsString(u"x"_s);
        cds.Post();
        cds.Next();
    };

    TSourceEvents saved;
    // Suspending by source silences both the dataset's handlers and the source's own, so nothing
    // is recorded until the resume.
    SuspendSourceEvents(&source, saved);
    editAndPost();
    EXPECT_TRUE(fired.isEmpty()) << fired.join(u' ').toStdString();
    EXPECT_FALSE(cds.BeforePost.isAssigned());
    ResumeSourceEvents(&source, saved);
    EXPECT_EQ(cds.getBeforePost(), beforePost);
    EXPECT_EQ(source.getOnStateChange(), stateChange);
    editAndPost();
    EXPECT_TRUE(fired.contains(u"BeforePost"_s) && fired.contains(u"AfterPost"_s)
                && fired.contains(u"StateChange"_s) && fired.contains(u"AfterScroll"_s));

    fired.clear();
    TDataSetEvents events;
    // Suspending only the dataset leaves the source's handlers active.
    SuspendDataSetEvents(&cds, events);
    editAndPost();
    EXPECT_FALSE(fired.contains(u"BeforePost"_s));
    EXPECT_TRUE(fired.contains(u"StateChange"_s)); // the source keeps its own
    ResumeDataSetEvents(&cds, events);
    EXPECT_EQ(cds.getBeforePost(), beforePost);

    // By name, ignoring case; names the dataset does not publish are left out.
    TMethodList list;
    // Entries that are empty, unknown or not events, such as Tag, are skipped, leaving two; the
    // saved handlers are cleared from the dataset until RestoreEvents puts them back.
    SaveEvents(&cds, { u"beforepost"_s, u""_s, u"OnNoSuchEvent"_s, u"Tag"_s, u"BeforeEdit"_s },
               list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).Method, beforePost);
    EXPECT_FALSE(cds.BeforePost.isAssigned() || cds.BeforeEdit.isAssigned());
    RestoreEvents(&cds, list);
    EXPECT_EQ(cds.getBeforePost(), beforePost);
    EXPECT_TRUE(cds.BeforeEdit.isAssigned());
    // These handlers capture the local list, so they are cleared before it goes out of scope.
    source.OnDataChange.clear();
    source.OnStateChange.clear();
}

TEST(SetFieldText, NeverSplitsATwoByteCharacterAndRestoresReadOnly)
{
    ASSERT_TRUE(isCodePageSupported(936));
    TDataSet ds;
    ds.FieldDefs() = { { u"CODE"_s, ftString, 5 },
                       { u"QTY"_s, ftInteger, 0 },
                       { u"NOTE"_s, ftMemo, 0 },
                       { u"WIDE"_s, ftWideString, 3 } };
    ds.Open();
    ds.Append();
    TField *code = ds.FieldByName(u"CODE"_s);
    TField *qty = ds.FieldByName(u"QTY"_s);
    // Both fields are read-only; SetFieldText writes them anyway and must leave them read-only
    // afterwards.
    code->SetReadOnly(true);
    qty->SetReadOnly(true);
    struct Case
    {
        QString text;
        // CODE holds 5 bytes: in "abc中" the character takes bytes 4 and 5 and fits, while in
        // "abcd中" it would need bytes 5 and 6 and is dropped.
        QByteArray stored;
    } cases[] = {
        { u"abcd中文字"_s, "abcd" }, // the fifth byte starts 中
        { u"abc中文字"_s, encodeToCodePage(u"abc中"_s, 936) },
        { u"ab"_s, "ab" },
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(SetFieldText(code, c.text, false));
        EXPECT_EQ(static_cast<TStringField *>(code)->AsBytes(), c.stored) << c.text.toStdString();
    }
    EXPECT_TRUE(code->ReadOnly());

    // As edit text, the edit format's grouping is accepted.
    static_cast<TNumericField *>(qty)->SetEditFormat(u"#,##0"_s);
    // With edit text set to true, the grouping commas of the edit format are accepted; text that
    // fails to convert throws EConvertError and leaves the stored value unchanged.
    EXPECT_TRUE(SetFieldText(qty, u"1,234,567"_s, true));
    EXPECT_EQ(qty->AsInteger(), 1234567);
    EXPECT_THROW(SetFieldText(qty, u"twelve"_s, true), EConvertError);
    EXPECT_EQ(qty->AsInteger(), 1234567);
    EXPECT_TRUE(qty->ReadOnly());

    // A memo has no size limit, so all 300 characters are kept.
    const QString longNote(300, u'文');
    EXPECT_TRUE(SetFieldText(ds.FieldByName(u"NOTE"_s), longNote, false));
    EXPECT_EQ(ds.FieldByName(u"NOTE"_s)->AsString(), longNote);
    // Unicode text counts characters, and a pair of surrogates stays whole.
    TField *wide = ds.FieldByName(u"WIDE"_s);
    // WIDE counts UTF-16 units: four characters are cut to three, and "ab" plus an emoji is four
    // units, so the pair that would be split at 3 is dropped whole.
    EXPECT_TRUE(SetFieldText(wide, u"中文字符"_s, false));
    EXPECT_EQ(wide->AsString(), u"中文字"_s);
    EXPECT_TRUE(SetFieldText(wide, u"ab\U0001F600"_s, false));
    EXPECT_EQ(wide->AsString(), u"ab"_s);
    EXPECT_FALSE(SetFieldText(nullptr, u"x"_s, false));
}

TEST_F(DataSetUtils, IsBrowsingNeedsAnOpenNonEmptyDataSetInBrowseState)
{
    // IsBrowsing is false for null, for a closed dataset, in edit state, and for an open but empty
    // dataset.
    EXPECT_FALSE(IsBrowsing(nullptr));
    EXPECT_FALSE(IsBrowsing(&cds));
    cds.Open();
    EXPECT_TRUE(IsBrowsing(&cds));
    cds.Edit();
    EXPECT_FALSE(IsBrowsing(&cds));
    cds.Cancel();
    server.main.Rows.clear();
    cds.Close();
    cds.Open();
    EXPECT_FALSE(IsBrowsing(&cds));
}

TEST_F(DataSetUtils, DeleteCascadeRemovesDetailsFirstWithEventsHeldBack)
{
    // With packets of five, only the first five masters are loaded, so one deletion leaves four
    // records.
    cds.SetPacketRecords(5);
    cds.Open();
    TDataSet *details = detail();
    int detailDeletes = 0;
    int masterDeletes = 0;
    details->BeforeDelete = [&](TDataSet *) { ++detailDeletes; };
    cds.BeforeDelete = [&](TDataSet *) { ++masterDeletes; };

    // With both flags false, the handlers run: three detail deletions before the master's one.
    DeleteCascade(&cds, false, false);
    EXPECT_EQ(detailDeletes, 3);
    EXPECT_EQ(masterDeletes, 1);
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(cds.ChangeCount(), 4);

    ASSERT_EQ(details->RecordCount(), 3);
    // With both flags true, the detail rows are deleted without running the handler, which is
    // assigned again afterwards, and controls are enabled again.
    EXPECT_TRUE(DeleteCascade(details, true, true));
    EXPECT_EQ(details->RecordCount(), 0);
    EXPECT_EQ(detailDeletes, 3);
    EXPECT_TRUE(details->BeforeDelete.isAssigned());
    EXPECT_FALSE(details->ControlsDisabled());

    // Events come back even when a deletion fails.
    details->BeforeDelete = [](TDataSet *) { throw EDatabaseError(u"refused"_s); };
    cds.Next();
    // The refusing handler's exception reaches the caller, the master row stays, and the handler
    // is still assigned.
    EXPECT_THROW(DeleteCascade(&cds, false, false), EDatabaseError);
    EXPECT_EQ(cds.RecordCount(), 4);
    DeleteCascade(&cds, false, true); // the refusing handler is held back
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_TRUE(details->BeforeDelete.isAssigned());

    // ApplyUpdates reports no errors, and the server loses the two deleted masters: 45 − 2 = 43.
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(server.main.Rows.size(), 43);
}

TEST_F(DataSetUtils, ReopenWithParamsSendsTheRequestAndLogsFailures)
{
    zt::TempDir dir;
    zt::ScopedRegistry registry;
    registry.setOrvane(u"ClientPath"_s, dir.path());
    // The first request element is the filter, sent here as an empty wide string for "all"; the
    // second element carries the second argument.
    ReopenWithParams(&cds, OleVariant(u"all"_s), OleVariant(u"MA002"_s));
    EXPECT_TRUE(cds.Active());
    ASSERT_TRUE(server.main.LastRequest.isArray());
    EXPECT_EQ(server.main.LastRequest.element(0).toString(), u""_s);
    EXPECT_EQ(server.main.LastRequest.element(0).kind(), OleVariant::Kind::WideString);
    EXPECT_EQ(server.main.LastRequest.element(1).toString(), u"MA002"_s);
    ReopenWithParams(&cds, OleVariant(u"MA001 like 'C1%'"_s), OleVariant(u""_s));
    EXPECT_EQ(server.main.LastRequest.element(0).toString(), u"MA001 like 'C1%'"_s);

    cds.SetProviderName(u"pvdGone"_s);
    // A missing provider does not throw: the dataset stays closed, and the failure is written to
    // an alert log whose text contains "Missing data provider".
    EXPECT_NO_THROW(ReopenWithParams(&cds, OleVariant(u"x"_s), OleVariant(u""_s)));
    EXPECT_FALSE(cds.Active());
    const QStringList logs = QDir(dir.filePath(u"Log"_s)).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.first().startsWith(u"Alert_knlBase-103_"_s)) << logs.first().toStdString();
    EXPECT_TRUE(QString::fromUtf8(dir.readFile(u"Log/"_s + logs.first()))
                    .contains(u"Missing data provider"_s));
}

TEST_F(DataSetUtils, FetchNextAndFetchNextPacketLoadTheNextPacketAtTheEnd)
{
    cds.SetPacketRecords(20);
    // Fetching is turned off on demand, so reaching the end loads nothing unless a helper asks for
    // it.
    cds.SetFetchOnDemand(false);
    cds.Open();
    FetchNext(&cds); // not at the end: to the last record
    EXPECT_EQ(cds.RecordCount(), 20);
    EXPECT_TRUE(cds.Eof());
    // At Eof FetchNext loads the next packet of 20, and the cursor stays on C020, the last record
    // loaded before.
    FetchNext(&cds);
    EXPECT_EQ(cds.RecordCount(), 40);
    EXPECT_EQ(cds.FieldByName(u"MA001"_s)->AsString(), u"C020"_s);

    int stateChanges = 0;
    source.OnStateChange = [&](QObject *) { ++stateChanges; };
    const Method handler = source.getOnStateChange();
    FetchNextPacket(&cds, &source); // not at the end: nothing
    EXPECT_EQ(cds.RecordCount(), 40);
    cds.Last();
    // Only at the end does FetchNextPacket load the last five rows, while the source's state
    // handler is held back and then restored with controls enabled.
    FetchNextPacket(&cds, &source);
    EXPECT_EQ(cds.RecordCount(), 45);
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(source.getOnStateChange(), handler);
    EXPECT_FALSE(cds.ControlsDisabled());
    source.OnStateChange.clear();
}

TEST_F(DataSetUtils, FindEmptyRequiredFieldTakesTheDataSetsEntry)
{
    cds.Open();
    cds.Append();
    cds.FieldByName(u"MA003"_s)->SetReadOnly(true);
    TField *found = nullptr;
    // An entry is a dataset name, a colon and a comma list, with entries separated by ';'; only
    // the entry naming this dataset counts, ignoring case and spaces, and its fields are checked
    // in order.
    struct Case
    {
        QString fieldList;
        QString field; // empty: none
    } cases[] = {
        { u"cdsOther:MA001;cdsMain:MA003,NOPE,MA002,MA001"_s, u"MA002"_s },
        { u"CDSMAIN: MA001 ,MA002"_s, u"MA001"_s },
        { u"cdsOther:MA001"_s, QString() },
        { u""_s, QString() },
    };
    for (const Case &c : cases) {
        // Read-only MA003 and unknown NOPE are skipped, so the first empty field in the list,
        // MA002, is found before MA001.
        EXPECT_EQ(FindEmptyRequiredField(&cds, c.fieldList, found), !c.field.isEmpty())
            << c.fieldList.toStdString();
        EXPECT_EQ(found ? found->FieldName() : QString(), c.field) << c.fieldList.toStdString();
    }
    // Blank text counts as empty, and a hidden field is skipped, which makes the search fail with
    // found set to null.
    cds.FieldByName(u"MA002"_s)->SetAsString(u"  "_s);
    cds.FieldByName(u"MA001"_s)->SetAsString(u"C999"_s);
    EXPECT_TRUE(FindEmptyRequiredField(&cds, u"cdsMain:MA001,MA002"_s, found));
    EXPECT_EQ(found->FieldName(), u"MA002"_s);
    cds.FieldByName(u"MA002"_s)->SetVisible(false);
    EXPECT_FALSE(FindEmptyRequiredField(&cds, u"cdsMain:MA001,MA002"_s, found));
    EXPECT_EQ(found, nullptr);
}

} // namespace
