#pragma once

namespace plat {

//! Tells code that reacts to a change whether the change is its own echo: a
//! control that shows its field sets the widget's text, and the widget's
//! change signal must not write the text back. Counting, so that nested
//! locks hold until the outermost lets go; released by GuardLocker's
//! destructor, so that a handler that throws midway leaves it unlocked.
//!
//!     void TDBEdit::show()
//!     {
//!         const GuardLocker locker(m_showing);
//!         SetText(Field()->Text()); // OnChange may throw
//!     }
//!     ... connect(edit, &QLineEdit::textEdited, this, [this] {
//!         if (m_showing.isLocked())
//!             return;
//!         ...
class Guard
{
public:
    Guard() = default;
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

    bool isLocked() const { return m_lockCount > 0; }

private:
    friend class GuardLocker;
    int m_lockCount = 0;
};

//! Holds a Guard locked for its own lifetime.
class GuardLocker
{
public:
    explicit GuardLocker(Guard &guard)
        : m_guard(guard)
    {
        ++m_guard.m_lockCount;
    }
    ~GuardLocker() { --m_guard.m_lockCount; }
    GuardLocker(const GuardLocker &) = delete;
    GuardLocker &operator=(const GuardLocker &) = delete;

private:
    Guard &m_guard;
};

} // namespace plat
