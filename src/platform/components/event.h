#pragma once

#include "platform/core/exception.h"

#include <QMetaType>

#include <functional>
#include <memory>
#include <typeinfo>

namespace plat {

//! Reading or writing a published property with a value of the wrong kind.
class EPropertyError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EPropertyError"; }
};

//! A method reference of any signature: what a published event property
//! holds when it is read, saved, cleared and put back by name. Two copies of
//! the same handler compare equal; an empty one is "no handler".
class Method
{
public:
    Method() = default;
    Method(std::shared_ptr<const void> target, const std::type_info *signature)
        : m_target(std::move(target))
        , m_signature(m_target ? signature : nullptr)
    { }

    bool isEmpty() const { return !m_target; }
    explicit operator bool() const { return bool(m_target); }
    //! The handler's signature; null for no handler.
    const std::type_info *signature() const { return m_signature; }
    const std::shared_ptr<const void> &target() const { return m_target; }

    friend bool operator==(const Method &a, const Method &b) { return a.m_target == b.m_target; }

private:
    std::shared_ptr<const void> m_target;
    const std::type_info *m_signature = nullptr;
};

//! An event slot of one signature ("OnChange", "AfterPost"): holds at most
//! one handler, like a method pointer of the platform. Assign a callable or
//! a Method read from another slot of the same signature; call it only
//! when assigned (operator() does nothing otherwise).
template<typename... Args> class Event
{
public:
    using Function = std::function<void(Args...)>;

    Event() = default;
    template<typename F>
    requires(
        !std::is_same_v<
            std::remove_cvref_t<F>,
            Event> && !std::is_same_v<std::remove_cvref_t<F>, Method> && std::is_invocable_v<F &, Args...>)
        Event(F &&function)
        : m_function(std::make_shared<const Function>(std::forward<F>(function)))
    { }
    //! A handler that is an object's member function.
    template<typename C>
    Event(C *object, void (C::*member)(Args...))
        : Event([object, member](Args... args) { (object->*member)(args...); })
    { }
    //! EPropertyError when the method has another signature.
    Event(const Method &method)
    {
        if (method.isEmpty())
            return;
        if (*method.signature() != typeid(void(Args...)))
            throw EPropertyError(QStringLiteral("Invalid property value: the event handler "
                                                "has another signature"));
        m_function = std::static_pointer_cast<const Function>(method.target());
    }

    operator Method() const { return Method(m_function, &typeid(void(Args...))); }
    explicit operator bool() const { return bool(m_function); }
    bool isAssigned() const { return bool(m_function); }
    void clear() { m_function.reset(); }

    void operator()(Args... args) const
    {
        if (m_function)
            (*m_function)(std::forward<Args>(args)...);
    }

    friend bool operator==(const Event &a, const Event &b) { return a.m_function == b.m_function; }

private:
    std::shared_ptr<const Function> m_function;
};

} // namespace plat

Q_DECLARE_METATYPE(plat::Method)

//! Getter and setter of a published event property `Name` over the member
//! `Name` (an Event): declare `Q_PROPERTY(plat::Method Name READ getName WRITE setName)`.
#define PLAT_EVENT_ACCESSORS(Name)                                                                 \
    plat::Method get##Name() const                                                                 \
    {                                                                                              \
        return Name;                                                                               \
    }                                                                                              \
    void set##Name(const plat::Method &method)                                                     \
    {                                                                                              \
        Name = method;                                                                             \
    }
