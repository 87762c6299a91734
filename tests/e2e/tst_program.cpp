// A user's sessions with the program, played with real keys through the
// host loading the plug-in of each release: on the embedded server with
// SQLite, and on orvane-server with PostgreSQL. Afterwards the database
// holds exactly what the keys did.
#include "hostenv.h"
#include "programsession.h"
#include "session.h"
#include "testserver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using plat::OleVariant;

namespace {

struct Where
{
    zt::Engine engine;
    int release;
};

std::string whereName(const ::testing::TestParamInfo<Where> &info)
{
    return zt::engineName(info.param.engine) + "_r" + std::to_string(info.param.release);
}

// A CUSMA record as the database holds it.
struct Stored
{
    QString name, company, creator, group, created, modifier, modified;
    int flag = -1;
};

class ProgramOnServer : public ::testing::TestWithParam<Where>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam().engine);
        if (GetParam().engine == zt::Engine::PostgreSQL) {
            server = std::make_unique<zt::TestServer>(zt::Engine::PostgreSQL);
            const quint16 port = server->startProcess();
            ASSERT_NE(port, 0) << "orvane-server did not start";
            env = std::make_unique<zt::HostEnv>(u"localhost"_s, port);
            database = server->database();
        } else {
            env = std::make_unique<zt::HostEnv>();
            database = u"DEMO"_s;
        }
        library = env->addProgram(u"C_PKG%1"_s.arg(GetParam().release),
                                  zt::HostEnv::pluginPath(GetParam().release));
    }

    std::unique_ptr<zt::ProgramSession> open(const QString &user = u"DS"_s)
    {
        auto s = std::make_unique<zt::ProgramSession>(
            library, halden::TLoginFacts { user, u"DEMO"_s, database }, zt::DemoPassword);
        EXPECT_TRUE(s->ok()) << s->error().toStdString();
        return s;
    }

    // A code of this test's own: the embedded database lives as long as the process.
    QString code(const char *suffix) const
    {
        return u"%1%2%3"_s.arg(GetParam().engine == zt::Engine::SQLite ? u"S"_s : u"P"_s)
            .arg(GetParam().release)
            .arg(QLatin1String(suffix));
    }

    std::unique_ptr<zami::server::DatabaseSession> db() const
    {
        if (server)
            return server->openDatabase();
        zami::server::ServerConfig config;
        config.engine = zami::server::ServerConfig::Engine::SQLite;
        config.dataDir = qEnvironmentVariable("ORVANE_DATA_DIR");
        return zami::server::DatabaseSession::open(config, database);
    }

    std::optional<Stored> stored(const QString &key) const
    {
        const auto session = db();
        if (!session)
            return std::nullopt;
        const QList<zami::server::Row> rows = session->writer().query(
            u"SELECT MA002, COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG "
            "FROM CUSMA WHERE MA001 = ?"_s,
            { OleVariant(key) });
        if (rows.isEmpty())
            return std::nullopt;
        const zami::server::Row &r = rows.first();
        return Stored { r[0].toString(), r[1].toString(),
                        r[2].toString(), r[3].toString(),
                        r[4].toString(), r[5].toString(),
                        r[6].toString(), r[7].isBlank() ? -1 : r[7].toInt() };
    }

    // Moves the browse grid to the record of that code and turns to its detail page.
    bool choose(zt::ProgramSession &s, const QString &key)
    {
        auto *grid = s.window()->findChild<QTableView *>();
        if (!grid)
            return false;
        grid->setFocus();
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                if (grid->model()->index(r, c).data().toString().trimmed() == key) {
                    grid->setCurrentIndex(grid->model()->index(r, c));
                    s.key(Qt::Key_Return);
                    return s.edit(u"edMA001"_s)->text().trimmed() == key;
                }
            }
        }
        return false;
    }

    void replaceText(zt::ProgramSession &s, const QString &text)
    {
        s.key(Qt::Key_A, Qt::ControlModifier);
        s.key(Qt::Key_Backspace);
        s.type(text);
    }

    std::unique_ptr<zt::TestServer> server;
    std::unique_ptr<zt::HostEnv> env;
    QString database;
    QString library;
};

const QString today = QDate::currentDate().toString(u"yyyyMMdd"_s);

} // namespace

// F5, code and name, F12 (and, the window still adding, the next code and
// name); a duplicate code refused on leaving the code; in a later session
// F7 changes a name and F8 deletes after the confirmation.
TEST_P(ProgramOnServer, AddRefuseDuplicateChangeAndDelete)
{
    const QString kept = code("A"), gone = code("B");
    const std::optional<Stored> demo01 = stored(u"01"_s);
    ASSERT_TRUE(demo01);
    std::optional<Stored> added;
    {
        auto s = open();
        ASSERT_TRUE(s->ok());
        s->key(Qt::Key_F5);
        ASSERT_EQ(s->focusName(), u"edMA001"_s);
        EXPECT_TRUE(s->edit(u"edMA001"_s)->isEnabled());
        s->type(kept);
        s->key(Qt::Key_Tab);
        EXPECT_EQ(s->focusName(), u"edMA002"_s);
        s->type(u"端到端类别"_s);
        s->key(Qt::Key_F12);
        EXPECT_TRUE(s->dialogs.texts().isEmpty()) << s->dialogs.joined();
        added = stored(kept);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->name, u"端到端类别"_s);
        EXPECT_EQ(added->company, u"DEMO"_s);
        EXPECT_EQ(added->creator, u"DS"_s);
        EXPECT_EQ(added->group, u"ADMIN"_s);
        EXPECT_TRUE(added->created.startsWith(today)) << added->created.toStdString();
        EXPECT_TRUE(added->modifier.isEmpty());
        EXPECT_TRUE(added->modified.isEmpty());
        EXPECT_EQ(added->flag, 1);

        // Saved, the window goes on with a new record, the focus in the code.
        ASSERT_EQ(s->focusName(), u"edMA001"_s);
        EXPECT_TRUE(s->edit(u"edMA001"_s)->text().isEmpty());
        s->type(gone);
        s->key(Qt::Key_Tab);
        s->type(u"待删类别"_s);
        s->key(Qt::Key_F12);
        EXPECT_TRUE(s->dialogs.texts().isEmpty()) << s->dialogs.joined();
        ASSERT_TRUE(stored(gone));

        // The code of a demo category is refused with its label; the user
        // stays in the code, the text selected to be typed over.
        ASSERT_EQ(s->focusName(), u"edMA001"_s);
        s->type(u"01"_s);
        s->key(Qt::Key_Tab);
        ASSERT_EQ(s->dialogs.texts().size(), 1) << s->dialogs.joined();
        EXPECT_EQ(s->dialogs.texts()[0], u"合同品号类别编号已经存在!"_s);
        EXPECT_EQ(s->focusName(), u"edMA001"_s);
        EXPECT_EQ(s->edit(u"edMA001"_s)->selectedText(), u"01"_s);
        s->dialogs.clear();
        s->key(Qt::Key_Escape);
    }
    {
        auto s = open();
        ASSERT_TRUE(s->ok());
        // F7: the name takes the focus, the code's edit is disabled.
        ASSERT_TRUE(choose(*s, kept));
        s->key(Qt::Key_F7);
        EXPECT_EQ(s->focusName(), u"edMA002"_s);
        EXPECT_FALSE(s->edit(u"edMA001"_s)->isEnabled());
        replaceText(*s, u"改过的类别"_s);
        s->key(Qt::Key_F12);
        EXPECT_TRUE(s->dialogs.texts().isEmpty()) << s->dialogs.joined();

        // F8 asks first; its default answer keeps the record.
        ASSERT_TRUE(choose(*s, gone));
        s->dialogs.queue({ Qt::Key_Return });
        s->key(Qt::Key_F8);
        ASSERT_EQ(s->dialogs.texts().size(), 1) << s->dialogs.joined();
        EXPECT_EQ(s->dialogs.texts()[0], u"确定要删除当前资料吗?"_s);
        EXPECT_TRUE(stored(gone));
        s->dialogs.queue({ zt::DialogAnswerer::FirstButton });
        s->key(Qt::Key_F8);
        EXPECT_EQ(s->dialogs.texts().size(), 2) << s->dialogs.joined();
    }

    EXPECT_FALSE(stored(gone));
    const std::optional<Stored> changed = stored(kept);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->name, u"改过的类别"_s);
    EXPECT_EQ(changed->company, u"DEMO"_s);
    EXPECT_EQ(changed->creator, u"DS"_s);
    EXPECT_EQ(changed->group, u"ADMIN"_s);
    EXPECT_EQ(changed->created, added->created);
    EXPECT_EQ(changed->modifier, u"DS"_s);
    EXPECT_TRUE(changed->modified.startsWith(today)) << changed->modified.toStdString();
    EXPECT_EQ(changed->flag, 2);
    const std::optional<Stored> after01 = stored(u"01"_s);
    ASSERT_TRUE(after01);
    EXPECT_EQ(after01->name, demo01->name);
    EXPECT_EQ(after01->flag, demo01->flag);
}

// Two users change the same record: the second is refused with the name of
// the first and the day of the change, then "000008"; nothing is
// overwritten, and after a fresh start the second saves.
TEST_P(ProgramOnServer, TheSecondOfTwoChangesIsRefusedAndNothingIsOverwritten)
{
    const QString key = code("C");
    {
        auto first = open(u"LIN"_s);
        ASSERT_TRUE(first->ok());
        first->key(Qt::Key_F5);
        first->type(key);
        first->key(Qt::Key_Tab);
        first->type(u"共用类别"_s);
        first->key(Qt::Key_F12);
        ASSERT_TRUE(stored(key));
    }
    auto a = open(u"LIN"_s);
    auto b = open(u"DS"_s);
    ASSERT_TRUE(a->ok() && b->ok());
    for (zt::ProgramSession *s : { a.get(), b.get() }) {
        SCOPED_TRACE(s == a.get() ? "LIN" : "DS");
        s->activate();
        ASSERT_TRUE(choose(*s, key));
        s->key(Qt::Key_F7);
        ASSERT_EQ(s->focusName(), u"edMA002"_s);
    }

    a->activate();
    a->edit(u"edMA002"_s)->setFocus();
    replaceText(*a, u"甲改的名称"_s);
    a->key(Qt::Key_F12);
    EXPECT_TRUE(a->dialogs.texts().isEmpty()) << a->dialogs.joined();
    const std::optional<Stored> byA = stored(key);
    ASSERT_TRUE(byA);

    b->activate();
    b->edit(u"edMA002"_s)->setFocus();
    replaceText(*b, u"乙改的名称"_s);
    b->key(Qt::Key_F12);
    ASSERT_EQ(b->dialogs.texts().size(), 2) << b->dialogs.joined();
    EXPECT_TRUE(b->dialogs.texts()[0].contains(u"被LIN修改"_s)) << b->dialogs.joined();
    EXPECT_TRUE(b->dialogs.texts()[0].contains(byA->modified.left(8))) << b->dialogs.joined();
    EXPECT_EQ(b->dialogs.texts()[1], u"资料保存失败!"_s);
    // Still editing what the user typed.
    EXPECT_EQ(b->edit(u"edMA002"_s)->text(), u"乙改的名称"_s);
    const std::optional<Stored> kept = stored(key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, u"甲改的名称"_s);
    EXPECT_EQ(kept->modifier, u"LIN"_s);
    EXPECT_EQ(kept->flag, 2);

    // Given up, and started again on the record as it is now.
    b->dialogs.clear();
    b->key(Qt::Key_Escape);
    b.reset();
    a.reset();
    auto again = open(u"DS"_s);
    ASSERT_TRUE(choose(*again, key));
    again->key(Qt::Key_F7);
    replaceText(*again, u"乙改的名称"_s);
    again->key(Qt::Key_F12);
    EXPECT_TRUE(again->dialogs.texts().isEmpty()) << again->dialogs.joined();
    const std::optional<Stored> saved = stored(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, u"乙改的名称"_s);
    EXPECT_EQ(saved->modifier, u"DS"_s);
    EXPECT_EQ(saved->flag, 3);
}

// The code edit takes six bytes of the data code page; a blank code stops
// the save with 000003 and nothing is stored.
TEST_P(ProgramOnServer, CodeLengthAndBlankCode)
{
    auto s = open();
    ASSERT_TRUE(s->ok());
    // Three GB characters are the six bytes; a fourth is not taken.
    const QString wide = GetParam().release == 9 ? u"合同品"_s : u"合同类"_s;
    ASSERT_FALSE(stored(wide));

    s->key(Qt::Key_F5);
    s->type(u"ABCDEFGH"_s);
    EXPECT_EQ(s->edit(u"edMA001"_s)->text(), u"ABCDEF"_s);
    replaceText(*s, wide + u"号"_s);
    EXPECT_EQ(s->edit(u"edMA001"_s)->text(), wide);
    s->key(Qt::Key_Tab);
    s->type(u"三字代码"_s);
    s->key(Qt::Key_F12);
    EXPECT_TRUE(s->dialogs.texts().isEmpty()) << s->dialogs.joined();
    const std::optional<Stored> saved = stored(wide);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, u"三字代码"_s);

    // The window goes on adding: a blank code is stopped at the save.
    s->key(Qt::Key_Tab);
    s->type(u"没有代码"_s);
    s->key(Qt::Key_F12);
    ASSERT_EQ(s->dialogs.texts().size(), 1) << s->dialogs.joined();
    EXPECT_EQ(s->dialogs.texts()[0], u"合同品号类别编号不能为空!"_s);
    EXPECT_EQ(s->focusName(), u"edMA001"_s);
    const auto session = db();
    const QList<zami::server::Row> blank = session->writer().query(
        u"SELECT MA001 FROM CUSMA WHERE MA002 = ?"_s, { OleVariant(u"没有代码"_s) });
    EXPECT_TRUE(blank.isEmpty());
}

// F6 shows the query window: a code typed into the key row and OK leave
// only that category in the grid; Esc in the window leaves the grid as it is.
TEST_P(ProgramOnServer, QueryByExampleFindsACategoryAndEscChangesNothing)
{
    auto s = open();
    ASSERT_TRUE(s->ok());
    const QStringList all = s->gridRows();
    ASSERT_GT(all.size(), 1) << "the demo categories";

    QString caption;
    s->dialogs.onShown = [&](QWidget *dialog) {
        caption = dialog->windowTitle();
        auto *grid = dialog->findChild<QTableWidget *>();
        QLineEdit *editor = grid ? grid->findChild<QLineEdit *>() : nullptr;
        if (!editor)
            return;
        editor->setFocus();
        QTest::keyClicks(editor, u"01"_s);
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->text() == u"确定(&O)"_s)
                button->click();
        }
    };
    s->key(Qt::Key_F6);
    ASSERT_EQ(s->dialogs.texts().size(), 1) << s->dialogs.joined();
    EXPECT_EQ(caption, u"设置查询条件"_s);
    const QStringList found = s->gridRows();
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.first().contains(u"01|"_s)) << found.first().toStdString();

    // The window keeps its conditions; Esc closes it and nothing is opened again.
    s->dialogs.onShown = nullptr;
    s->dialogs.queue({ Qt::Key_Escape });
    s->key(Qt::Key_F6);
    EXPECT_EQ(s->dialogs.texts().size(), 2) << s->dialogs.joined();
    EXPECT_EQ(s->gridRows(), found);
}

// In the query window the condition is saved as a scheme on the server;
// the window's scheme menu then holds it and runs it without the window.
TEST_P(ProgramOnServer, ASavedSchemeJoinsTheQueryMenuAndRunsFromIt)
{
    auto s = open();
    ASSERT_TRUE(s->ok());
    const QStringList all = s->gridRows();
    ASSERT_GT(all.size(), 1) << "the demo categories";
    const QString name = u"方案"_s + code("Q");
    const auto clickButton = [](QWidget *dialog, const QString &text) {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (button->text() == text) {
                button->click();
                return true;
            }
        }
        return false;
    };

    bool saveClicked = false, named = false;
    s->dialogs.onShown = [&](QWidget *dialog) {
        auto *grid = dialog->findChild<QTableWidget *>();
        QLineEdit *editor = grid ? grid->findChild<QLineEdit *>() : nullptr;
        if (!editor)
            return;
        editor->setFocus();
        QTest::keyClicks(editor, u"01"_s);
        // The name dialog comes up over the query window.
        QTimer namer;
        namer.setInterval(5);
        QObject::connect(&namer, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            auto *edit = box && box != dialog ? box->findChild<QLineEdit *>() : nullptr;
            if (!edit || named)
                return;
            edit->setText(name);
            named = clickButton(box, u"确定"_s);
        });
        namer.start();
        saveClicked = clickButton(dialog, u"保存(&N)"_s);
        namer.stop();
        clickButton(dialog, u"确定(&O)"_s);
    };
    s->key(Qt::Key_F6);
    ASSERT_TRUE(saveClicked);
    ASSERT_TRUE(named);
    const QStringList found = s->gridRows();
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    {
        const auto session = db();
        ASSERT_TRUE(session);
        const QList<zami::server::Row> rows = session->writer().query(
            u"SELECT CREATOR, ActivePage, VCONDITION FROM CONSAVE WHERE NCONDITION = ?"_s,
            { OleVariant(name) });
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first()[0].toString(), u"DS"_s);
        EXPECT_EQ(rows.first()[1].toInt(), 0);
        EXPECT_TRUE(rows.first()[2].toString().contains(u"01"_s));
    }

    // All records again, then the scheme from the menu finds the one.
    s->dialogs.onShown = [&](QWidget *dialog) {
        auto *grid = dialog->findChild<QTableWidget *>();
        if (QLineEdit *editor = grid ? grid->findChild<QLineEdit *>() : nullptr) {
            editor->setFocus();
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Backspace);
        }
        clickButton(dialog, u"确定(&O)"_s);
    };
    s->key(Qt::Key_F6);
    s->dialogs.onShown = nullptr;
    ASSERT_EQ(s->gridRows().size(), all.size());
    QAction *scheme = nullptr;
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            for (QAction *action : menu->actions()) {
                if (action->text() == name)
                    scheme = action;
            }
        }
    }
    ASSERT_NE(scheme, nullptr) << "the scheme menu holds the saved scheme";
    scheme->trigger();
    EXPECT_EQ(s->gridRows(), found);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramOnServer,
                         ::testing::Values(Where { zt::Engine::SQLite, 9 },
                                           Where { zt::Engine::SQLite, 7 },
                                           Where { zt::Engine::PostgreSQL, 9 },
                                           Where { zt::Engine::PostgreSQL, 7 }),
                         whereName);
