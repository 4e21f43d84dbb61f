#include "time/time_limit.hpp"

#include <algorithm>

namespace nestlane {

std::optional<uint64_t> allowance_seconds(const Data& data, std::string_view today)
{
    if (!data.daily_limit)
        return std::nullopt;
    uint64_t minutes = *data.daily_limit;
    if (data.extra && data.extra->date == today)
        minutes += data.extra->minutes;
    return minutes * 60;
}

Status set_daily_limit(Store& store, std::optional<uint32_t> minutes)
{
    if (minutes && (*minutes < min_daily_limit || *minutes > max_daily_limit))
        return fail(Error::LimitInvalid);
    store.data().daily_limit = minutes;
    return store.save();
}

Status add_extra_time(Store& store, uint32_t minutes, std::string_view today)
{
    if (minutes < 1 || minutes > max_extra_grant)
        return fail(Error::LimitInvalid);
    auto& extra = store.data().extra;
    uint32_t granted = extra && extra->date == today ? extra->minutes : 0;
    // The stored total may come from a hand-edited file; never let it wrap round.
    uint64_t total = std::min<uint64_t>(uint64_t { granted } + minutes, max_extra_per_day);
    extra = ExtraTime { std::string(today), static_cast<uint32_t>(total) };
    return store.save();
}

} // namespace nestlane
