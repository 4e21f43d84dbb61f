#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "common/clock.hpp"
#include "policy/policy.hpp"

namespace nestlane {

// The records service's methods, without the bus. The bus glue hands each call over with the
// caller's user id as the bus reports it (never a value the caller sends), the method's name and
// its arguments as a JSON array in the bus signature's order; the answer is the array of the
// method's results, or a failure.
//
// Threat: any local account may call, and a child's account will try to read the PIN hash,
// change another account's list, take back time, or guess PINs across restarts. So every call
// opens only the caller's own folder, no method hands out the PIN hash, the ledger only ever
// grows by small steps, and the PIN lock-out is kept in a file.
inline constexpr std::string_view records_bus_name = "app.nestlane.Records";
inline constexpr std::string_view records_object_path = "/app/nestlane/Records";
inline constexpr std::string_view records_interface = "app.nestlane.Records1";

// What one call may add to the ledger: a site key as long as an address may be, a step of time no
// longer than a minute (the program counts ten seconds at a time), and so many sites a day that
// no hostile page can fill the disk through them.
inline constexpr size_t max_ledger_key_bytes = 2048;
inline constexpr uint32_t max_seconds_per_call = 60;
inline constexpr size_t max_ledger_keys_per_day = 1000;
// Where the seconds of sites beyond that go (no site key has this form).
inline constexpr std::string_view ledger_overflow_key = "(other sites)";
// No call of these methods needs more; anything larger is refused before it is read.
inline constexpr size_t max_call_bytes = 1 << 20;
// Except the one import of an earlier version's records, whose pictures may take more: it stays
// below the system bus's own limit on a message (32 MiB).
inline constexpr size_t max_import_bytes = 30 << 20;
// The import's refusals: the service already holds records for the caller, or what was sent is
// not a valid pair of records.
inline constexpr std::string_view import_refused_code = "import_refused";
inline constexpr std::string_view import_invalid_code = "import_invalid";

// A refusal: the bus error's last name element is an error code of the command surface
// ("pin_wrong"), or invalid_arguments for a call the glue should never have let through.
struct ServiceFailure {
    std::string code;
    std::string message;
};

using ServiceAnswer = tl::expected<nlohmann::json, ServiceFailure>;

class ServiceCalls {
public:
    // `policies`: where an administrator's policy may be (/etc/nestlane for the installed
    // service); empty for none. Its files must be owned by `policy_owner` (root).
    ServiceCalls(std::filesystem::path root, const Clock& clock, std::filesystem::path policies = {}, uid_t policy_owner = 0);

    // An invalid policy answers every call with "policy_invalid" (its reason goes to standard
    // error once per change of the files, for the journal).
    ServiceAnswer call(uint32_t uid, std::string_view method, const nlohmann::json& arguments) const;

private:
    std::filesystem::path m_root;
    const Clock& m_clock;
    std::unique_ptr<PolicySource> m_policy;
    mutable std::mutex m_report_lock;
    mutable std::string m_reported; // the last policy problem written to standard error
};

// The bus interface, as the glue registers it and the tests read it.
extern const char* const records_introspection_xml;

} // namespace nestlane
