// A module library for tests: class "Test.Echo" exercises every path of the
// automation layer and the transport without any database behind it;
// "Test.Local" is a class that serves only its own process.

#include "platform/core/olevariant.h"
#include "platform/remote/automationmodule.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Every Counted constructor raises this and every destructor lowers it, so "LiveObjects" reports
// how many Echo and EchoChild objects exist at that moment, the one answering included.
std::atomic<int> liveObjects { 0 };

// Callers of "Meet" wait for each other: only sessions served in parallel
// can all arrive.
std::mutex meetMutex;
std::condition_variable meetArrived;
int meetCount = 0;

// Counts the caller in, wakes earlier callers so they recheck, then waits up to 20 seconds for
// parties arrivals in total; false means the wait timed out. meetCount is never reset, so once two
// calls with 2 have met, a later call with 2 returns true at once.
bool meet(int parties)
{
    std::unique_lock lock(meetMutex);
    ++meetCount;
    meetArrived.notify_all();
    return meetArrived.wait_for(lock, std::chrono::seconds(20),
                                [parties] { return meetCount >= parties; });
}

class Counted
{
public:
    Counted() { ++liveObjects; }
    ~Counted() { --liveObjects; }
};

// Echo's "Child" method hands these out; each one counts in LiveObjects for as long as it lives.
class EchoChild : public plat::AutomationBase, Counted
{
public:
    explicit EchoChild(const QString &name)
        : AutomationBase(QStringLiteral("Test.EchoChild"))
        , m_name(name)
    {
        addProperty(
            QStringLiteral("Name"), [this] { return plat::OleVariant(m_name); },
            [this](const plat::OleVariant &v) { m_name = v.toString(); });
        // With Name "a" and argument "hi", Greet returns "a: hi".
        addMethod(QStringLiteral("Greet"), 1, [this](QList<plat::OleVariant> &args) {
            return plat::OleVariant(m_name + QStringLiteral(": ") + args[0].toString());
        });
    }

private:
    QString m_name;
};

class Echo : public plat::AutomationBase, Counted
{
public:
    explicit Echo(const QString &progId)
        : AutomationBase(progId)
    {
        using Args = QList<plat::OleVariant>;
        addMethod(QStringLiteral("Echo"), 1, [](Args &a) { return a[0].deref(); });
        // Takes any number of arguments and returns their dereferenced values as one list, empty
        // when called with none.
        addMethod(QStringLiteral("EchoAll"), 0, -1, [](Args &a) {
            QList<plat::OleVariant> values;
            for (const auto &v : a)
                values << v.deref();
            return plat::OleVariant::fromList(values);
        });
        addMethod(QStringLiteral("Swap"), 2, [](Args &a) {
            // The first value is copied before anything is written, so the second assignThrough
            // does not see the value just overwritten.
            const plat::OleVariant first = a[0].deref();
            a[0].assignThrough(a[1].deref());
            a[1].assignThrough(first);
            return plat::OleVariant();
        });
        addMethod(QStringLiteral("Increment"), 1, 2, [](Args &a) {
            const plat::OleVariant old = a[0].deref();
            // The optional second argument is the step, 1 by default: with 5 and 3 the caller's
            // variable becomes 8 and the call returns 5.
            a[0].assignThrough(old.toInt() + (a.size() > 1 ? a[1].toInt() : 1));
            return old;
        });
        addMethod(QStringLiteral("Fail"), 1,
                  [](Args &a) -> plat::OleVariant { throw plat::EConvertError(a[0].toString()); });
        addMethod(QStringLiteral("Child"), 1, [](Args &a) {
            return plat::OleVariant(std::make_shared<EchoChild>(a[0].toString()));
        });
        addMethod(QStringLiteral("NameOf"), 1,
                  [](Args &a) { return a[0].toObject()->getProperty(QStringLiteral("Name")); });
        addMethod(QStringLiteral("Sleep"), 1, [](Args &a) {
            // Blocks the thread serving this call for that many milliseconds.
            QThread::msleep(a[0].toInt());
            return a[0].deref();
        });
        addMethod(QStringLiteral("Meet"), 1,
                  [](Args &a) { return plat::OleVariant(meet(a[0].toInt())); });
        addMethod(QStringLiteral("LiveObjects"), 0,
                  [](Args &) { return plat::OleVariant(liveObjects.load()); });
        addMethod(QStringLiteral("Text"), 1, [](Args &a) {
            // A length of 3 gives "xxx".
            return plat::OleVariant(QString(a[0].toInt(), QLatin1Char('x')));
        });
        addProperty(
            QStringLiteral("Value"), [this] { return m_value; },
            [this](const plat::OleVariant &v) { m_value = v.deref(); });
        addProperty(QStringLiteral("Kind"), [this] { return plat::OleVariant(className()); });
        // Reports what acceptRemoteClient last stored, as a two-element array; before any remote
        // client it shows a default RemoteClient.
        addProperty(QStringLiteral("Client"), [this] {
            return plat::OleVariant::arrayOf(
                { QString::fromLatin1(m_client.ticket), m_client.peerAddress });
        });
    }
    // Accepts every remote client and keeps it for the "Client" property.
    bool acceptRemoteClient(const plat::RemoteClient &client) override
    {
        m_client = client;
        return true;
    }

private:
    plat::OleVariant m_value;
    plat::RemoteClient m_client;
};

} // namespace

ORVANE_AUTOMATION_MODULE

extern "C" ORVANE_MODULE_EXPORT plat::AutomationObject *OrvaneCreateObject(const char *progId)
{
    // Names are compared case-insensitively, so "test.echo" also creates an Echo; "Test.Local"
    // gets a bare AutomationBase with no members added, "Test.Throws" throws from the factory, and
    // any other name yields nullptr.
    if (qstricmp(progId, "Test.Echo") == 0)
        return new Echo(QString::fromUtf8(progId));
    if (qstricmp(progId, "Test.Local") == 0)
        return new plat::AutomationBase(QString::fromUtf8(progId));
    if (qstricmp(progId, "Test.Throws") == 0)
        throw plat::EOleError(QStringLiteral("Test.Throws refuses to be created"));
    return nullptr;
}
