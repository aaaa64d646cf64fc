// Calls into adapter plugins: directly, or through the foreign-code bridge
// for a plugin built for another processor (kind word 2).
#pragma once

#include <type_traits>

#include "core/abi/vcplugin.h"
#include "core/host/foreign.h"

template <typename R>
R FromForeignResult(intptr_t value) {
    if constexpr (std::is_pointer_v<R>) return reinterpret_cast<R>(value);
    else return static_cast<R>(value);
}

template <typename Fn, typename... Args>
auto CallAdapter(const vcPluginInfo* info, Fn fn, Args... args) {
    using R = decltype(fn(args...));
    if (info->kind == PLUGINKIND_FOREIGN) {
        intptr_t result = CallForeignPlugin(reinterpret_cast<void*>(fn), static_cast<int>(sizeof...(args)), args...);
        if constexpr (std::is_void_v<R>) return;
        else return FromForeignResult<R>(result);
    } else {
        return fn(args...);
    }
}
