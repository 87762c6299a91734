#pragma once

#include "language/languagetable.h"
#include "platform/remote/automation.h"
#include "root/brokers.h"
#include "root/kvform.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zt {

//! An automation object whose members a test registers; every call is logged
//! with its arguments as they arrived.
class FakeObject : public plat::AutomationBase
{
public:
    struct Call
    {
        QString name;
        QList<plat::OleVariant> args;
    };

    explicit FakeObject(const QString &className = QStringLiteral("Test.Fake"))
        : plat::AutomationBase(className)
    { }

    //! A method of any argument count that logs its call, then runs body.
    void method(const QString &name, Method body)
    {
        addMethod(name, 0, -1, [this, name, body](QList<plat::OleVariant> &args) {
            QList<plat::OleVariant> copy;
            for (const plat::OleVariant &arg : args)
                copy.append(arg.deref());
            calls.append({ name, copy });
            return body(args);
        });
    }
    //! A read-write property kept in `values`.
    void property(const QString &name, const plat::OleVariant &initial = {})
    {
        values[name] = initial;
        addProperty(
            name, [this, name] { return values.value(name); },
            [this, name](const plat::OleVariant &v) { values[name] = v; });
    }
    void readOnly(const QString &name, Getter getter) { addProperty(name, std::move(getter)); }
    plat::OleVariant variant() { return plat::OleVariant(self()); }
    std::shared_ptr<FakeObject> self() { return m_self.lock(); }

    QList<Call> callsOf(const QString &name) const
    {
        QList<Call> found;
        for (const Call &c : calls)
            if (c.name == name)
                found.append(c);
        return found;
    }

    QList<Call> calls;
    QHash<QString, plat::OleVariant> values;

    static std::shared_ptr<FakeObject> make(const QString &className = QStringLiteral("Test.Fake"))
    {
        auto object = std::make_shared<FakeObject>(className);
        object->m_self = object;
        return object;
    }

private:
    std::weak_ptr<FakeObject> m_self;
};

//! What the modal dialog on the screen showed, and how it was answered.
struct ShownDialog
{
    bool shown = false;
    QString title;
    //! The message text.
    QString text;
    QStringList buttons;

    void capture(QWidget *w)
    {
        shown = true;
        title = w->windowTitle();
        for (QLabel *label : w->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                text = label->text();
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>())
            buttons << button->text();
    }
};

inline QWidget *modalDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowModality() == Qt::ApplicationModal)
            return w;
    return nullptr;
}

//! Once the next modal dialog is up, records it and clicks the button with
//! that caption.
inline void clickWhenShown(ShownDialog &shown, const QString &caption)
{
    QTimer::singleShot(0, [&shown, caption] {
        QWidget *w = modalDialog();
        ASSERT_NE(w, nullptr);
        shown.capture(w);
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>())
            if (button->text() == caption) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString();
        w->close();
    });
}

//! Once the next modal dialog is up, records it and sends it a key.
inline void pressWhenShown(ShownDialog &shown, int key)
{
    QTimer::singleShot(0, [&shown, key] {
        QWidget *w = modalDialog();
        ASSERT_NE(w, nullptr);
        shown.capture(w);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        // A key that answers nothing leaves the dialog up: end it as closing does.
        if (w->isVisible())
            QTimer::singleShot(0, w, [w] { w->close(); });
    });
}

} // namespace zt

//! A program window as the broker sees it: lookup hand-shake, rights and the
//! message hook.
class TfrmBrokerOwner : public zami::TKVForm, public zami::TBrokerWindow
{
public:
    explicit TfrmBrokerOwner(plat::TComponent *owner = nullptr)
        : zami::TKVForm(owner)
    { }

    int WindowProductID() const override { return ProductID; }
    zami::TDetailRights WindowDetailRights() const override { return Rights; }
    quint8 WindowLookupState() const override { return LookupState; }
    void SetWindowLookupParam(const plat::OleVariant &param) override { LookupParam = param; }
    plat::OleVariant WindowLookupResult() const override { return LookupResult; }
    void AfterMessage() override { ++afterMessages; }

    int ProductID = 3;
    zami::TDetailRights Rights;
    quint8 LookupState = 0;
    plat::OleVariant LookupParam;
    plat::OleVariant LookupResult;
    int afterMessages = 0;
};

//! A client installation with the language tables, a program window that
//! owns a broker, and a host object with the message table the tests set.
class BrokerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zami::UnloadLanguageTables();
        reg.setAnsiCodePage(936);
        reg.setOrvane(QStringLiteral("ClientPath"), dir.path());
        ASSERT_TRUE(QFile::copy(zt::buildDir() + QStringLiteral("/Language"),
                                dir.filePath(QStringLiteral("Language"))));
        interfaceCodePage(936);
        host = zt::FakeObject::make(QStringLiteral("Test.Host"));
        host->method(QStringLiteral("GetMessage"), [this](QList<plat::OleVariant> &a) {
            return plat::OleVariant(
                messages.value(a[0].toString() + u';' + a[1].toString(), QStringLiteral("?")));
        });
    }
    void TearDown() override
    {
        broker = nullptr;
        window.reset();
        zami::UnloadLanguageTables();
    }

    void interfaceCodePage(int codePage)
    {
        dir.writeFile(QStringLiteral("OrvaneC.ini"),
                      "[CodePage]\nUICodePage=" + QByteArray::number(codePage) + "\n");
    }
    //! The window and its broker, with the host object in place.
    zami::TBrokers *makeBroker()
    {
        window.reset(plat::Create<TfrmBrokerOwner>());
        window->SetCaption(QStringLiteral("合约品号类别"));
        broker = new zami::TBrokers(window.get());
        broker->UserID = QStringLiteral("DS");
        broker->CompanyID = QStringLiteral("DEMO");
        broker->DBName = QStringLiteral("DEMODB");
        broker->ProgramID = QStringLiteral("ZAMI04");
        broker->HostObject = host->variant();
        return broker;
    }
    quintptr handle() const { return quintptr(window->widget()->winId()); }

    zt::TempDir dir;
    zt::ScopedRegistry reg;
    std::shared_ptr<zt::FakeObject> host;
    QHash<QString, QString> messages;
    std::unique_ptr<TfrmBrokerOwner> window;
    zami::TBrokers *broker = nullptr;
};
