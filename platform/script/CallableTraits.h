#pragma once

#include <tuple>
#include <type_traits>

namespace vorn::script::detail {

// The parameters of a view callable, without its view: for a member function of V, `void (V::*)(A...)`;
// for a callable object, one taking (V&, A...). `params` is std::tuple of the decayed A...
template <typename F, typename = void> struct ViewCallable;

template <typename R, typename C, typename... A> struct ViewCallable<R (C::*)(A...), void> {
    using result = R;
    using params = std::tuple<std::decay_t<A>...>;
};
template <typename R, typename C, typename... A> struct ViewCallable<R (C::*)(A...) const, void> {
    using result = R;
    using params = std::tuple<std::decay_t<A>...>;
};

template <typename Op> struct DropView;
template <typename R, typename C, typename V, typename... A> struct DropView<R (C::*)(V&, A...) const> {
    using result = R;
    using params = std::tuple<std::decay_t<A>...>;
};
template <typename R, typename C, typename V, typename... A> struct DropView<R (C::*)(V&, A...)> {
    using result = R;
    using params = std::tuple<std::decay_t<A>...>;
};

template <typename F>
struct ViewCallable<F, std::enable_if_t<!std::is_member_function_pointer_v<F>>>
    : DropView<decltype(&F::operator())> {};

// Calls a view callable with the view and the converted parameters.
template <typename V, typename F, typename Tuple> decltype(auto) invokeOnView(F& f, V& view, Tuple& params) {
    return std::apply(
        [&](auto&... p) -> decltype(auto) {
            if constexpr (std::is_member_function_pointer_v<F>)
                return (view.*f)(std::move(p)...);
            else
                return f(view, std::move(p)...);
        },
        params);
}

} // namespace vorn::script::detail
