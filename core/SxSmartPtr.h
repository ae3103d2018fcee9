#pragma once
// Intrusive reference counting for the pixel buffers and other shared
// objects. The count is a plain int: an object is retained, released and
// written by one thread at a time (workers get their own duplicates).
#include <utility>

/** Base of intrusively reference-counted objects. Every constructor starts the
    count at 1: the creator holds the first reference. */
class SxSmartPtr
{
public:
    SxSmartPtr() noexcept = default;
    virtual ~SxSmartPtr() = default;

    /** Adds one reference. */
    virtual void incRef() noexcept { ++referenceCount; }
    /** Drops one reference; deletes the object when none is left. */
    virtual void decRef() noexcept
    {
        if (--referenceCount == 0)
            delete this;
    }

    int getReferenceCount() const noexcept { return referenceCount; }

protected:
    // A copy is a new object: it starts with its own first reference.
    SxSmartPtr (const SxSmartPtr&) noexcept {}
    SxSmartPtr& operator= (const SxSmartPtr&) noexcept { return *this; }

private:
    int referenceCount = 1;
};

/** Holds one reference to an SxSmartPtr object and drops it when destroyed.
    adopt() takes over a reference the caller already owns (a new object or a
    loader's result); retain() adds one. */
template <class T>
class SxRef
{
public:
    SxRef() noexcept = default;
    SxRef (std::nullptr_t) noexcept {}
    ~SxRef() { reset(); }

    static SxRef adopt (T* object) noexcept { SxRef r; r.object = object; return r; }
    static SxRef retain (T* object) noexcept
    {
        if (object != nullptr)
            object->incRef();
        return adopt (object);
    }

    SxRef (const SxRef& other) noexcept : object (other.object)
    {
        if (object != nullptr)
            object->incRef();
    }
    SxRef (SxRef&& other) noexcept : object (std::exchange (other.object, nullptr)) {}
    SxRef& operator= (SxRef other) noexcept { std::swap (object, other.object); return *this; }

    /** Drops the held reference. */
    void reset() noexcept
    {
        if (auto* o = std::exchange (object, nullptr))
            o->decRef();
    }
    /** Gives the held reference to the caller, who must drop it later. */
    T* release() noexcept { return std::exchange (object, nullptr); }

    T* get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    T* object = nullptr;
};
