#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

// `error` as the exception type `E`, or nullopt when it is empty or of another kind.
template <typename E> std::optional<E> raisedAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// The outcome of a task run to its end: its value or the exception it raised.
// Tests wait on `done` with QTRY_VERIFY, so a hung request fails the test
// instead of blocking it.
template <typename T> struct Settled
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <typename E> std::optional<E> raised() const { return raisedAs<E>(error); }
};

template <> struct Settled<void>
{
    bool done = false;
    std::exception_ptr error;
};

namespace detail {

template <typename T> QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Settled<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

} // namespace detail

template <typename T> std::shared_ptr<Settled<T>> settle(QCoro::Task<T> task)
{
    auto out = std::make_shared<Settled<T>>();
    detail::settleInto(std::move(task), out);
    return out;
}
