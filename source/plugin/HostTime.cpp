/*
 * Hands one report pointer from the LV2 entry to the processor's constructor on one thread; taking
 * it clears it.
 */
#include "HostTime.h"

namespace kv
{

namespace
{
    thread_local HostTimeReport* instantiating = nullptr;
}

void setInstantiatingReport (HostTimeReport* report) noexcept
{
    instantiating = report;
}

HostTimeReport* takeInstantiatingReport() noexcept
{
    auto* r = instantiating;
    instantiating = nullptr;
    return r;
}

} // namespace kv
