#pragma once

#include <gio/gio.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>

#include "common/guarded.hpp"
#include "records/records.hpp"

namespace nestlane::shell {

// The records as the records service on the system bus keeps them (an installed copy). The
// settings are read once per refresh and after every change; the PIN check, every change, the
// time left and the ledger are the service's. When the service cannot be reached the list is
// empty and every call answers "records_unavailable": never a fallback to files.
class BusRecords final : public Records {
public:
    // `home_folder`: the account's data folder, where an earlier version kept the records; they
    // are handed to the service once when it holds nothing for the account (empty: never).
    explicit BusRecords(std::filesystem::path home_folder = {});
    ~BusRecords() override;

    // Reads the records on a thread of its own (connecting to the bus, which starts the service
    // when it is not running), while the window is being built; the first refresh() takes that
    // read's outcome.
    void start_reading();
    BusRecords(const BusRecords&) = delete;
    BusRecords& operator=(const BusRecords&) = delete;

    Status refresh() override;
    std::optional<nlohmann::ordered_json> policy() override;
    std::vector<std::string> closed_hosts() override;
    Result<bool> follow_policy() override;
    void read(const std::function<void(const Data&)>& reader) override;
    uint32_t locked_seconds() override;
    Result<std::optional<uint64_t>> time_left() override;
    Result<TimeVerdict> time_verdict(std::optional<std::string_view> site) override;

    Status set_first_pin(std::string_view pin) override;
    Status check_pin(std::string_view pin) override;
    Status change_pin(std::string_view pin, std::string_view new_pin) override;
    Result<nlohmann::ordered_json> add_site(std::string_view pin, std::string_view name, std::string_view address,
        PageScope scope) override;
    Status remove_site(std::string_view pin, std::string_view key) override;
    Status reorder_sites(std::string_view pin, const std::vector<std::string>& keys) override;
    Status set_site_image(std::string_view pin, std::string_view key, std::optional<std::string> image) override;
    Status set_language(std::string_view pin, std::optional<std::string> language) override;
    Status set_search(std::string_view pin, bool enabled) override;
    Status set_youtube(std::string_view pin, YoutubeRestrict mode) override;
    Status set_daily_limit(std::string_view pin, std::optional<uint32_t> minutes) override;
    Status add_extra_time(std::string_view pin, uint32_t minutes) override;
    Status set_weekday_limits(std::string_view pin, const WeekdayLimits& limits) override;
    Status set_hours(std::string_view pin, const WeekHours& hours) override;
    Status set_site_limit(std::string_view pin, std::string_view key, std::optional<uint32_t> minutes) override;
    Status grant_time(std::string_view pin, TimeRule rule, std::string_view key, uint32_t minutes) override;
    Result<nlohmann::ordered_json> report(std::string_view pin, int64_t days) override;
    Status clear_report(std::string_view pin) override;

    Status add_seconds(std::string_view key, uint64_t seconds) override;
    void add_refusal(std::string_view key) override;
    void save_usage() override { }

private:
    struct Known {
        Data data;
        uint32_t locked_seconds = 0;
        std::optional<nlohmann::ordered_json> policy;
        std::vector<std::string> closed; // the policy's "blocked"
    };
    // The service's policy summary (nullopt for none), or why it cannot be asked.
    Result<std::optional<nlohmann::ordered_json>> read_policy();
    // One method call; the reply, or the error code the service answered with
    // ("records_unavailable" for anything else: no bus, no service, no answer in time).
    Result<GVariant*> call(const char* method, GVariant* parameters, const GVariantType* reply_type);
    Status change(const char* method, GVariant* parameters);
    Status read_from_service();
    // Hands an earlier version's records in the home folder to the service when it holds none
    // for this account; true when it took them.
    bool import_home_records();
    GDBusConnection* connection();
    void forget_settings();

    std::filesystem::path m_home_folder;
    std::atomic<bool> m_import_checked { false };
    std::mutex m_connection_lock;
    GDBusConnection* m_connection = nullptr;
    Guarded<Known> m_known;
    std::mutex m_first_read_lock;
    std::future<Status> m_first_read;
};

} // namespace nestlane::shell
