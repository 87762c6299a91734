#pragma once

#include "browse/basecd.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "root/brokers.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

// What the data module's tests share: the window, service objects and
// dialogs around a module.

namespace zt {

using plat::OleVariant;
using zami::TBaseDataOwner;
using zami::TBrokers;
using zami::TdmBase;

// The window side the module talks to.
class FakeOwner : public plat::TComponent, public TBaseDataOwner
{
public:
    int OwnerEditState() const override { return state; }
    bool CheckRequiredFields(plat::TDataSet *) override
    {
        ++checks;
        return allowPost;
    }
    void RecordChanged(plat::TDataSet *dataSet) override
    {
        scrolls << dataSet->RecNo();
        if (throwOnScroll)
            throw plat::Exception(QStringLiteral("the window failed"));
    }

    int state = 0;
    bool allowPost = true;
    bool throwOnScroll = false;
    int checks = 0;
    QList<int> scrolls;
};

// An automation object whose members are the test's functions.
class FakeObject : public plat::AutomationBase
{
public:
    using Handler = std::function<OleVariant(QList<OleVariant> &)>;
    FakeObject()
        : plat::AutomationBase(QStringLiteral("Test.Fake"))
    { }
    void on(const char *name, int args, Handler handler)
    {
        addMethod(QString::fromLatin1(name), args, std::move(handler));
    }
};

// Forwards to the server module; the colour provider can be made to fail.
class ForwardingServer : public plat::AutomationObject
{
public:
    explicit ForwardingServer(std::shared_ptr<plat::AutomationObject> inner)
        : m_inner(std::move(inner))
    { }
    QString className() const override { return m_inner->className(); }
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override
    {
        if (failColour && name.startsWith(QStringLiteral("AS_")) && !args.isEmpty()
            && args[0].toString() == u"pvdColor")
            throw plat::EOleException(QStringLiteral("no colours today"), QStringLiteral("E"));
        return m_inner->invoke(name, args);
    }
    OleVariant getProperty(const QString &name) override { return m_inner->getProperty(name); }
    void setProperty(const QString &name, const OleVariant &value) override
    {
        m_inner->setProperty(name, value);
    }
    bool failColour = false;

private:
    std::shared_ptr<plat::AutomationObject> m_inner;
};

// Closes every message dialog as it comes up, keeping its text.
class DialogWatcher
{
public:
    DialogWatcher()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            QStringList parts;
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                parts << label->text();
            texts << parts.join(u' ').simplified();
            dialog->close();
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// A module owned by a fake window, its broker filled as the root window
// fills it; over a plain or an engine-parameterised test.
template<typename Base> class BaseModuleFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        owner = std::make_unique<FakeOwner>();
        dm = plat::Create<TdmBase>(owner.get());
        brokers = std::make_unique<TBrokers>(nullptr);
        brokers->ProgramID = QStringLiteral("ZAMI04");
        brokers->UserID = QStringLiteral("DS");
        brokers->CompanyID = QStringLiteral("DEMO");
        brokers->UserGroup = QStringLiteral("ADMIN");
        host->on("GetMessage", 2, [this](QList<OleVariant> &a) {
            messages << a[0].toString() + a[1].toString();
            return OleVariant(a[1].toString() + QStringLiteral(" %s|%s"));
        });
        brokers->HostObject = OleVariant(std::static_pointer_cast<plat::AutomationObject>(host));
        dm->Brokers = brokers.get();
    }

    // A dataset of the module with persistent fields CUR (text), AMT and QTY.
    plat::TDataSet *numbers()
    {
        auto *ds = new plat::TDataSet(dm);
        ds->SetName(QStringLiteral("cdsTest"));
        auto *cur = new plat::TStringField(dm);
        cur->SetName(QStringLiteral("cdsTestCUR"));
        cur->SetFieldName(QStringLiteral("CUR"));
        cur->SetSize(4);
        cur->SetDataSet(ds);
        for (const char *name : { "AMT", "QTY" }) {
            auto *field = new plat::TFloatField(dm);
            field->SetName(QStringLiteral("cdsTest") + QLatin1String(name));
            field->SetFieldName(QLatin1String(name));
            field->SetDataSet(ds);
        }
        ds->Open();
        ds->Append();
        return ds;
    }

    std::unique_ptr<FakeOwner> owner;
    TdmBase *dm = nullptr; // owned by the owner
    std::unique_ptr<TBrokers> brokers;
    std::shared_ptr<FakeObject> host = std::make_shared<FakeObject>();
    QStringList messages;
};

using BaseModuleTest = BaseModuleFixture<::testing::Test>;

} // namespace zt
